/*
 * Runs a program as a child process and lets a test act on it from outside, through its console
 * output, its exit status and its X11 window. launch forks with pipes on stdout and stderr; one
 * thread per pipe appends to a text that mutex_ guards, and changed_ wakes those waiting for
 * output. Methods that act on the program's window need a successful waitForWindow first, which
 * stores it. reap collects the child once and sets reaped_, after which no signal may go to its
 * pid.
 */
#include "E2eHarness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// POSIX leaves it to the program to declare this; buildEnvironment copies it.
extern char** environ;

namespace glk::test {

namespace {

using Clock = std::chrono::steady_clock;

// Xlib's default handler ends the process on any protocol error; a test must fail instead.
std::atomic<int> lastXError{0};

// An Xlib error handler must not send requests itself, so it just stores the code. A later error
// overwrites an earlier one, and Xlib ignores the return value.
int recordXError(Display*, XErrorEvent* event) {
    lastXError = event->error_code;
    return 0;
}

// Waits until the server has handled every request and turns a protocol error into an exception.
void syncChecked(Display* display, const char* what) {
    // Clears what earlier unchecked calls left behind, such as a window vanishing during
    // findWindow, so it is not blamed on this step. XSync with False keeps the queued events.
    lastXError = 0;
    XSync(display, False);
    if (const int code = lastXError.exchange(0); code != 0) {
        throw std::runtime_error(std::string{"X error "} + std::to_string(code) + " while " + what);
    }
}

// Starts from the test's own environment and applies the options: a value replaces the variable,
// an empty optional removes it. The prefix includes the "=", so changing HOME leaves HOMEPAGE
// alone.
std::vector<std::string> buildEnvironment(const E2eHarness::Options& options) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        entries.emplace_back(*entry);
    }
    for (const auto& [name, value] : options.environment) {
        const std::string prefix = name + "=";
        std::erase_if(entries, [&](const std::string& entry) { return entry.starts_with(prefix); });
        if (value) {
            entries.push_back(prefix + *value);
        }
    }
    return entries;
}

// With 100 lines and maxLines 40 the result starts at index 60; a shorter text is kept whole.
std::string tail(const std::string& text, size_t maxLines) {
    const std::vector<std::string> lines = splitLines(text);
    const size_t first = lines.size() > maxLines ? lines.size() - maxLines : 0;
    std::string result;
    for (size_t i = first; i < lines.size(); ++i) {
        result += "  | " + lines[i] + "\n";
    }
    return result;
}

// Only text up to the last end-of-line counts: a line still being written must not match early.
std::string completeLines(const std::string& text) {
    const size_t end = text.rfind('\n');
    return end == std::string::npos ? std::string{} : text.substr(0, end + 1);
}

std::optional<std::string> textProperty(Display* display, Window window, Atom property, Atom type) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // Reads at most 1024 units of 32 bits, which is 4096 bytes. If the property has another type
    // the call still succeeds and reports the real type, so the type is compared afterwards, once
    // data has been freed.
    if (XGetWindowProperty(display, window, property, 0, 1024, False, type, &actualType, &format, &count,
                           &remaining, &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    std::string value(reinterpret_cast<char*>(data), count);
    XFree(data);
    if (actualType != type) {
        return std::nullopt;
    }
    return value;
}

std::optional<long> cardinalProperty(Display* display, Window window, Atom property) {
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &actualType, &format, &count,
                           &remaining, &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    std::optional<long> value;
    if (actualType == XA_CARDINAL && format == 32 && count == 1) {
        // Xlib hands out format 32 items as long, even where a long has 64 bits, so a cast to a
        // 32-bit type would be wrong.
        value = *reinterpret_cast<long*>(data);
    }
    XFree(data);
    return value;
}

std::string windowTitle(Display* display, Window window) {
    // The UTF-8 title is preferred. The older WM_NAME is the fallback, and a window with neither
    // gives an empty string.
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    if (auto title = textProperty(display, window, netName, utf8)) {
        return *title;
    }
    return textProperty(display, window, XA_WM_NAME, XA_STRING).value_or("");
}

uint8_t channel(unsigned long pixel, unsigned long mask) {
    // With an empty mask the loop below would find no set bit to stop at.
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1UL) == 0) {
        ++shift;
    }
    // Scales the channel to 0..255, taking the mask's bits as adjacent. Mask 0xF800 gives shift 11
    // and maximum 31, so pixel 0x8000 holds 16 and becomes 16 * 255 / 31 = 131.
    const unsigned long maximum = mask >> shift;
    return static_cast<uint8_t>(((pixel & mask) >> shift) * 255UL / maximum);
}

