#include "assets/TextureLocator.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace glk {

namespace {

char lowered(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowered(x) == lowered(y);
           });
}

// The entry of `folder` named `name` up to letter case: the exact name when there is one,
// otherwise the first match in name order, so the choice does not depend on the order the file
// system lists them in. Empty when there is none.
std::string entryIgnoringCase(const std::string& folder, const std::string& name) {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(folder + "/" + name, error))) {
        return name;
    }
    std::filesystem::directory_iterator entries{folder, error};
    std::string found;
    for (; !error && entries != std::filesystem::directory_iterator{}; entries.increment(error)) {
        const std::string entry = entries->path().filename().string();
        if (sameIgnoringCase(entry, name) && (found.empty() || entry < found)) {
            found = entry;
        }
    }
    return found;
}

// `relative` (slash-separated) below `directory`, each folder and the file name matched without
// regard to letter case; empty when some part has no match. Empty parts (from "//") are
// dropped, "." and ".." kept.
std::string pathIgnoringCase(const std::string& directory, const std::string& relative) {
    std::string path = directory;
    size_t begin = 0;
    while (begin <= relative.size()) {
        const size_t end = std::min(relative.find('/', begin), relative.size());
        const std::string part = relative.substr(begin, end - begin);
        begin = end + 1;
        if (part.empty()) {
            continue;
        }
        const std::string entry = part == "." || part == ".." ? part : entryIgnoringCase(path, part);
        if (entry.empty()) {
            return {};
        }
        path += "/" + entry;
    }
    return path;
}

std::string fileName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void addOnce(std::vector<std::string>& paths, std::string path) {
    if (!path.empty() && std::find(paths.begin(), paths.end(), path) == paths.end()) {
        paths.push_back(std::move(path));
    }
}

}  // namespace

std::vector<std::string> TextureLocator::candidatePaths(const std::string& directory, const std::string& written) {
    std::vector<std::string> paths;
    addOnce(paths, directory + "/" + written);
    std::string forward = written;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    addOnce(paths, directory + "/" + forward);
    addOnce(paths, pathIgnoringCase(directory, forward));
    const std::string name = fileName(forward);
    if (!name.empty()) {
        addOnce(paths, directory + "/" + name);
        addOnce(paths, pathIgnoringCase(directory, name));
    }
    return paths;
}

}  // namespace glk
