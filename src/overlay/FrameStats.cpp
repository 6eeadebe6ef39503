#include "overlay/FrameStats.h"

namespace glk {

void FrameStats::push(float seconds) {
    ringMs_[next_] = seconds * 1000.0f;
    next_ = (next_ + 1) % HISTORY;
    if (count_ < HISTORY) {
        ++count_;
    }
}

FrameStats::Window FrameStats::window() const {
    Window result;
    // Newest first, until the frames reach the window's length; the frame that crosses it counts.
    for (size_t back = 1; back <= count_ && result.seconds < WINDOW_SECONDS; ++back) {
        result.seconds += ringMs_[(next_ + HISTORY - back) % HISTORY] / 1000.0;
        ++result.frames;
    }
    return result;
}

double FrameStats::fps() const {
    const Window w = window();
    return w.seconds > 0.0 ? static_cast<double>(w.frames) / w.seconds : 0.0;
}

double FrameStats::meanMs() const {
    const Window w = window();
    return w.frames > 0 ? w.seconds * 1000.0 / static_cast<double>(w.frames) : 0.0;
}

}  // namespace glk