// The common 24-bit visual is read byte-wise; any other visual goes through XGetPixel.
PixelImage toRgb(XImage& image) {
    PixelImage result{static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height), 3, {}};
    result.pixels.resize(size_t{result.width} * result.height * 3);
    uint8_t* target = result.pixels.data();
    // With these masks and the low byte first, a pixel lies in memory as blue, green, red and an
    // unused byte, which is why the bytes are taken in the order 2, 1, 0.
    const bool direct = image.bits_per_pixel == 32 && image.byte_order == LSBFirst && image.red_mask == 0xFF0000 &&
                        image.green_mask == 0xFF00 && image.blue_mask == 0xFF;
    for (int row = 0; row < image.height; ++row) {
        // Rows start bytes_per_line apart, which can be more than their pixels need, so the source
        // is worked out anew for each row.
        const auto* source = reinterpret_cast<const uint8_t*>(image.data + ptrdiff_t{row} * image.bytes_per_line);
        for (int column = 0; column < image.width; ++column) {
            if (direct) {
                const uint8_t* bgrx = source + ptrdiff_t{column} * 4;
                *target++ = bgrx[2];
                *target++ = bgrx[1];
                *target++ = bgrx[0];
                continue;
            }
            const unsigned long pixel = XGetPixel(&image, column, row);
            *target++ = channel(pixel, image.red_mask);
            *target++ = channel(pixel, image.green_mask);
            *target++ = channel(pixel, image.blue_mask);
        }
    }
    return result;
}

}  // namespace

// "a\r\n\nb\n" gives "a", "" and "b": empty lines are kept, a final newline adds none, and a "\r"
// is dropped only at the end of a line. Empty text gives an empty vector.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> ProgramExit::outLines() const { return splitLines(out); }
std::vector<std::string> ProgramExit::errLines() const { return splitLines(err); }

// ------------------------------------------------------------------ process

E2eHarness::E2eHarness(Options options) { launch(options); }

