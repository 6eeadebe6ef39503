#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace glk::test {

// A virtual X display of its own size, for runs that need a screen other than the shared
// 1920x1080 one: the program opens full-screen, so the screen decides its window size. The
// server picks a free display number itself and is stopped when the object goes.
class PrivateDisplay {
public:
    PrivateDisplay(uint32_t width, uint32_t height);
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    const std::string& name() const { return name_; }  // e.g. ":93"

private:
    pid_t pid_ = -1;
    std::string name_;
};

// Sets an environment variable for the rest of the scope and restores the previous value.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

}  // namespace glk::test
