/*
 * Drives a ModeControls object one frame at a time with invented key states, then checks the text
 * it prints, the settings it reports and what update returns. The press helper builds a run of
 * frames that ends in a release, and frames feeds such a run to the controls and hands back the
 * text. The controls carry both their settings and the last key state from call to call, so
 * successive calls on one object continue a single session and their order matters.
 */
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "app/ModeControls.h"

namespace glk {
namespace {

using Keys = ModeControls::Keys;

constexpr Keys NOTHING{};
// The flags stand, in order, for the camera, SSAO and debug keys; the expected lines below depend
// on that order.
constexpr Keys M{true, false, false};
constexpr Keys O{false, true, false};
constexpr Keys C{false, false, true};

// Feeds one key state per frame and collects what the controls print.
class ModeControlsTest : public ::testing::Test {
protected:
    // The stream is new for each call, so the result holds only the lines of these frames. The
    // value update returns is dropped here; the test that needs it calls update itself.
    std::string frames(ModeControls& controls, const std::vector<Keys>& perFrame) {
        std::ostringstream out;
        for (const Keys& keys : perFrame) {
            controls.update(keys, out);
        }
        return out.str();
    }

    // The closing frame without keys is the release. Without it, a second press of the same key
    // would look like the first one still being held. For example, press(C, 2) gives C, C,
    // NOTHING.
    static std::vector<Keys> press(const Keys& key, int heldFrames = 1) {
        std::vector<Keys> sequence(static_cast<size_t>(heldFrames), key);
        sequence.push_back(NOTHING);
        return sequence;
    }
};

struct EdgeCase {
    const char* name;
    Keys key;
    std::string firstLine;
    std::string secondLine;
    std::string thirdLine;
};

TEST_F(ModeControlsTest, HeldKeyActsOnceAndActsAgainAfterRelease) {
    const std::vector<EdgeCase> cases{
        {"M", M, "Camera Mode: Manual\n", "Camera Mode: Auto (Animation)\n", "Camera Mode: Manual\n"},
        {"O", O, "SSAO: OFF\n", "SSAO: ON\n", "SSAO: OFF\n"},
        {"C", C, "Debug Mode: SSAO Only\n", "Debug Mode: Normals\n", "Debug Mode: Depth\n"},
    };
    for (const EdgeCase& c : cases) {
        // Fresh controls per case, so each first line shows the step away from the defaults:
        // automatic camera, SSAO on, debug mode 0.
        ModeControls controls{SceneSettings{}};
        EXPECT_EQ(frames(controls, press(c.key, 50)), c.firstLine) << c.name << " held for 50 frames";
        EXPECT_EQ(frames(controls, press(c.key, 3)), c.secondLine) << c.name << " pressed again";
        // Down in two consecutive frames is one press: the second frame is not an edge.
        EXPECT_EQ(frames(controls, {c.key, c.key}), c.thirdLine) << c.name << " third press";
    }
}

TEST_F(ModeControlsTest, NoKeysPrintNothingAndKeepTheSettings) {
    // All three values differ from the defaults, so falling back to a default would show.
    ModeControls controls{SceneSettings{false, false, 2}};
    EXPECT_EQ(frames(controls, {NOTHING, NOTHING, NOTHING}), "");
    EXPECT_FALSE(controls.autoMode());
    EXPECT_FALSE(controls.ssaoOn());
    EXPECT_EQ(controls.debugMode(), 2);
}

TEST_F(ModeControlsTest, CameraModeRestartsThePathOnlyWhenSwitchingToAuto) {
    ModeControls controls{SceneSettings{}};
    std::ostringstream out;
    EXPECT_FALSE(controls.update(M, out));
    EXPECT_FALSE(controls.autoMode());
    EXPECT_FALSE(controls.update(M, out)) << "still held";
    EXPECT_FALSE(controls.update(NOTHING, out));
    EXPECT_TRUE(controls.update(M, out));
    EXPECT_TRUE(controls.autoMode());
    EXPECT_EQ(out.str(), "Camera Mode: Manual\nCamera Mode: Auto (Animation)\n");

    // Starting in manual mode makes the very first press the switch to automatic, which must
    // return true at once.
    ModeControls manualStart{SceneSettings{false, true, 0}};
    std::ostringstream manualOut;
    EXPECT_TRUE(manualStart.update(M, manualOut));
    EXPECT_EQ(manualOut.str(), "Camera Mode: Auto (Animation)\n");
}

TEST_F(ModeControlsTest, SsaoStartsFromTheSceneSetting) {
    ModeControls controls{SceneSettings{true, false, 0}};
    EXPECT_EQ(frames(controls, press(O)), "SSAO: ON\n");
    EXPECT_TRUE(controls.ssaoOn());
}

TEST_F(ModeControlsTest, FourDebugPressesCycleThroughEveryViewBackToNormal) {
    ModeControls controls{SceneSettings{}};
    std::vector<Keys> fourPresses;
    for (int i = 0; i < 4; ++i) {
        const std::vector<Keys> one = press(C, 2);
        fourPresses.insert(fourPresses.end(), one.begin(), one.end());
    }
    EXPECT_EQ(frames(controls, fourPresses),
              "Debug Mode: SSAO Only\nDebug Mode: Normals\nDebug Mode: Depth\nDebug Mode: Normal\n");
    EXPECT_EQ(controls.debugMode(), 0);
}

// The expected mode is one more than the scene's value, wrapped into 0 to 3 even for negatives: -6
// becomes -5, which wraps to 3, where C++'s % alone would give -1. The largest int32_t leaves 3
// when divided by 4, so it goes to 0, and the step must not overflow on the way.
struct OutOfRangeCase {
    int32_t fromScene;
    int32_t afterPress;
    const char* line;
};

TEST_F(ModeControlsTest, DebugModeOutsideTheRangeIsKeptUntilTheFirstPressBringsItIn) {
    const std::vector<OutOfRangeCase> cases{
        {7, 0, "Debug Mode: Normal\n"},    {-1, 0, "Debug Mode: Normal\n"},   {4, 1, "Debug Mode: SSAO Only\n"},
        {-2, 3, "Debug Mode: Depth\n"},    {-5, 0, "Debug Mode: Normal\n"},   {-6, 3, "Debug Mode: Depth\n"},
        {3, 0, "Debug Mode: Normal\n"},    {1001, 2, "Debug Mode: Normals\n"},
        {std::numeric_limits<int32_t>::max(), 0, "Debug Mode: Normal\n"},
        {std::numeric_limits<int32_t>::min(), 1, "Debug Mode: SSAO Only\n"},
    };
    for (const OutOfRangeCase& c : cases) {
        ModeControls controls{SceneSettings{true, true, c.fromScene}};
        frames(controls, {NOTHING, M, NOTHING, O, NOTHING});
        EXPECT_EQ(controls.debugMode(), c.fromScene) << "other keys must leave " << c.fromScene << " alone";
        EXPECT_EQ(frames(controls, press(C)), c.line) << "from " << c.fromScene;
        EXPECT_EQ(controls.debugMode(), c.afterPress) << "from " << c.fromScene;
    }
}

TEST_F(ModeControlsTest, KeysDownInTheSameFrameAllActInCameraSsaoDebugOrder) {
    ModeControls controls{SceneSettings{}};
    EXPECT_EQ(frames(controls, {{true, true, true}, {true, true, true}}),
              "Camera Mode: Manual\nSSAO: OFF\nDebug Mode: SSAO Only\n");
    // Releasing one key while the others stay down re-arms only that key.
    EXPECT_EQ(frames(controls, {{true, false, true}, {true, true, true}}), "SSAO: ON\n");
}

}  // namespace
}  // namespace glk
