#pragma once

#include <string>

#include <vulkan/vulkan.h>

struct GLFWwindow;

namespace glk {

// The program's one desktop window and its Vulkan surface; keeps the current
// framebuffer size and a flag telling the renderer that it changed.
class GlkWindow {
public:
    enum class Mode { FullScreen, Windowed };

    GlkWindow(int width, int height, std::string title, Mode mode = Mode::FullScreen);
    ~GlkWindow();

    GlkWindow(const GlkWindow&) = delete;
    GlkWindow& operator=(const GlkWindow&) = delete;

    bool isCloseRequested() const;
    VkExtent2D extent() const { return {static_cast<uint32_t>(width_), static_cast<uint32_t>(height_)}; }
    bool wasResized() const { return resized_; }
    void clearResized() { resized_ = false; }
    GLFWwindow* handle() const { return handle_; }
    const std::string& title() const { return title_; }

    VkSurfaceKHR createSurface(VkInstance instance) const;

    static void onFramebufferResize(GLFWwindow* window, int width, int height);

private:
    int width_;
    int height_;
    bool resized_ = false;
    std::string title_;
    GLFWwindow* handle_ = nullptr;
};

}  // namespace glk
