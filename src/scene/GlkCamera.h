#pragma once

#include <glm/glm.hpp>

namespace glk {

// Projection into Vulkan clip space (depth 0..1, no y flip: +y is down on screen) and the
// view matrix of a camera placed like a game object. Passes read the matrices directly.
class GlkCamera {
public:
    void setPerspective(float fovy, float aspect, float zNear, float zFar);
    void setViewFromEuler(glm::vec3 position, glm::vec3 rotation);

    glm::mat4 projection{1.0f};
    glm::mat4 view{1.0f};
};

}  // namespace glk
