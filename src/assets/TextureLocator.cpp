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

// The entry of `folder` whose name is `name` up to letter case; the first in name order when
// several are, so the choice does not depend on the order the file system lists them in.
std::string caseInsensitiveMatch(const std::string& folder, const std::string& name) {
    std::error_code error;
    std::filesystem::directory_iterator entries{folder.empty() ? std::string{"."} : folder, error};
    std::string found;
    for (; !error && entries != std::filesystem::directory_iterator{}; entries.increment(error)) {
        const std::string entry = entries->path().filename().string();
        if (sameIgnoringCase(entry, name) && (found.empty() || entry < found)) {
            found = entry;
        }
    }
    return found;
}

// Splits at the last slash: the folder part keeps no trailing slash.
std::pair<std::string, std::string> splitFolder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return {"", path};
    }
    return {path.substr(0, slash), path.substr(slash + 1)};
}

void addOnce(std::vector<std::string>& paths, std::string path) {
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
        paths.push_back(std::move(path));
    }
}

void addCaseInsensitive(std::vector<std::string>& paths, const std::string& folder, const std::string& name) {
    if (name.empty()) {
        return;
    }
    const std::string match = caseInsensitiveMatch(folder, name);
    if (!match.empty()) {
        addOnce(paths, folder.empty() ? match : folder + "/" + match);
    }
}

}  // namespace

std::vector<std::string> TextureLocator::candidatePaths(const std::string& directory, const std::string& written) {
    std::vector<std::string> paths;
    const std::string asWritten = directory + "/" + written;
    addOnce(paths, asWritten);
    std::string forward = asWritten;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    addOnce(paths, forward);
    const auto [folder, name] = splitFolder(forward);
    addCaseInsensitive(paths, folder, name);
    addOnce(paths, directory + "/" + name);
    addCaseInsensitive(paths, directory, name);
    return paths;
}

}  // namespace glk
