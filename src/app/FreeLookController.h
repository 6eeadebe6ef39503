#pragma once

#include <GLFW/glfw3.h>

namespace glk {

class GlkGameObject;

// Keyboard fly camera: arrows turn, W/S/A/D move in the horizontal plane, E/Q rise and sink.
// All of its memory is the camera object's transform.
class FreeLookController {
public:
    struct KeyState {
        bool forward = false;
        bool backward = false;
        bool left = false;
        bool right = false;
        bool up = false;
        bool down = false;
        bool turnLeft = false;
        bool turnRight = false;
        bool pitchUp = false;
        bool pitchDown = false;
    };

    void update(GLFWwindow* window, float dt, GlkGameObject& object) const;
    // The window-free part of update, for a given set of held keys.
    void apply(const KeyState& keys, float dt, GlkGameObject& object) const;
    KeyState readKeys(GLFWwindow* window) const;

    int forwardKey = GLFW_KEY_W;
    int backwardKey = GLFW_KEY_S;
    int leftKey = GLFW_KEY_A;
    int rightKey = GLFW_KEY_D;
    int upKey = GLFW_KEY_E;
    int downKey = GLFW_KEY_Q;
    int turnLeftKey = GLFW_KEY_LEFT;
    int turnRightKey = GLFW_KEY_RIGHT;
    int pitchUpKey = GLFW_KEY_UP;
    int pitchDownKey = GLFW_KEY_DOWN;
    float moveSpeed = 3.0f;
    float turnSpeed = 1.5f;
};

}  // namespace glk