E2eHarness::~E2eHarness() {
    // The child has to end first, because finish waits for readers that stop when its pipes close.
    // The test for pid_ > 0 matters: kill takes 0 and negative numbers as process groups or as all
    // processes.
    if (!reaped_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        reap(true);
    }
    finish();
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

void E2eHarness::launch(const Options& options) {
    int outPipe[2];
    int errPipe[2];
    // O_CLOEXEC closes these descriptors at execve. The copies made by dup2 do not carry the flag,
    // so they stay open as the program's standard streams.
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    const int nullInput = open("/dev/null", O_RDONLY | O_CLOEXEC);

    // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
    const std::vector<std::string> environment = buildEnvironment(options);
    // envp and argv point into the strings of environment and arguments, so neither vector may
    // change before execve. Both arrays must end with nullptr.
    std::vector<char*> envp;
    for (const std::string& entry : environment) {
        envp.push_back(const_cast<char*>(entry.c_str()));
    }
    envp.push_back(nullptr);
    std::vector<std::string> arguments{options.binary};
    arguments.insert(arguments.end(), options.arguments.begin(), options.arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const char* directory = options.workingDirectory.c_str();
    static const char execFailed[] = "e2e harness: could not start the program\n";

    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        dup2(nullInput, STDIN_FILENO);
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        // The directory is changed first, so a relative path to the binary is resolved from there.
        if (chdir(directory) == 0) {
            execve(argv[0], argv.data(), envp.data());
        }
        // Reached only when chdir or execve failed. The message goes through the stderr pipe and
        // so appears in the transcript; sizeof - 1 leaves out the terminating zero.
        [[maybe_unused]] const ssize_t ignored = write(STDERR_FILENO, execFailed, sizeof(execFailed) - 1);
        // _exit skips the exit handlers and stdio buffers copied from the parent, which exit would
        // run and flush a second time.
        _exit(127);
    }
    close(nullInput);
    // The parent must give up its write ends. While one stays open, read never reports the end of
    // the output, and finish would wait forever for the readers.
    close(outPipe[1]);
    close(errPipe[1]);
    out_.fd = outPipe[0];
    err_.fd = errPipe[0];
    // The threads start after fork and after the descriptors are set. With a reader for each pipe,
    // the program does not stall on a full one while a test waits for something else.
    out_.reader = std::thread([this] { readContinuously(out_); });
    err_.reader = std::thread([this] { readContinuously(err_); });
}

void E2eHarness::readContinuously(Stream& stream) {
    char buffer[4096];
    for (;;) {
        // Reading can block, so it happens without the lock, which is held only while the stream
        // changes.
        const ssize_t count = read(stream.fd, buffer, sizeof(buffer));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        std::lock_guard lock{mutex_};
        // Zero means that the last write end is closed, and a failed read is treated the same way.
        // Waiters are woken here too, so they need not sit out their timeout.
        if (count <= 0) {
            stream.closed = true;
            changed_.notify_all();
            return;
        }
        stream.text.append(buffer, static_cast<size_t>(count));
        changed_.notify_all();
    }
}

// With WNOHANG, waitpid returns 0 while the child runs. Only the call that collects the child
// returns true; later ones get -1 and return false, so reaped_ is the lasting record. status holds
// the signal number if a signal ended the child, otherwise the exit code.
bool E2eHarness::reap(bool block) {
    int status = 0;
    const pid_t result = waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (result != pid_) {
        return false;
    }
    reaped_ = true;
    exit_.signaled = WIFSIGNALED(status);
    exit_.status = exit_.signaled ? WTERMSIG(status) : WEXITSTATUS(status);
    return true;
}

// Joins before closing, so no reader is left using a closed descriptor. A second call finds
// nothing to join or close, which the destructor relies on after waitForExit.
void E2eHarness::finish() {
    for (Stream* stream : {&out_, &err_}) {
        if (stream->reader.joinable()) {
            stream->reader.join();
        }
        if (stream->fd >= 0) {
            close(stream->fd);
            stream->fd = -1;
        }
    }
}

// Polls every 20 ms and kills the child once the deadline has passed; killed_ then keeps
// exitedInTime false in later calls too. A child that waitForWindow or waitForWindowImage already
// collected counts as having ended in time.
ProgramExit E2eHarness::waitForExit(Duration timeout) {
    if (!reaped_) {
        const auto deadline = Clock::now() + timeout;
        bool ended = reap(false);
        while (!ended && Clock::now() < deadline) {
            std::this_thread::sleep_for(20ms);
            ended = reap(false);
        }
        if (!ended) {
            kill(pid_, SIGKILL);
            reap(true);
            killed_ = true;
        }
    }
    exit_.exitedInTime = !killed_;
    // Must come before the lock: the readers need mutex_ to store their last bytes, so joining
    // them while holding it would deadlock. Afterwards both texts are complete.
    finish();
    std::lock_guard lock{mutex_};
    exit_.out = out_.text;
    exit_.err = err_.text;
    return exit_;
}

// ------------------------------------------------------------------ console

std::string E2eHarness::stdoutText() const {
    std::lock_guard lock{mutex_};
    return out_.text;
}

std::string E2eHarness::stderrText() const {
    std::lock_guard lock{mutex_};
    return err_.text;
}

// Locks mutex_ itself, so the caller must not hold it.
std::string E2eHarness::transcript() const {
    std::lock_guard lock{mutex_};
    return "stdout (last lines):\n" + tail(out_.text, 40) + "stderr (last lines):\n" + tail(err_.text, 20);
}

// The caller must hold mutex_. A whole line has to be equal to the text, while a text match may
// lie anywhere in the complete lines.
size_t E2eHarness::countLocked(const std::string& what, bool wholeLine) const {
    const std::string complete = completeLines(out_.text);
    if (wholeLine) {
        const std::vector<std::string> lines = splitLines(complete);
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), what));
    }
    size_t count = 0;
    // Matches do not overlap: "aa" is counted twice in "aaaa". The text must not be empty, as its
    // length is what moves the search forward.
    for (size_t at = complete.find(what); at != std::string::npos; at = complete.find(what, at + what.size())) {
        ++count;
    }
    return count;
}

size_t E2eHarness::countLines(const std::string& line) const {
    std::lock_guard lock{mutex_};
    return countLocked(line, true);
}

