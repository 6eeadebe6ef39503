/*
 * Opens a GLFW window for Vulkan and tracks its framebuffer size. The count of open windows
 * decides when GLFW starts and stops, while the resize callback finds its object through the
 * window's user pointer and raises a flag that stays set until clearResized.
 */
#include "window/GlkWindow.h"

#include "core/VkCheck.h"

#define GLFW_INCLUDE_VULKAN
#include <GLFW/glfw3.h>

#include <stdexcept>

namespace glk {

namespace {
// GLFW is process-wide; tests may open more than one window in a process, so the
// library is terminated only when the last window goes.
int openWindows = 0;
}  // namespace

GlkWindow::GlkWindow(int width, int height, std::string title, Mode mode)
    : width_{width}, height_{height}, title_{std::move(title)} {
    if (openWindows == 0 && glfwInit() != GLFW_TRUE) {
        throw std::runtime_error("failed to initialize GLFW!");
    }
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    GLFWmonitor* monitor = mode == Mode::FullScreen ? glfwGetPrimaryMonitor() : nullptr;
    handle_ = glfwCreateWindow(width_, height_, title_.c_str(), monitor, nullptr);
    if (handle_ == nullptr) {
        // A constructor that throws gets no destructor call, so GLFW is shut down here, unless
        // another window still uses it.
        if (openWindows == 0) {
            glfwTerminate();
        }
        throw std::runtime_error("failed to create window!");
    }
    ++openWindows;
    // Set before the callback is registered, because the callback dereferences it. The class
    // cannot be copied or moved, so the address holds for the window's life.
    glfwSetWindowUserPointer(handle_, this);
    glfwSetFramebufferSizeCallback(handle_, onFramebufferResize);
}

GlkWindow::~GlkWindow() {
    glfwDestroyWindow(handle_);
    if (--openWindows == 0) {
        glfwTerminate();
    }
}

bool GlkWindow::isCloseRequested() const { return glfwWindowShouldClose(handle_) != 0; }

VkSurfaceKHR GlkWindow::createSurface(VkInstance instance) const {
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    vkCheckCreation([&] { return glfwCreateWindowSurface(instance, handle_, nullptr, &surface); },
                    "failed to create window surface!");
    return surface;
}

void GlkWindow::onFramebufferResize(GLFWwindow* window, int width, int height) {
    auto* owner = static_cast<GlkWindow*>(glfwGetWindowUserPointer(window));
    owner->width_ = width;
    owner->height_ = height;
    owner->resized_ = true;
}

}  // namespace glk
