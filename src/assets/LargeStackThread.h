#pragma once

#include <cstddef>
#include <functional>

namespace glk {

// Runs one task on a thread of its own whose stack is a large reservation of address space, and
// waits for it. The import library recurses over the nesting of a file (nodes in nodes, elements
// in elements), so a few hundred kilobytes of file can use up a usual 8 MB stack; the pages of
// this one cost memory only once the recursion touches them, and go back when the task ends.
class LargeStackThread {
public:
    // Runs `task` on a fresh thread with `stackBytes` of stack (fewer when the system will not
    // reserve that much: half as much at a time, down to a sixteenth) and returns when it has
    // ended. What the task throws is thrown again here.
    static void run(size_t stackBytes, const std::function<void()>& task);
};

}  // namespace glk
