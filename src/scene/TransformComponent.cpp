/*
 * Turns translation, Euler angles and scale into the model and normal matrices. Both take their
 * axes from rotationYXZ, so they cannot disagree on the rotation order.
 */
#include "scene/TransformComponent.h"

#include <cmath>

namespace glk {

namespace {

// Columns of Ry(yaw) * Rx(pitch) * Rz(roll), written out so no intermediate products round.
glm::mat3 rotationYXZ(glm::vec3 rotation) {
    const float c1 = std::cos(rotation.y);
    const float s1 = std::sin(rotation.y);
    const float c2 = std::cos(rotation.x);
    const float s2 = std::sin(rotation.x);
    const float c3 = std::cos(rotation.z);
    const float s3 = std::sin(rotation.z);
    // A yaw of 90 degrees alone gives c1 = 0 and s1 = 1: the first column becomes (0, 0, -1) and
    // the third (1, 0, 0), so +z turns towards +x.
    return glm::mat3{
        glm::vec3{c1 * c3 + s1 * s2 * s3, c2 * s3, c1 * s2 * s3 - c3 * s1},
        glm::vec3{c3 * s1 * s2 - c1 * s3, c2 * c3, c1 * c3 * s2 + s1 * s3},
        glm::vec3{c2 * s1, -s2, c1 * c2},
    };
}

}  // namespace

glm::mat4 TransformComponent::modelMatrix() const {
    const glm::mat3 r = rotationYXZ(rotation);
    return glm::mat4{
        glm::vec4{scale.x * r[0], 0.0f},
        glm::vec4{scale.y * r[1], 0.0f},
        glm::vec4{scale.z * r[2], 0.0f},
        glm::vec4{translation, 1.0f},
    };
}

glm::mat3 TransformComponent::normalMatrix() const {
    const glm::mat3 r = rotationYXZ(rotation);
    return glm::mat3{scale.x * r[0], scale.y * r[1], scale.z * r[2]};
}

}  // namespace glk
