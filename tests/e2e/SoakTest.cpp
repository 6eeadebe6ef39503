// A long run of the delivered program with every control in use, watching its resident memory:
// whatever a frame, a mode change or a swap-chain rebuild allocates must be given back, so
// memory levels off once every path has run. GLK_SOAK_SECONDS sets the length (90 by default;
// a few minutes for a thorough run).
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "E2eChecks.h"
#include "E2eHarness.h"
#include "MemorySampler.h"

namespace glk::test {
namespace {

using Clock = std::chrono::steady_clock;

std::chrono::seconds soakLength() {
    const char* value = std::getenv("GLK_SOAK_SECONDS");
    const long seconds = value != nullptr ? std::strtol(value, nullptr, 10) : 0;
    return std::chrono::seconds{seconds > 0 ? seconds : 90};
}

const char* const DEBUG_VIEWS[] = {"Normal", "SSAO Only", "Normals", "Depth"};
constexpr unsigned long MOVEMENT_KEYS[] = {XK_w, XK_s, XK_a, XK_d, XK_e, XK_q, XK_Up, XK_Down, XK_Left, XK_Right};
// Longer than a frame of the delivered scene, so every key is seen down for at least one frame.
constexpr auto MOVEMENT_HOLD = 800ms;
const std::string PRESENT_MODE = "Present mode: ";

size_t countOccurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

// One pass through every control. Across rounds SSAO alternates and the debug view cycles, so
// every view is shown with occlusion both on and off; the window shrinks and comes back each time.
// The two M presses are separated by awaited O and C lines, so the program has seen M go up.
void driveOneRound(E2eHarness& program, int round) {
    ASSERT_TRUE(program.pressKey(XK_m, "Camera Mode: Manual", 300ms));
    for (const unsigned long key : MOVEMENT_KEYS) {
        program.holdKey(key, MOVEMENT_HOLD);
    }
    ASSERT_TRUE(program.pressKey(XK_o, round % 2 == 0 ? "SSAO: OFF" : "SSAO: ON", 300ms));
    ASSERT_TRUE(program.pressKey(XK_c, std::string{"Debug Mode: "} + DEBUG_VIEWS[(round + 1) % 4], 300ms));
    ASSERT_TRUE(program.pressKey(XK_m, "Camera Mode: Auto (Animation)", 300ms));
    for (const auto& [width, height] : {std::pair{1280u, 720u}, std::pair{1920u, 1080u}}) {
        // Every swap-chain build reports its present mode.
        const size_t builds = countOccurrences(program.stdoutText(), PRESENT_MODE);
        program.resizeWindow(width, height);
        ASSERT_TRUE(program.waitForText(PRESENT_MODE, E2eHarness::LONG_WAIT, builds + 1));
    }
}

TEST(SoakTest, MemoryLevelsOffWhileEveryControlIsUsed) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the whole-program tests need an X display";
    const std::chrono::seconds length = soakLength();
    // The last minute against the minute before; a shorter run compares its last two thirds. Each
    // window holds whole rounds, so its lowest sample is the same state in every window: what was
    // not given back raises it, while a rebuild's moment of old and new targets side by side,
    // caught by one sample or missed, does not.
    const Clock::duration window = std::min<Clock::duration>(60s, length / 3);

    E2eHarness program;
    ASSERT_TRUE(program.waitForLine("================"));
    ASSERT_TRUE(program.waitForWindow());
    MemorySampler sampler{program.pid(), 250ms};
    const auto start = Clock::now();
    int rounds = 0;
    while (Clock::now() - start < length) {
        driveOneRound(program, rounds++);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
    const std::vector<MemorySample> samples = sampler.stop();
    closeAndExpectCleanExit(program);
    ASSERT_FALSE(samples.empty());

    const Clock::duration end = samples.back().at + 1ns;
    const uint64_t first = samples.front().residentKilobytes;
    const uint64_t before = floorBetween(samples, end - 2 * window, end - window);
    const uint64_t last = floorBetween(samples, end - window, end);
    const double change = (static_cast<double>(last) - static_cast<double>(before)) / static_cast<double>(before);
    const auto seconds = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::seconds>(d).count(); };
    std::cout << "soak: " << seconds(end) << " s, " << rounds << " rounds, " << samples.size()
              << " samples; resident at start " << first / 1024 << " MiB, floor of the window before "
              << before / 1024 << " MiB, of the last window " << last / 1024 << " MiB (" << seconds(window)
              << " s each): change " << change * 100.0 << "%" << std::endl;
    // The driver's caches take the first minutes of a run to fill (a 5-minute run levelled off
    // at about 260 MiB from 175), so a short run's windows still see them grow by a few percent;
    // a leak of anything frame- or resize-sized would still move it far more than its bound.
    const double bound = length >= 180s ? 0.02 : 0.05;
    EXPECT_LE(change, bound) << "resident memory still growing: " << before << " kB, then " << last << " kB";
    // A short run may also catch the driver trimming its caches (a fall of 6% was seen), which
    // is no leak; only a run long enough for them to settle is held to a level floor both ways.
    if (length >= 180s) {
        EXPECT_GE(change, -bound) << "resident memory still falling: " << before << " kB, then " << last << " kB";
    }
}

}  // namespace
}  // namespace glk::test
