#include "app/GlkApp.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <iostream>

#include "app/ModeControls.h"

namespace glk {

namespace {

void printControls() {
    std::cout << "\n=== Controls ===\n";
    std::cout << "M: Toggle Camera Animation (Auto/Manual)\n";
    std::cout << "WASD: Move camera (Manual mode)\n";
    std::cout << "Arrow keys: Look around (Manual mode)\n";
    std::cout << "O: Toggle SSAO\n";
    std::cout << "C: Cycle debug mode (Normal/SSAO/Normals/Depth)\n";
    std::cout << "================\n\n" << std::flush;
}

bool keyDown(GLFWwindow* window, int key) { return glfwGetKey(window, key) == GLFW_PRESS; }

}  // namespace

GlkApp::GlkApp() = default;

void GlkApp::run() {
    ModeControls controls{settings};
    printControls();
    while (!window.isCloseRequested()) {
        glfwWaitEventsTimeout(0.01);
        controls.update({keyDown(window.handle(), GLFW_KEY_M), keyDown(window.handle(), GLFW_KEY_O),
                         keyDown(window.handle(), GLFW_KEY_C)},
                        std::cout);
    }
    vkDeviceWaitIdle(device.logicalDevice());
}

}  // namespace glk
