#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace glk {

// What a scene file says, read without touching models or the GPU: the loader turns it into
// settings, camera, lights and game objects. Keeping the reading apart lets it be checked
// (and fed arbitrary bytes) on its own.
struct SceneDescription {
    enum class Problem {
        NONE,
        UNREADABLE,        // the file cannot be opened or is not well-formed XML
        NO_SCENE_ELEMENT,  // well-formed, but without a top-level Scene element
    };

    struct Light {
        glm::vec3 position{0.0f};
        glm::vec3 color{1.0f};
        float intensity = 1.0f;
    };

    struct Object {
        std::string modelPath;
        glm::vec3 translation{0.0f};
        glm::vec3 rotation{0.0f};
        glm::vec3 scale{1.0f};
    };

    // An element that is absent leaves the caller's value alone, so each of these is empty then.
    struct Settings {
        std::optional<bool> autoCamera;
        std::optional<bool> ssaoEnabled;
        std::optional<int> debugMode;
    };

    struct Camera {
        std::optional<glm::vec3> translation;
        std::optional<glm::vec3> rotation;
    };

    Problem problem = Problem::NONE;
    Settings settings;
    Camera camera;
    // Every accepted Point light in document order, also those beyond what the light set keeps.
    std::vector<Light> lights;
    // Every GameObject that names a model, in document order.
    std::vector<Object> objects;

    static SceneDescription parse(std::string_view text);
    // A path that is not a regular file (after symbolic links) is unreadable and never opened.
    static SceneDescription readFile(const std::string& path);
};

}  // namespace glk
