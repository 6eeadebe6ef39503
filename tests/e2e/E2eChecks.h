#pragma once

#include <functional>
#include <string>

#include "E2eHarness.h"

namespace glk::test {

struct Capture {
    PixelImage image;
    bool accepted = false;  // false: `image` is the last capture before the timeout
};

// Captures the program's window (saved as tests/output/<name>.png) until `accept` holds. A key's
// console line comes a frame before the frame that shows its effect, so the view is recognised
// by its pixels; on timeout the last capture is kept so the failure can say what was on screen.
Capture captureUntil(E2eHarness& program, const std::string& name,
                     const std::function<bool(const PixelImage&)>& accept, E2eHarness::Duration timeout = 60s);

// Closes the window the way a window manager asks and expects a normal end: status 0 and
// exactly `expectedErr` on standard error (nothing, after a run without problems).
void closeAndExpectCleanExit(E2eHarness& program, const std::string& expectedErr = "");

}  // namespace glk::test
