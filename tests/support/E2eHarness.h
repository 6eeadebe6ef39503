#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "ImageFile.h"

struct _XDisplay;

namespace glk::test {

using namespace std::chrono_literals;

// How a run of the program ended, with everything it wrote.
struct ProgramExit {
    bool exitedInTime = false;  // false: it was killed after the timeout
    bool signaled = false;      // ended by a signal rather than by returning
    int status = -1;            // exit status, or the signal number when `signaled`
    std::string out;
    std::string err;

    std::vector<std::string> outLines() const;
    std::vector<std::string> errLines() const;
};

// Splits text into lines, dropping the end-of-line characters; a trailing partial line is kept.
std::vector<std::string> splitLines(const std::string& text);

// One run of the real program on the current X display ($DISPLAY). Its console is captured
// continuously, so it never blocks on a full pipe; input goes through XTest exactly as a
// keyboard would deliver it, and closing is asked for the way a window manager asks. The
// program is killed if the object goes away while it still runs.
//
// Frames can be slow (a second each on a CPU driver), so every wait is for an observable
// event with a generous timeout, and every key is held for longer than a frame.
class E2eHarness {
public:
    using Duration = std::chrono::milliseconds;
    static constexpr Duration LONG_WAIT = 120s;
    static constexpr Duration KEY_HOLD = 1500ms;
    static constexpr const char* WINDOW_TITLE = "Glimmerkiln";

    struct Options {
        std::string workingDirectory = GLK_SOURCE_DIR;
        // Added to (or, without a value, removed from) the test's own environment.
        std::vector<std::pair<std::string, std::optional<std::string>>> environment;
        std::string binary = GLK_BINARY;
        std::vector<std::string> arguments;  // after the program name
    };

    E2eHarness() : E2eHarness(Options{}) {}
    explicit E2eHarness(Options options);
    ~E2eHarness();

    E2eHarness(const E2eHarness&) = delete;
    E2eHarness& operator=(const E2eHarness&) = delete;

    pid_t pid() const { return pid_; }

    // ---- console
    // Waits until a complete stdout line equal to `line` has appeared `occurrence` times.
    ::testing::AssertionResult waitForLine(const std::string& line, Duration timeout = LONG_WAIT,
                                           size_t occurrence = 1);
    // Waits until complete stdout lines contain `text` `occurrence` times in all.
    ::testing::AssertionResult waitForText(const std::string& text, Duration timeout = LONG_WAIT,
                                           size_t occurrence = 1);
    size_t countLines(const std::string& line) const;
    std::string stdoutText() const;
    std::string stderrText() const;

    // ---- window (the program's top-level window, found by title and process id)
    ::testing::AssertionResult waitForWindow(Duration timeout = LONG_WAIT);
    unsigned long window() const { return window_; }
    // Focuses the window and holds the key (an X keysym such as XK_m) for `duration`.
    void holdKey(unsigned long keysym, Duration duration);
    // Focuses the window, holds the key until `expectedLine` appears once more than it had
    // (and at least `minHold`), then releases it. The key is released even on timeout.
    ::testing::AssertionResult pressKey(unsigned long keysym, const std::string& expectedLine,
                                        Duration minHold = KEY_HOLD, Duration timeout = LONG_WAIT);
    // Focuses the window and holds the key while capturing the window, until `accept` holds
    // for a capture or `timeout` passes; the key is released either way. For keys that print
    // nothing, whose effect shows only in the picture. The last capture is saved as
    // tests/output/<name>.png; empty on timeout or when the program has ended.
    std::optional<PixelImage> holdKeyUntil(unsigned long keysym, const std::string& name,
                                           const std::function<bool(const PixelImage&)>& accept,
                                           Duration timeout = 30s);
    // RGB pixels of the whole display or of the window, also saved as tests/output/<name>.png.
    PixelImage screenshot(const std::string& name);
    PixelImage windowScreenshot(const std::string& name);
    // Captures the window until `accept` holds (frames take a while to reach the screen); the
    // last capture is saved either way. Empty on timeout or when the program has ended.
    std::optional<PixelImage> waitForWindowImage(const std::string& name,
                                                 const std::function<bool(const PixelImage&)>& accept,
                                                 Duration timeout = LONG_WAIT);
    void resizeWindow(uint32_t width, uint32_t height);
    void moveResizeWindow(int x, int y, uint32_t width, uint32_t height);
    // What a window manager sends when the user closes the window: WM_PROTOCOLS/WM_DELETE_WINDOW.
    void requestClose();

    // ---- end
    // Waits for the program to end; on timeout it is killed and `exitedInTime` is false.
    ProgramExit waitForExit(Duration timeout = LONG_WAIT);
    // The console transcript for failure messages.
    std::string transcript() const;

private:
    struct Stream {
        int fd = -1;
        std::string text;
        bool closed = false;
        std::thread reader;
    };

    void launch(const Options& options);
    void readContinuously(Stream& stream);
    ::testing::AssertionResult waitForCount(const std::string& what, Duration timeout, size_t occurrence,
                                            bool wholeLine);
    size_t countLocked(const std::string& what, bool wholeLine) const;
    _XDisplay* display();
    std::optional<unsigned long> findWindow();
    unsigned long programWindow() const;
    void focusWindow();
    void sendKey(unsigned long keysym, bool down);
    PixelImage grab(unsigned long drawable);
    bool reap(bool block);
    void finish();

    pid_t pid_ = -1;
    bool reaped_ = false;
    bool killed_ = false;
    ProgramExit exit_{};
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    Stream out_;
    Stream err_;
    _XDisplay* display_ = nullptr;
    unsigned long window_ = 0;
};

}  // namespace glk::test
