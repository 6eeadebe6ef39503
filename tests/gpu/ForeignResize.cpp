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

void requestCloseFromAnotherClient(GLFWwindow* window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        throw std::runtime_error("cannot open the X display");
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = glfwGetX11Window(window);
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    XSync(display, False);
    XCloseDisplay(display);
}

}  // namespace glk::test
