#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace glk::scenegen {

struct SceneObject {
    std::string model;  // path from the program's working directory
    glm::vec3 translation;
    float yaw;
};

struct SceneLight {
    glm::vec3 position;
    glm::vec3 colour;
    float intensity;
};

// Writes the scene file: automatic camera, SSAO on, normal shading, the camera at the start of
// its path, then the lights (the first is the one the renderer circles) and the objects.
void writeScene(const std::filesystem::path& path, const std::vector<SceneLight>& lights,
                const std::vector<SceneObject>& objects);

}  // namespace glk::scenegen
