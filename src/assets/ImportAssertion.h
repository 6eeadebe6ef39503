#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace glk {

// A check inside the import library that failed. The library, as Debian builds it, keeps its
// own assertions and aborts the process on a failed one (a short face list in a file is enough);
// the program defines the library's assertion hook (in ImportAssertion.cpp) to throw this
// instead, so that a file that trips one is refused like any other file the library cannot read.
//
// The library catches what its readers and steps throw and keeps the text as its error string,
// but a few places swallow it without one; the text is therefore also kept per thread, for the
// import to ask for afterwards.
class ImportAssertion : public std::runtime_error {
public:
    explicit ImportAssertion(const std::string& what) : std::runtime_error{what} {}

    // The text of the last assertion that failed on this thread since the last call; forgets it.
    static std::optional<std::string> takeLast();
    // Forgets any earlier failure on this thread, before an import starts.
    static void clear();
};

}  // namespace glk