::testing::AssertionResult E2eHarness::waitForCount(const std::string& what, Duration timeout, size_t occurrence,
                                                    bool wholeLine) {
    std::unique_lock lock{mutex_};
    // The wait also ends when the output closes, so the count is checked once more to tell the two
    // apart. Occurrences count from the start of the program, not from this call.
    const bool found = changed_.wait_for(lock, timeout, [&] {
        return countLocked(what, wholeLine) >= occurrence || out_.closed;
    }) && countLocked(what, wholeLine) >= occurrence;
    if (found) {
        return ::testing::AssertionSuccess();
    }
    const char* reason = out_.closed ? "the program closed its output" : "timed out";
    // transcript takes the same lock, so it has to be released first; reason was chosen while it
    // was still held.
    lock.unlock();
    return ::testing::AssertionFailure() << (wholeLine ? "line \"" : "text \"") << what << "\" (occurrence "
                                         << occurrence << ") not seen: " << reason << "\n"
                                         << transcript();
}

::testing::AssertionResult E2eHarness::waitForLine(const std::string& line, Duration timeout, size_t occurrence) {
    return waitForCount(line, timeout, occurrence, true);
}

::testing::AssertionResult E2eHarness::waitForText(const std::string& text, Duration timeout, size_t occurrence) {
    return waitForCount(text, timeout, occurrence, false);
}

// ------------------------------------------------------------------ window

_XDisplay* E2eHarness::display() {
    // Opened on first use, so tests that only read the console need no X server. The error handler
    // applies to the whole process and is in place before the connection opens.
    if (display_ == nullptr) {
        XSetErrorHandler(recordXError);
        display_ = XOpenDisplay(nullptr);
        if (display_ == nullptr) {
            throw std::runtime_error("cannot open the X display (is DISPLAY set?)");
        }
    }
    return display_;
}

std::optional<unsigned long> E2eHarness::findWindow() {
    Display* x = display();
    const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    // Looks only at direct children of the root, which is where top-level windows sit when no
    // window manager puts frames around them.
    if (XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count) == 0) {
        return std::nullopt;
    }
    std::optional<unsigned long> found;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes{};
        // A window can vanish after the query. The call then returns 0, recordXError keeps the
        // process alive, and the loop moves on.
        if (XGetWindowAttributes(x, children[i], &attributes) == 0 || attributes.map_state != IsViewable) {
            continue;
        }
        const std::optional<long> owner = cardinalProperty(x, children[i], pidAtom);
        // A window without a pid property is accepted by its title alone; a pid that differs rules
        // out another program with the same title.
        if (windowTitle(x, children[i]) == WINDOW_TITLE && (!owner || *owner == pid_)) {
            found = children[i];
        }
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

::testing::AssertionResult E2eHarness::waitForWindow(Duration timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (const std::optional<unsigned long> found = findWindow()) {
            window_ = *found;
            return ::testing::AssertionSuccess();
        }
        // A program that has ended cannot show a window any more, so the failure is reported now
        // instead of at the deadline.
        if (reap(false)) {
            return ::testing::AssertionFailure() << "the program ended before its window appeared\n" << transcript();
        }
        std::this_thread::sleep_for(100ms);
    }
    return ::testing::AssertionFailure() << "no viewable window titled \"" << WINDOW_TITLE << "\" appeared\n"
                                         << transcript();
}

unsigned long E2eHarness::programWindow() const {
    if (window_ == 0) {
        throw std::logic_error("no program window yet: call waitForWindow first");
    }
    return window_;
}

// Without a window manager nobody gives the window focus, and key events go to the focus.
void E2eHarness::focusWindow() {
    Display* x = display();
    // Called for its check alone: it throws before any request is sent for window 0.
    programWindow();
    XRaiseWindow(x, window_);
    XSetInputFocus(x, window_, RevertToPointerRoot, CurrentTime);
    syncChecked(x, "focusing the window");
}

// XTest events enter the server like those of a real keyboard and go to the window with the focus,
// so callers use focusWindow first. CurrentTime is 0 and stands here for a delay of no
// milliseconds.
void E2eHarness::sendKey(unsigned long keysym, bool down) {
    Display* x = display();
    const KeyCode code = XKeysymToKeycode(x, keysym);
    XTestFakeKeyEvent(x, code, down ? True : False, CurrentTime);
    syncChecked(x, "sending a key");
}

