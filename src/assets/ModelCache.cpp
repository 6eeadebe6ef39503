#include "assets/ModelCache.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "assets/TextureLoadError.h"

namespace glk {

const ModelCache::Entry& ModelCache::get(const std::string& path) {
    const std::string key = fileKey(path);
    if (const auto found = entries_.find(key); found != entries_.end()) {
        return found->second;
    }
    Entry entry;
    try {
        entry.model = load_(path);
    } catch (const TextureLoadError& error) {
        entry.failure = error.what();
        entry.failureDetail = error.detail();
    } catch (const std::exception& error) {
        entry.failure = error.what();
    }
    return entries_.emplace(key, std::move(entry)).first->second;
}

std::string ModelCache::fileKey(const std::string& path) {
    std::error_code error;
    const std::filesystem::path file = std::filesystem::canonical(path, error);
    if (!error) {
        return file.string();
    }
    // Nothing to open there (yet). The name is not normalised: "gone/../a.obj" must not be
    // taken for "a.obj", since opening it fails where opening "a.obj" does not.
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.string();
}

}  // namespace glk
