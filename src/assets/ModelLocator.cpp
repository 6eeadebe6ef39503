#include "assets/ModelLocator.h"

#include <system_error>

namespace glk {

ModelLocator::ModelLocator(const std::string& scenePath)
    : sceneFolder_{std::filesystem::path{scenePath}.parent_path()} {}

std::string ModelLocator::locate(const std::string& written) const {
    const std::filesystem::path path{written};
    std::error_code error;
    // An empty name would otherwise find the scene's folder itself.
    if (written.empty() || path.is_absolute() || sceneFolder_.empty() || std::filesystem::exists(path, error)) {
        return written;
    }
    const std::filesystem::path besideScene = sceneFolder_ / path;
    return std::filesystem::exists(besideScene, error) ? besideScene.string() : written;
}

}  // namespace glk