void E2eHarness::holdKey(unsigned long keysym, Duration duration) {
    focusWindow();
    sendKey(keysym, true);
    std::this_thread::sleep_for(duration);
    sendKey(keysym, false);
}

::testing::AssertionResult E2eHarness::pressKey(unsigned long keysym, const std::string& expectedLine,
                                                Duration minHold, Duration timeout) {
    // Counted before the key goes down, so older output does not match: a line already printed
    // twice has to appear a third time.
    const size_t before = countLines(expectedLine);
    focusWindow();
    const auto start = Clock::now();
    sendKey(keysym, true);
    ::testing::AssertionResult seen = waitForLine(expectedLine, timeout, before + 1);
    // Keeps the key down for at least minHold even if the line comes at once, and returns
    // immediately if that time has passed. The release follows even when the line was not seen.
    std::this_thread::sleep_until(start + minHold);
    sendKey(keysym, false);
    return seen;
}

std::optional<PixelImage> E2eHarness::holdKeyUntil(unsigned long keysym, const std::string& name,
                                                   const std::function<bool(const PixelImage&)>& accept,
                                                   Duration timeout) {
    focusWindow();
    sendKey(keysym, true);
    std::optional<PixelImage> image;
    // A key pressed through XTest stays down until it is released, so it is released before the
    // exception goes on.
    try {
        image = waitForWindowImage(name, accept, timeout);
    } catch (...) {
        sendKey(keysym, false);
        throw;
    }
    sendKey(keysym, false);
    return image;
}

PixelImage E2eHarness::grab(unsigned long drawable) {
    Display* x = display();
    XWindowAttributes attributes{};
    // The size is asked for at each capture, as the window may have been resized since the last
    // one.
    if (XGetWindowAttributes(x, drawable, &attributes) == 0) {
        throw std::runtime_error("the window to capture is gone");
    }
    XImage* image = XGetImage(x, drawable, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        throw std::runtime_error("XGetImage failed");
    }
    PixelImage result = toRgb(*image);
    // toRgb has copied the pixels, so the XImage can be freed here.
    XDestroyImage(image);
    return result;
}

// Captures the whole screen, so it works before waitForWindow has found anything.
PixelImage E2eHarness::screenshot(const std::string& name) {
    PixelImage image = grab(DefaultRootWindow(display()));
    saveTestPng(image, name);
    return image;
}

PixelImage E2eHarness::windowScreenshot(const std::string& name) {
    PixelImage image = grab(programWindow());
    saveTestPng(image, name);
    return image;
}

std::optional<PixelImage> E2eHarness::waitForWindowImage(const std::string& name,
                                                         const std::function<bool(const PixelImage&)>& accept,
                                                         Duration timeout) {
    const auto deadline = Clock::now() + timeout;
    // The first capture comes before the loop, so accept sees an image even with a timeout of
    // zero. After that the window is captured every 250 ms until the image is accepted, time is up
    // or the program ends.
    PixelImage image = grab(programWindow());
    while (!accept(image) && Clock::now() < deadline && !reap(false)) {
        std::this_thread::sleep_for(250ms);
        image = grab(window_);
    }
    // Saved whether accepted or not, so a failed test still leaves its last picture. accept then
    // runs again on the same image and must give the same answer as before.
    saveTestPng(image, name);
    if (!accept(image)) {
        return std::nullopt;
    }
    return image;
}

// On return the server has handled the request, but the program reacts in its own time, so a test
// still has to wait for the effect.
void E2eHarness::resizeWindow(uint32_t width, uint32_t height) {
    XResizeWindow(display(), programWindow(), width, height);
    syncChecked(display(), "resizing the window");
}

void E2eHarness::moveResizeWindow(int x, int y, uint32_t width, uint32_t height) {
    XMoveResizeWindow(display(), programWindow(), x, y, width, height);
    syncChecked(display(), "moving the window");
}

// Sends the message a window manager sends when the user closes a window. The program decides how
// to react and may still be running on return; waitForExit tells when it has ended.
void E2eHarness::requestClose() {
    Display* x = display();
    programWindow();
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window_;
    event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window.
    XSendEvent(x, window_, False, NoEventMask, &event);
    syncChecked(x, "asking the window to close");
}

}  // namespace glk::test
