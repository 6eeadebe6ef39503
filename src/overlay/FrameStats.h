#pragma once

#include <array>
#include <cstddef>

namespace glk {

// The recent frame times behind the overlay's rate, mean and graph. Rate and mean cover the
// frames of about the last second (at least the newest one): a few frames on a slow renderer,
// many on a fast one, so the figure is steady in the first case and recent in the second.
class FrameStats {
public:
    static constexpr size_t HISTORY = 120;
    static constexpr double WINDOW_SECONDS = 1.0;

    void push(float seconds);

    size_t count() const { return count_; }
    // Frames per second over the window; 0 before the first frame or when no time has passed.
    double fps() const;
    // Mean frame time over the window, in milliseconds; 0 before the first frame.
    double meanMs() const;
    // How many of the newest frames the window holds.
    size_t windowFrames() const { return window().frames; }

    // The history as a ring of milliseconds: `count()` values of `ringMs()`, the oldest at
    // `oldest()`, which is what a graph of the last frames reads.
    const std::array<float, HISTORY>& ringMs() const { return ringMs_; }
    size_t oldest() const { return count_ < HISTORY ? 0 : next_; }

private:
    struct Window {
        size_t frames = 0;
        double seconds = 0.0;
    };
    Window window() const;

    std::array<float, HISTORY> ringMs_{};
    size_t next_ = 0;
    size_t count_ = 0;
};

}  // namespace glk
