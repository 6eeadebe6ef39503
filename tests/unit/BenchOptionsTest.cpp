/*
 * Checks BenchOptions::parse with two tables of command lines: one whose results are compared
 * field by field, and one whose error messages are compared word for word. Each table feeds a
 * parameterised GoogleTest suite, so each row runs and is reported as a test of its own under the
 * row's name. To cover a new option, extend Expected and the comparisons in ParsesInto together
 * with the tables, since a field that is not compared there goes unnoticed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchOptions.h"

namespace glk {
namespace {

// What a command line should come out as.
struct Expected {
    // The defaults come from BenchOptions itself, so changing one there needs no edit here, and no
    // row pins down its actual number.
    uint32_t frames = BenchOptions::DEFAULT_FRAMES;
    uint32_t warmup = BenchOptions::DEFAULT_WARMUP;
    uint32_t floorFrames = BenchOptions::DEFAULT_FLOOR_FRAMES;
    bool isolatePasses = false;
    // Empty means that the option was not given, which is a different result from an explicit off.
    std::optional<bool> ssao;
    // Optional for the same reason: "--view 0" must yield 0 and not an empty value.
    std::optional<int32_t> view;
    BenchOptions::OverlayMode overlay = BenchOptions::OverlayMode::Off;
    uint32_t width = BenchOptions::DEFAULT_WIDTH;
    uint32_t height = BenchOptions::DEFAULT_HEIGHT;
    std::string screenshot;
    std::string json;
    std::string scene = BenchOptions::DEFAULT_SCENE;
    bool help = false;
};

// The name becomes the last part of the GoogleTest name, so it must be unique within its table and
// consist of letters, digits or underscores.
struct GoodCase {
    const char* name;
    std::vector<std::string> arguments;
    Expected expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// GoodCase. Without it a failure would print the parameter as raw bytes.
void PrintTo(const GoodCase& testCase, std::ostream* out) { *out << testCase.name; }

// Starts from the defaults and lets the callable alter them, so a row spells out only what its
// arguments change. All other fields are still compared, which catches an option that disturbs a
// neighbour.
Expected with(auto change) {
    Expected expected;
    change(expected);
    return expected;
}

// Limits are tested on the accepted side here and just beyond in BAD_CASES: 100000 frames against
// 100001, view 3 against 4, width 16384 against 16385. When a limit moves, both tables and the
// message texts have to move with it.
const GoodCase GOOD_CASES[] = {
    {"Defaults", {}, Expected{}},
    {"FramesAndWarmup", {"--frames", "5", "--warmup", "0"}, with([](Expected& e) { e.frames = 5, e.warmup = 0; })},
    {"ValueAfterEquals", {"--frames=7", "--warmup=2"}, with([](Expected& e) { e.frames = 7, e.warmup = 2; })},
    {"MostFrames", {"--frames", "100000"}, with([](Expected& e) { e.frames = 100000; })},
    {"FloorFrames", {"--floor-frames", "40"}, with([](Expected& e) { e.floorFrames = 40; })},
    {"IsolatePasses", {"--isolate-passes"}, with([](Expected& e) { e.isolatePasses = true; })},
    // A flag takes no value, so what follows it is the next option.
    {"IsolatePassesBeforeOption", {"--isolate-passes", "--frames", "2"}, with([](Expected& e) {
         // If the flag swallowed its neighbour, "--frames" would be lost and the "2" left as a
         // stray argument.
         e.isolatePasses = true, e.frames = 2;
     })},
    {"SsaoOff", {"--ssao", "off"}, with([](Expected& e) { e.ssao = false; })},
    {"SsaoOn", {"--ssao=on"}, with([](Expected& e) { e.ssao = true; })},
    {"OverlayOff", {"--overlay", "off"}, with([](Expected& e) { e.overlay = BenchOptions::OverlayMode::Off; })},
    {"OverlayHidden", {"--overlay=hidden"}, with([](Expected& e) { e.overlay = BenchOptions::OverlayMode::Hidden; })},
    {"OverlayShown", {"--overlay", "shown"}, with([](Expected& e) { e.overlay = BenchOptions::OverlayMode::Shown; })},
    {"FirstView", {"--view", "0"}, with([](Expected& e) { e.view = 0; })},
    {"LastView", {"--view", "3"}, with([](Expected& e) { e.view = 3; })},
    {"Size", {"--size", "320x180"}, with([](Expected& e) { e.width = 320, e.height = 180; })},
    {"SizeCapitalX", {"--size=1X1"}, with([](Expected& e) { e.width = 1, e.height = 1; })},
    {"LargestSize", {"--size", "16384x16384"}, with([](Expected& e) { e.width = 16384, e.height = 16384; })},
    {"ScreenshotAnyCase", {"--screenshot", "out/shot.PNG"}, with([](Expected& e) { e.screenshot = "out/shot.PNG"; })},
    {"Json", {"--json", "figures.json"}, with([](Expected& e) { e.json = "figures.json"; })},
    // Taken as written: it is read, like the models it names, from the working directory.
    {"SceneRelative", {"--scene", "build/scenes/grid.xml"}, with([](Expected& e) {
         e.scene = "build/scenes/grid.xml";
     })},
    {"SceneAbsoluteAfterEquals", {"--scene=/tmp/my scene.xml"}, with([](Expected& e) {
         // The space is part of one argument, since the vector holds words that are already split;
         // the path has to come back whole.
         e.scene = "/tmp/my scene.xml";
     })},
    {"Everything",
     {"--json", "f.json", "--screenshot", "s.png", "--size", "640x360", "--view", "2", "--ssao", "off", "--warmup", "1",
      "--frames", "9", "--scene", "s.xml"},
     with([](Expected& e) {
         // The arguments come in another order than the fields, so the row also shows that order
         // does not matter. Overlay, floorFrames and isolatePasses are not among them and must
         // stay at their defaults.
         e.frames = 9, e.warmup = 1, e.ssao = false, e.view = 2, e.width = 640, e.height = 360;
         e.screenshot = "s.png", e.json = "f.json", e.scene = "s.xml";
     })},
    {"Help", {"--help"}, with([](Expected& e) { e.help = true; })},
    {"ShortHelp", {"-h"}, with([](Expected& e) { e.help = true; })},
    // Help is answered at once, whatever follows it.
    {"HelpBeforeNonsense", {"--help", "--frames", "nonsense"}, with([](Expected& e) { e.help = true; })},
};

class BenchOptionsGoodTest : public ::testing::TestWithParam<GoodCase> {};

// Runs once per row and uses EXPECT rather than ASSERT, so one run lists every field that differs.
// An exception from parse fails the row as well. For the help rows the remaining fields must equal
// the defaults, so "--help --frames nonsense" may neither throw nor change the frame count.
TEST_P(BenchOptionsGoodTest, ParsesInto) {
    const GoodCase& testCase = GetParam();
    const BenchOptions options = BenchOptions::parse(testCase.arguments);
    const Expected& expected = testCase.expected;
    EXPECT_EQ(options.helpRequested(), expected.help);
    EXPECT_EQ(options.frames(), expected.frames);
    EXPECT_EQ(options.warmup(), expected.warmup);
    EXPECT_EQ(options.floorFrames(), expected.floorFrames);
    EXPECT_EQ(options.isolatePasses(), expected.isolatePasses);
    // Comparing optionals also compares presence: an empty one equals only another empty one, so a
    // false reported for a missing --ssao would fail.
    EXPECT_EQ(options.ssao(), expected.ssao);
    EXPECT_EQ(options.view(), expected.view);
    EXPECT_EQ(options.overlay(), expected.overlay);
    EXPECT_EQ(options.width(), expected.width);
    EXPECT_EQ(options.height(), expected.height);
    EXPECT_EQ(options.screenshotPath(), expected.screenshot);
    EXPECT_EQ(options.jsonPath(), expected.json);
    EXPECT_EQ(options.scenePath(), expected.scene);
}

// The generator turns each row's name into the test name, giving
// Arguments/BenchOptionsGoodTest.ParsesInto/Defaults for the first; without it the rows would be
// numbered and would shift whenever one is inserted.
INSTANTIATE_TEST_SUITE_P(Arguments, BenchOptionsGoodTest, ::testing::ValuesIn(GOOD_CASES),
                         [](const auto& param) { return std::string{param.param.name}; });

// The message is the complete expected text, not a fragment, so rewording an error in the parser
// means updating its rows here.
struct BadCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
};

void PrintTo(const BadCase& testCase, std::ostream* out) { *out << testCase.name; }

// The ending "got '...'" appears when a value was supplied, even an empty one: "--frames=" ends in
// "got ''", while a bare "--frames" has no such ending. A following word that starts with two
// dashes counts as the next option, not as a value, so "--frames --warmup 2" reports a missing
// number; "-3" has a single dash and is quoted as a bad value. Numbers too long for any integer
// type give the same message as 100001.
const BadCase BAD_CASES[] = {
    {"FramesMissing", {"--frames"}, "--frames needs a whole number from 1 to 100000"},
    {"FramesFollowedByOption", {"--frames", "--warmup", "2"}, "--frames needs a whole number from 1 to 100000"},
    {"FramesWord", {"--frames", "abc"}, "--frames needs a whole number from 1 to 100000, got 'abc'"},
    {"FramesZero", {"--frames", "0"}, "--frames needs a whole number from 1 to 100000, got '0'"},
    {"FramesNegative", {"--frames", "-3"}, "--frames needs a whole number from 1 to 100000, got '-3'"},
    {"FramesFraction", {"--frames=1.5"}, "--frames needs a whole number from 1 to 100000, got '1.5'"},
    {"FramesPlus", {"--frames", "+4"}, "--frames needs a whole number from 1 to 100000, got '+4'"},
    {"FramesSpace", {"--frames", " 5"}, "--frames needs a whole number from 1 to 100000, got ' 5'"},
    {"FramesTrailing", {"--frames", "5x"}, "--frames needs a whole number from 1 to 100000, got '5x'"},
    {"FramesTooMany", {"--frames", "100001"}, "--frames needs a whole number from 1 to 100000, got '100001'"},
    {"FramesOverflow",
     {"--frames", "99999999999999999999999"},
     "--frames needs a whole number from 1 to 100000, got '99999999999999999999999'"},
    {"FramesEmpty", {"--frames="}, "--frames needs a whole number from 1 to 100000, got ''"},
    {"WarmupNegative", {"--warmup", "-1"}, "--warmup needs a whole number from 0 to 100000, got '-1'"},
    {"FloorFramesZero", {"--floor-frames", "0"}, "--floor-frames needs a whole number from 1 to 100000, got '0'"},
    {"IsolatePassesWithValue", {"--isolate-passes=yes"}, "--isolate-passes takes no value"},
    {"IsolatePassesTwice", {"--isolate-passes", "--isolate-passes"}, "--isolate-passes is given twice"},
    {"IsolatePassesStrayValue", {"--isolate-passes", "on"}, "unexpected argument 'on' (see --help)"},
    {"SsaoYes", {"--ssao", "yes"}, "--ssao needs on or off, got 'yes'"},
    {"SsaoCapitals", {"--ssao", "ON"}, "--ssao needs on or off, got 'ON'"},
    {"SsaoMissing", {"--ssao"}, "--ssao needs on or off"},
    {"OverlayOn", {"--overlay", "on"}, "--overlay needs off, hidden or shown, got 'on'"},
    {"OverlayMissing", {"--overlay"}, "--overlay needs off, hidden or shown"},
    {"ViewTooHigh", {"--view", "4"}, "--view needs 0, 1, 2 or 3 (normal, SSAO only, normals, depth), got '4'"},
    {"ViewName", {"--view", "depth"}, "--view needs 0, 1, 2 or 3 (normal, SSAO only, normals, depth), got 'depth'"},
    {"SizeOneNumber", {"--size", "320"}, "--size needs WIDTHxHEIGHT, each a whole number from 1 to 16384, got '320'"},
    {"SizeNoHeight", {"--size", "320x"}, "--size needs WIDTHxHEIGHT, each a whole number from 1 to 16384, got '320x'"},
    {"SizeNoWidth", {"--size", "x180"}, "--size needs WIDTHxHEIGHT, each a whole number from 1 to 16384, got 'x180'"},
    {"SizeZero", {"--size", "0x180"}, "--size needs WIDTHxHEIGHT, each a whole number from 1 to 16384, got '0x180'"},
    {"SizeThree", {"--size", "3x4x5"}, "--size needs WIDTHxHEIGHT, each a whole number from 1 to 16384, got '3x4x5'"},
    {"SizeTooWide",
     {"--size", "16385x100"},
     "--size needs WIDTHxHEIGHT, each a whole number from 1 to 16384, got '16385x100'"},
    {"SizeComma",
     {"--size", "320,180"},
     "--size needs WIDTHxHEIGHT, each a whole number from 1 to 16384, got '320,180'"},
    {"ScreenshotJpeg", {"--screenshot", "shot.jpg"}, "--screenshot needs a file name ending in .png, got 'shot.jpg'"},
    {"ScreenshotOnlySuffix", {"--screenshot", ".png"}, "--screenshot needs a file name ending in .png, got '.png'"},
    {"ScreenshotMissing", {"--screenshot"}, "--screenshot needs a file name ending in .png"},
    {"JsonEmpty", {"--json="}, "--json needs a file name, got ''"},
    {"JsonMissing", {"--json"}, "--json needs a file name"},
    {"SceneEmpty", {"--scene="}, "--scene needs a file name, got ''"},
    {"SceneMissing", {"--scene"}, "--scene needs a file name"},
    {"SceneFollowedByOption", {"--scene", "--frames", "2"}, "--scene needs a file name"},
    {"SceneTwice", {"--scene", "a.xml", "--scene", "b.xml"}, "--scene is given twice"},
    {"UnknownOption", {"--fps", "3"}, "unknown option '--fps' (see --help)"},
    {"UnknownOptionWithValue", {"--fps=3"}, "unknown option '--fps' (see --help)"},
    {"Positional", {"frames"}, "unexpected argument 'frames' (see --help)"},
    {"SingleDash", {"-f", "3"}, "unexpected argument '-f' (see --help)"},
    {"StrayValue", {"--frames", "3", "4"}, "unexpected argument '4' (see --help)"},
    {"Twice", {"--frames", "3", "--frames=4"}, "--frames is given twice"},
    {"HelpWithValue", {"--help=yes"}, "--help takes no value"},
    // The first fault is the one reported.
    {"FirstFaultWins",
     {"--view", "9", "--ssao", "maybe"},
     "--view needs 0, 1, 2 or 3 (normal, SSAO only, normals, depth), got '9'"},
};

class BenchOptionsBadTest : public ::testing::TestWithParam<BadCase> {};

// Passes only if parse throws std::invalid_argument with exactly the row's text. Another exception
// type is not caught here, and GoogleTest then reports it as a failure.
TEST_P(BenchOptionsBadTest, IsRejectedWithOneClearLine) {
    const BadCase& testCase = GetParam();
    try {
        BenchOptions::parse(testCase.arguments);
        // Reached only when parse returned normally. FAIL records the failure and returns from the
        // test; it throws nothing that the handler below could catch by default.
        FAIL() << "accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string{error.what()}, testCase.message);
    }
}

// The prefix Arguments can be used again because the fixture class differs, which keeps the full
// test names distinct.
INSTANTIATE_TEST_SUITE_P(Arguments, BenchOptionsBadTest, ::testing::ValuesIn(BAD_CASES),
                         [](const auto& param) { return std::string{param.param.name}; });

}  // namespace
}  // namespace glk
