#include "ForeignResize.h"

#include <X11/Xlib.h>

#include <stdexcept>

// GLFW's native-access header drags in the XRandR headers, which nothing else needs; this is
// its declaration of the one function used. Xlib stays in this file because its macros clash
// with GoogleTest's.
extern "C" ::Window glfwGetX11Window(GLFWwindow* window);

namespace glk::test {

void resizeFromAnotherClient(GLFWwindow* window, unsigned width, unsigned height) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        throw std::runtime_error("cannot open the X display");
    }
    XResizeWindow(display, glfwGetX11Window(window), width, height);
    XSync(display, False);
    XCloseDisplay(display);
}

}  // namespace glk::test
