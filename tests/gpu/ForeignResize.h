#pragma once

struct GLFWwindow;

namespace glk::test {

// Resizes a GLFW window the way another X client (a window manager, xdotool) would: through a
// display connection of its own, so that it may run on any thread while GLFW waits for events
// on the main one. GLFW then sees an ordinary configure event.
void resizeFromAnotherClient(GLFWwindow* window, unsigned width, unsigned height);

// Asks the window to close the way a window manager or task bar does, from any thread:
// a WM_PROTOCOLS / WM_DELETE_WINDOW client message sent through a connection of its own.
void requestCloseFromAnotherClient(GLFWwindow* window);

}  // namespace glk::test
