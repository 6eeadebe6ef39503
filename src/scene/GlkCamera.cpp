/*
 * Fills a camera's two matrices in glm's column-major order, so m[c][r] is column c, row r. Each
 * setter writes only its own matrix, so they may be called in either order.
 */
#include "scene/GlkCamera.h"

#include <cmath>

namespace glk {

void GlkCamera::setPerspective(float fovy, float aspect, float zNear, float zFar) {
    const float t = std::tan(fovy / 2.0f);
    projection = glm::mat4{0.0f};
    projection[0][0] = 1.0f / (aspect * t);
    projection[1][1] = 1.0f / t;
    // Depth after the divide by view-space z runs from 0 at zNear to 1 at zFar; the two planes
    // must differ.
    projection[2][2] = zFar / (zFar - zNear);
    projection[2][3] = 1.0f;
    projection[3][2] = -(zFar * zNear) / (zFar - zNear);
}

void GlkCamera::setViewFromEuler(glm::vec3 position, glm::vec3 rotation) {
    const float c1 = std::cos(rotation.y);
    const float s1 = std::sin(rotation.y);
    const float c2 = std::cos(rotation.x);
    const float s2 = std::sin(rotation.x);
    const float c3 = std::cos(rotation.z);
    const float s3 = std::sin(rotation.z);
    const glm::vec3 u{c1 * c3 + s1 * s2 * s3, c2 * s3, c1 * s2 * s3 - c3 * s1};
    const glm::vec3 v{c3 * s1 * s2 - c1 * s3, c2 * c3, c1 * c3 * s2 + s1 * s3};
    const glm::vec3 w{c2 * s1, -s2, c1 * c2};

    // The camera's axes become the rows: this is the inverse of its (rigid) placement.
    view = glm::mat4{1.0f};
    for (int c = 0; c < 3; ++c) {
        view[c][0] = u[c];
        view[c][1] = v[c];
        view[c][2] = w[c];
    }
    // Moves the camera's own position to the origin of view space.
    view[3][0] = -glm::dot(u, position);
    view[3][1] = -glm::dot(v, position);
    view[3][2] = -glm::dot(w, position);
}

}  // namespace glk
