/*
 * Runs an Xvfb server as a child process for the life of one object and overrides an environment
 * variable for the life of another. The constructor waits until the server reports its display
 * number through a pipe, so the name can be used at once. Declared after the display, the override
 * is undone before the server stops.
 */
#include "PrivateDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <utility>
#include <vector>

namespace glk::test {

PrivateDisplay::PrivateDisplay(uint32_t width, uint32_t height) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe2 failed");
    }
    // Xvfb writes the display number it chose to this descriptor once it accepts clients.
    const std::string fd = std::to_string(ready[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> arguments{"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const int nullDevice = open("/dev/null", O_RDWR | O_CLOEXEC);

    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        // Cleared in the child alone, so the write end survives exec.
        fcntl(ready[1], F_SETFD, 0);
        dup2(nullDevice, STDIN_FILENO);
        dup2(nullDevice, STDOUT_FILENO);
        dup2(nullDevice, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(nullDevice);
    // While the parent held this end, a server that died early would give no end of file, only the
    // poll timeout.
    close(ready[1]);

    std::string number;
    pollfd waiting{ready[0], POLLIN, 0};
    char c = 0;
    // The 10 seconds apply to each byte; "93" and a newline give ":93".
    while (poll(&waiting, 1, 10000) > 0 && read(ready[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(ready[0]);
    if (number.empty()) {
        // A constructor that throws gets no destructor call, so the child is reaped here.
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("could not start a private Xvfb of " + screen);
    }
    name_ = ":" + number;
}

PrivateDisplay::~PrivateDisplay() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

ScopedEnvironment::ScopedEnvironment(std::string name, const std::string& value) : name_{std::move(name)} {
    if (const char* current = std::getenv(name_.c_str())) {
        // Copied before setenv, which may invalidate the pointer; an unset variable leaves this
        // empty and is later removed.
        previous_ = current;
    }
    setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnvironment::~ScopedEnvironment() {
    if (previous_) {
        setenv(name_.c_str(), previous_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

}  // namespace glk::test
