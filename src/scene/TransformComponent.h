#pragma once

#include <glm/glm.hpp>

namespace glk {

// Placement of an object: scaled, then rolled (z), pitched (x), yawed (y), then moved.
struct TransformComponent {
    glm::vec3 translation{0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f, 1.0f, 1.0f};
    glm::vec3 rotation{0.0f, 0.0f, 0.0f};  // x pitch, y yaw, z roll (radians)

    // translation * Ry * Rx * Rz * scale.
    glm::mat4 modelMatrix() const;

    // Rotation columns multiplied by the scale (deliberately not the inverse transpose:
    // the shaders renormalise and the scene uses near-uniform scales).
    glm::mat3 normalMatrix() const;
};

}  // namespace glk
