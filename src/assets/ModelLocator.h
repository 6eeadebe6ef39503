#pragma once

#include <filesystem>
#include <string>

namespace glk {

// Where the model paths of one scene file are read from. A path is read from the working
// directory, as it always was; when nothing is there, from the scene file's folder, so a scene
// kept beside its models works whatever folder the program is started from.
class ModelLocator {
public:
    explicit ModelLocator(const std::string& scenePath);

    // The path to import for a model path as the scene wrote it: as written when it is absolute,
    // when something by that name is in the working directory, or when it is in neither place
    // (the import then fails on the name the scene gave); otherwise the path in the scene's folder.
    std::string locate(const std::string& written) const;

private:
    std::filesystem::path sceneFolder_;
};

}  // namespace glk
