/*
 * Launches the program once, presses its mode keys, asks it to close, and then judges the console
 * text collected at exit. Each key press waits for the line it should cause, so the order of
 * presses fixes the order of mode lines expected at the end. One helper walks the device report
 * from the first line, another picks out the mode lines, and offsets into the whole text prove
 * that report, help and mode lines follow one another.
 */
#include <X11/keysym.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "E2eHarness.h"
#include "gpu/GlkDevice.h"

namespace glk::test {
namespace {

const char* const CONTROL_HELP =
    "\n=== Controls ===\n"
    "M: Toggle Camera Animation (Auto/Manual)\n"
    "WASD: Move camera (Manual mode)\n"
    "Arrow keys: Look around (Manual mode)\n"
    "O: Toggle SSAO\n"
    "C: Cycle debug mode (Normal/SSAO/Normals/Depth)\n"
    "================\n\n";

// Returns lines.size() when the line is absent, so a caller must compare the result with the size
// before using it as an index.
size_t indexOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// The instance report opens the console: both lists with one tab before each name, every
// required name among the available ones, then the GPU count and the chosen GPU.
void expectDeviceReport(const std::vector<std::string>& lines) {
    // A failed ASSERT leaves only this helper; the calling test goes on with its remaining checks.
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "available extensions:");
    const size_t required = indexOf(lines, "required extensions:");
    ASSERT_LT(required, lines.size());

    const std::regex nameLine{"\t[A-Za-z0-9_]+"};
    std::set<std::string> available;
    for (size_t i = 1; i < required; ++i) {
        EXPECT_TRUE(std::regex_match(lines[i], nameLine)) << "available entry \"" << lines[i] << "\"";
        // Entries keep their leading tab, so the lookups below compare tab and name together.
        available.insert(lines[i]);
    }
    EXPECT_FALSE(available.empty());

    std::vector<std::string> requiredNames;
    size_t next = required + 1;
    // Stops at the first line without a tab, which leaves next on the line that must hold the
    // device count.
    for (; next < lines.size() && lines[next].starts_with('\t'); ++next) {
        EXPECT_TRUE(std::regex_match(lines[next], nameLine)) << "required entry \"" << lines[next] << "\"";
        EXPECT_TRUE(available.contains(lines[next])) << lines[next] << " is required but not available";
        requiredNames.push_back(lines[next]);
    }
    ASSERT_FALSE(requiredNames.empty());
    EXPECT_NE(std::find(requiredNames.begin(), requiredNames.end(), "\tVK_KHR_surface"), requiredNames.end());
    const size_t debugUtils = static_cast<size_t>(
        std::count(requiredNames.begin(), requiredNames.end(), "\tVK_EXT_debug_utils"));
    if (GlkDevice::VALIDATION_ENABLED) {
        EXPECT_EQ(requiredNames.back(), "\tVK_EXT_debug_utils");
        EXPECT_EQ(debugUtils, 1u);
    } else {
        EXPECT_EQ(debugUtils, 0u);
    }

    // Both next and next + 1 are read below, so one bound check covers the two.
    ASSERT_LT(next + 1, lines.size());
    EXPECT_EQ(lines[next], "Device count: 1");
    EXPECT_TRUE(lines[next + 1].starts_with("physical device: ")) << lines[next + 1];
    EXPECT_GT(lines[next + 1].size(), std::string{"physical device: "}.size());
}

// Keeps order and repeats, so a press that toggled twice shows up as an extra entry. Help lines
// are not picked up, because they begin with the key, as in "O: Toggle SSAO", and not with a mode
// prefix.
std::vector<std::string> modeLines(const std::vector<std::string>& lines) {
    std::vector<std::string> modes;
    for (const std::string& line : lines) {
        if (line.starts_with("Camera Mode: ") || line.starts_with("SSAO: ") || line.starts_with("Debug Mode: ")) {
            modes.push_back(line);
        }
    }
    return modes;
}

// One launch carries every start-up and interaction check, because each launch costs seconds.
// Presses of the same key are separated by a press of another key whose line was awaited: the
// program then has certainly seen the first key go up, without guessing at frame times.
TEST(StartupTest, ReportsDeviceAndControlsReactsToModeKeysAndClosesCleanly) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the whole-program tests need an X display";
    E2eHarness program;
    ASSERT_TRUE(program.waitForLine("================"));
    ASSERT_TRUE(program.waitForWindow());
    const PixelImage window = program.windowScreenshot("startup-window");
    EXPECT_EQ(window.width, 1920u);
    EXPECT_EQ(window.height, 1080u);

    // Held across many frames, M still toggles only once.
    ASSERT_TRUE(program.pressKey(XK_m, "Camera Mode: Manual", 4s));
    // The four C presses take the debug view once round, ending on Normal, with an M or O press
    // between each two.
    ASSERT_TRUE(program.pressKey(XK_c, "Debug Mode: SSAO Only"));
    ASSERT_TRUE(program.pressKey(XK_m, "Camera Mode: Auto (Animation)"));
    ASSERT_TRUE(program.pressKey(XK_c, "Debug Mode: Normals"));
    ASSERT_TRUE(program.pressKey(XK_o, "SSAO: OFF"));
    ASSERT_TRUE(program.pressKey(XK_c, "Debug Mode: Depth"));
    ASSERT_TRUE(program.pressKey(XK_o, "SSAO: ON"));
    ASSERT_TRUE(program.pressKey(XK_c, "Debug Mode: Normal"));

    program.requestClose();
    const ProgramExit exit = program.waitForExit();
    ASSERT_TRUE(exit.exitedInTime) << "the program did not end after WM_DELETE_WINDOW\n" << program.transcript();
    EXPECT_FALSE(exit.signaled);
    EXPECT_EQ(exit.status, 0);
    EXPECT_TRUE(exit.err.empty()) << "nothing belongs on standard error after a normal run, but it holds:\n"
                                  << exit.err.substr(0, 4000);

    const std::vector<std::string> lines = exit.outLines();
    {
        SCOPED_TRACE("device report");
        expectDeviceReport(lines);
    }

    // The added newline ends the line before the block, so help is the offset of that newline and
    // the block itself starts at help + 1. Searching again from help + 2 skips this copy and can
    // only find a second one.
    const size_t help = exit.out.find(std::string{"\n"} + CONTROL_HELP);
    ASSERT_NE(help, std::string::npos) << "control help block missing or altered:\n" << exit.out;
    EXPECT_EQ(exit.out.find(CONTROL_HELP, help + 2), std::string::npos) << "control help printed twice";
    EXPECT_LT(exit.out.find("physical device: "), help);

    const std::vector<std::string> expectedModes = {
        "Camera Mode: Manual", "Debug Mode: SSAO Only", "Camera Mode: Auto (Animation)", "Debug Mode: Normals",
        "SSAO: OFF",           "Debug Mode: Depth",     "SSAO: ON",                      "Debug Mode: Normal"};
    EXPECT_EQ(modeLines(lines), expectedModes);
    // With no mode line at all, find gives npos and this check would pass; the list comparison
    // above catches that case.
    EXPECT_GT(exit.out.find("Camera Mode: "), help) << "mode lines must follow the control help";
}

}  // namespace
}  // namespace glk::test
