/*
 * Turns and moves an object according to the keys held down. update reads the keys through GLFW
 * and hands them to apply, which needs no window. apply turns first and then moves along the new
 * yaw, with both steps scaled by dt.
 */
#include "app/FreeLookController.h"

#include <cmath>
#include <limits>

#include <glm/glm.hpp>

#include "scene/GlkGameObject.h"

namespace glk {

namespace {

constexpr float TWO_PI = 6.2831855f;

// Inputs smaller than this are treated as "no key": normalising them would divide by ~0.
bool isSignificant(glm::vec3 input) {
    return glm::dot(input, input) > std::numeric_limits<float>::epsilon();
}

// Opposite keys held together cancel to 0.
float axis(bool positive, bool negative) {
    return (positive ? 1.0f : 0.0f) - (negative ? 1.0f : 0.0f);
}

}  // namespace

void FreeLookController::update(GLFWwindow* window, float dt, GlkGameObject& object) const {
    apply(readKeys(window), dt, object);
}

FreeLookController::KeyState FreeLookController::readKeys(GLFWwindow* window) const {
    auto down = [window](int key) { return glfwGetKey(window, key) == GLFW_PRESS; };
    KeyState keys;
    keys.forward = down(forwardKey);
    keys.backward = down(backwardKey);
    keys.left = down(leftKey);
    keys.right = down(rightKey);
    keys.up = down(upKey);
    keys.down = down(downKey);
    keys.turnLeft = down(turnLeftKey);
    keys.turnRight = down(turnRightKey);
    keys.pitchUp = down(pitchUpKey);
    keys.pitchDown = down(pitchDownKey);
    return keys;
}

void FreeLookController::apply(const KeyState& keys, float dt, GlkGameObject& object) const {
    TransformComponent& transform = object.transform;

    const glm::vec3 turn{axis(keys.pitchUp, keys.pitchDown), axis(keys.turnRight, keys.turnLeft), 0.0f};
    if (isSignificant(turn)) {
        // Normalising keeps the turn rate at turnSpeed when two arrows are held; each axis then
        // gets about 0.71 of it.
        transform.rotation += turnSpeed * dt * glm::normalize(turn);
    }
    // Pitch stops short of straight up/down, where yaw would become meaningless.
    transform.rotation.x = glm::clamp(transform.rotation.x, -1.5f, 1.5f);
    // Wraps yaw into one turn from 0, for negative values too: -0.5 gives floor(-0.08) = -1 and so
    // becomes about 5.78.
    transform.rotation.y = transform.rotation.y - std::floor(transform.rotation.y / TWO_PI) * TWO_PI;

    const float yaw = transform.rotation.y;
    // Pitch is left out, so looking up or down changes neither height nor walking speed. At yaw 0,
    // forward is +z and right is +x.
    const glm::vec3 forward{std::sin(yaw), 0.0f, std::cos(yaw)};
    const glm::vec3 right{forward.z, 0.0f, -forward.x};
    const glm::vec3 up{0.0f, -1.0f, 0.0f};

    glm::vec3 move{0.0f};
    if (keys.forward) move += forward;
    if (keys.backward) move -= forward;
    if (keys.right) move += right;
    if (keys.left) move -= right;
    if (keys.up) move += up;
    if (keys.down) move -= up;

    // Opposite keys can sum to zero, which has no direction to normalise.
    if (isSignificant(move)) {
        transform.translation += moveSpeed * dt * glm::normalize(move);
    }
}

}  // namespace glk
