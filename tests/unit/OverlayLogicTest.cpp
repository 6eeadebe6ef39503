/*
 * Checks four small pieces of logic behind the overlay and its tools, none of which needs a window
 * or a device. Frame lengths pushed into FrameStats come back as a rate, a mean and a graph;
 * ToolKeys turns the keys held in each frame into single presses; ScreenshotTaker builds a file
 * name from a time; and FrameObservers passes one frame's calls on to several observers. The first
 * two carry state from frame to frame, so their tests feed frames in order to one object. The
 * tests share no data with each other.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "app/FrameObservers.h"
#include "app/ScreenshotTaker.h"
#include "app/ToolKeys.h"
#include "overlay/FrameStats.h"

namespace glk {
namespace {

// ---- frame rate and frame time over the last second

struct WindowCase {
    const char* name;
    std::vector<float> frameSeconds;  // oldest first
    // How many of the newest frames are counted. The window grows backwards from the newest frame
    // until its sum reaches a second or the frames run out.
    size_t windowFrames;
    double fps;
    double meanMs;
};

// In the "mixed" row 0.2 is below a second and 0.2 + 0.9 = 1.1 reaches it, so two frames count: 2
// / 1.1 frames a second and a mean of 1100 / 2 = 550 ms. The 0.1 before them is left out. Frames
// that add up to zero must give a rate of 0, not a division by zero.
TEST(FrameStatsTest, RateAndMeanCoverTheFramesOfTheLastSecond) {
    const std::vector<WindowCase> cases{
        {"no frame yet", {}, 0, 0.0, 0.0},
        {"one slow frame counts alone", {3.0f}, 1, 1.0 / 3.0, 3000.0},
        // The newest two reach a second; the oldest is left out however slow it was.
        {"half-second frames", {5.0f, 0.5f, 0.5f}, 2, 2.0, 500.0},
        // The frame that crosses the second is in, so 0.3 + 0.3 + 0.3 + 0.3.
        {"the crossing frame counts", {0.3f, 0.3f, 0.3f, 0.3f, 0.3f}, 4, 4.0 / 1.2, 300.0},
        {"mixed", {0.1f, 0.9f, 0.2f}, 2, 2.0 / 1.1, 550.0},
        {"zero-length frames give no rate", {0.0f, 0.0f}, 2, 0.0, 0.0},
    };
    for (const WindowCase& c : cases) {
        FrameStats stats;
        for (float seconds : c.frameSeconds) {
            stats.push(seconds);
        }
        EXPECT_EQ(stats.windowFrames(), c.windowFrames) << c.name;
        EXPECT_NEAR(stats.fps(), c.fps, 1e-4) << c.name;
        EXPECT_NEAR(stats.meanMs(), c.meanMs, 1e-3) << c.name;
    }
}

TEST(FrameStatsTest, FastFramesFillTheWindowUpToTheHistory) {
    FrameStats stats;
    // More pushes than the history holds, so count() must stop at HISTORY. The 60 fps checks also
    // need a HISTORY of at least 60 frames.
    for (int i = 0; i < 1000; ++i) {
        stats.push(1.0f / 60.0f);
    }
    EXPECT_EQ(stats.count(), FrameStats::HISTORY);
    EXPECT_NEAR(stats.fps(), 60.0, 0.01);
    // 60 frames of a sixtieth make a second only up to rounding; 61 at most.
    EXPECT_GE(stats.windowFrames(), 60u);
    EXPECT_LE(stats.windowFrames(), 61u);

    FrameStats faster;
    for (int i = 0; i < 1000; ++i) {
        faster.push(0.001f);
    }
    // A second of 1 ms frames is more than the history holds: the rate comes from all of it.
    EXPECT_EQ(faster.windowFrames(), FrameStats::HISTORY);
    EXPECT_NEAR(faster.fps(), 1000.0, 0.5);
}

TEST(FrameStatsTest, GraphReadsTheRingOldestFirst) {
    FrameStats stats;
    // Reads the ring as the graph does: start at oldest() and wrap round at HISTORY. Values go in
    // as seconds and come out as milliseconds.
    const auto graph = [&stats] {
        std::vector<float> values;
        for (size_t i = 0; i < stats.count(); ++i) {
            values.push_back(stats.ringMs()[(stats.oldest() + i) % FrameStats::HISTORY]);
        }
        return values;
    };
    stats.push(0.001f);
    stats.push(0.002f);
    EXPECT_EQ(graph(), (std::vector<float>{1.0f, 2.0f}));

    const size_t total = FrameStats::HISTORY + 5;
    // Starts at 3 because 1 and 2 are already in, so each value in milliseconds equals its place
    // in the sequence. After HISTORY + 5 pushes, 1 to 5 are overwritten and 6 is the oldest left.
    for (size_t i = 3; i <= total; ++i) {
        stats.push(static_cast<float>(i) / 1000.0f);
    }
    const std::vector<float> values = graph();
    ASSERT_EQ(values.size(), FrameStats::HISTORY);
    EXPECT_FLOAT_EQ(values.front(), 6.0f);  // the five oldest have gone
    EXPECT_FLOAT_EQ(values.back(), static_cast<float>(total));
}

// ---- F1 and F12

TEST(ToolKeysTest, EachKeyActsOnceOnTheFrameItGoesDown) {
    using Keys = ToolKeys::Keys;
    // The keys held in one frame and the presses expected from it, each as {overlay, screenshot},
    // which are F1 and F12.
    struct Frame {
        Keys down;
        Keys pressed;
    };
    const std::vector<Frame> frames{
        {{false, false}, {false, false}}, {{true, false}, {true, false}},  // F1 goes down
        {{true, false}, {false, false}},                                   // held
        {{true, true}, {false, true}},                                     // F12 goes down while F1 is held
        {{false, true}, {false, false}},  {{true, false}, {true, false}},  // F1 again, F12 released
        {{false, true}, {false, true}},                                    // F12 again
        {{true, true}, {true, false}},
    };
    // One object sees every frame, since a press means down now and up in the frame before. In the
    // last frame both keys are down but F12 was down already, so F1 alone is reported.
    ToolKeys keys;
    for (size_t i = 0; i < frames.size(); ++i) {
        const Keys pressed = keys.update(frames[i].down);
        EXPECT_EQ(pressed.overlay, frames[i].pressed.overlay) << "frame " << i;
        EXPECT_EQ(pressed.screenshot, frames[i].pressed.screenshot) << "frame " << i;
    }
}

// ---- screenshot names

TEST(ScreenshotTakerTest, NamesSortByTimeAndHoldNoSeparatorsOfAPath) {
    struct NameCase {
        int year, month, day, hour, minute, second, milliseconds;
        const char* name;
    };
    const std::vector<NameCase> cases{
        {2026, 12, 16, 15, 30, 5, 7, "glimmerkiln-20261216-153005-007.png"},
        {2027, 1, 1, 0, 0, 0, 0, "glimmerkiln-20270101-000000-000.png"},
        {1999, 9, 9, 23, 59, 60, 999, "glimmerkiln-19990909-235960-999.png"},  // leap second
    };
    for (const NameCase& c : cases) {
        std::tm local{};
        // std::tm counts years from 1900 and months from 0, so December 2026 is stored as 126 and
        // 11. The day of the month counts from 1 and needs no change.
        local.tm_year = c.year - 1900;
        local.tm_mon = c.month - 1;
        local.tm_mday = c.day;
        local.tm_hour = c.hour;
        local.tm_min = c.minute;
        local.tm_sec = c.second;
        // Fields are padded to a fixed width, 5 seconds to 05 and 7 ms to 007, which makes the
        // order of names the order of times. Milliseconds are passed apart because std::tm has no
        // field for them.
        EXPECT_EQ(ScreenshotTaker::fileName(local, c.milliseconds), c.name);
    }
}

// ---- several observers of one frame

class RecordingObserver : public FramePassObserver {
public:
    RecordingObserver(std::string name, std::vector<std::string>& log) : name_{std::move(name)}, log_{log} {}
    void frameStarted(VkCommandBuffer) override { log_.push_back(name_ + " start"); }
    void passBegins(VkCommandBuffer, FramePass pass) override {
        log_.push_back(name_ + " begin " + FRAME_PASS_NAMES[static_cast<size_t>(pass)].key);
    }
    void passEnds(VkCommandBuffer, FramePass pass) override {
        log_.push_back(name_ + " end " + FRAME_PASS_NAMES[static_cast<size_t>(pass)].key);
    }
    void frameRecorded(VkCommandBuffer) override { log_.push_back(name_ + " recorded"); }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// active() gives what the renderer should call: null for no observer, the observer itself when
// there is one, and the FrameObservers object when there are two, which forwards each call in the
// order of adding. Adding null counts as adding nothing.
TEST(FrameObserversTest, NoneOneOrBothInTheOrderAdded) {
    std::vector<std::string> log;
    RecordingObserver timer{"timer", log};
    RecordingObserver capture{"capture", log};

    FrameObservers none;
    none.add(nullptr);
    EXPECT_EQ(none.active(), nullptr) << "an unobserved frame records no observer's work";

    FrameObservers one;
    one.add(nullptr);
    one.add(&capture);
    EXPECT_EQ(one.active(), &capture);

    FrameObservers both;
    both.add(&timer);
    both.add(&capture);
    FramePassObserver* active = both.active();
    ASSERT_EQ(active, &both);
    active->frameStarted(VK_NULL_HANDLE);
    active->passBegins(VK_NULL_HANDLE, FramePass::Blur);
    active->passEnds(VK_NULL_HANDLE, FramePass::Blur);
    active->frameRecorded(VK_NULL_HANDLE);
    EXPECT_EQ(log,
              (std::vector<std::string>{"timer start", "capture start", "timer begin blur", "capture begin blur",
                                        "timer end blur", "capture end blur", "timer recorded", "capture recorded"}));
    // With two observers in place, a further add throws.
    EXPECT_THROW(both.add(&timer), std::logic_error);
}

}  // namespace
}  // namespace glk
