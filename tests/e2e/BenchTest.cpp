/*
 * Runs the benchmark binary from outside and checks what its user gets: exit status, both output
 * streams, the JSON figures and the screenshot. Each test starts the program through runBench,
 * which blocks until the run is over and hands back the exit data with a transcript for failure
 * messages. Tests that read result files first assert a timely exit with status 0, since a failed
 * run may have left nothing to read. The expect helpers hold the checks on those results, and the
 * constants for the short runs feed both the arguments and the expected values.
 */
#include <stb_image.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "E2eHarness.h"
#include "FixtureFiles.h"

namespace glk::test {
namespace {

using nlohmann::json;

// What is kept of a run once its harness has gone out of scope; the transcript serves only to
// explain failed checks.
struct BenchRun {
    ProgramExit exit;
    std::string transcript;
};

// Runs the benchmark to its end. The directory is the repository root unless given.
BenchRun runBench(std::vector<std::string> arguments, const std::string& directory = GLK_SOURCE_DIR) {
    E2eHarness::Options options;
    options.binary = GLK_BENCH_BINARY;
    options.arguments = std::move(arguments);
    options.workingDirectory = directory;
    E2eHarness bench{options};
    // The transcript is fetched in a second step, after waitForExit has returned, so that it
    // covers the run up to its end.
    BenchRun run{bench.waitForExit(), ""};
    run.transcript = bench.transcript();
    return run;
}

// A file that cannot be opened yields an empty string rather than an error. For the JSON figures
// that still fails the test, because json::parse throws on empty input.
std::string readFile(const std::string& path) {
    std::ifstream file{path};
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Pixels row by row, three bytes each, without padding: the pixel at (x, y) starts at byte (y *
// width + x) * 3.
struct DecodedPng {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

std::optional<DecodedPng> decodePng(const std::string& path) {
    DecodedPng image;
    int channels = 0;
    // The last argument asks stb for three channels whatever the file holds, so callers can step
    // through the data by 3; the file's own channel count lands in channels and is not used.
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels{stbi_load(path.c_str(), &image.width, &image.height, &channels, 3),
                                                     stbi_image_free};
    if (!pixels) {
        return std::nullopt;
    }
    // The decoder's buffer is freed when this function returns, so the bytes are copied. The cast
    // comes first to make the whole product size_t; a 320x180 image gives 172800 bytes.
    image.rgb.assign(pixels.get(), pixels.get() + size_t(image.width) * image.height * 3);
    return image;
}

// A failed ASSERT leaves only this helper, not the test that called it, so callers should not rely
// on the image being good afterwards.
void expectSceneScreenshot(const std::string& path, int width, int height) {
    const std::optional<DecodedPng> image = decodePng(path);
    ASSERT_TRUE(image) << "cannot decode " << path;
    EXPECT_EQ(image->width, width);
    EXPECT_EQ(image->height, height);
    // The presentation clear is 0.1 grey (89 or 90 once encoded as sRGB); the scene covers much of it.
    size_t scenePixels = 0;
    // A pixel counts as background only if its three channels are equal and 89 or 90: linear 0.1
    // encodes to about 0.349, and 0.349 * 255 is about 89. At 320x180, more than 14400 of the
    // 57600 pixels must be something else.
    for (size_t i = 0; i < image->rgb.size(); i += 3) {
        const bool clearGrey = image->rgb[i] >= 89 && image->rgb[i] <= 90 && image->rgb[i] == image->rgb[i + 1] &&
                               image->rgb[i] == image->rgb[i + 2];
        scenePixels += clearGrey ? 0 : 1;
    }
    EXPECT_GT(scenePixels, size_t(width) * height / 4) << path;
}

// ---------------------------------------------------------------- refusals

struct RefusalCase {
    // Becomes the last part of the GoogleTest name, so it must be unique in the table and hold
    // only letters, digits and underscores.
    const char* name;
    std::vector<std::string> arguments;
    const char* message;              // "{scene}" stands for the path of the scene written from sceneText
    bool elsewhere = false;           // started from a folder without the scene
    const char* sceneText = nullptr;  // given: written to a file that --scene names
};

// GoogleTest finds this overload through the parameter's namespace and prints the case name
// instead of the raw bytes of the struct.
void PrintTo(const RefusalCase& testCase, std::ostream* out) { *out << testCase.name; }

// Messages are compared in full, so a change of wording in the program has to be repeated here.
// Cases with a sceneText leave --scene out of their arguments, because the test adds it once the
// path of the written file is known.
const RefusalCase REFUSAL_CASES[] = {
    {"NotANumber", {"--frames", "abc"}, "--frames needs a whole number from 1 to 100000, got 'abc'"},
    {"SizeWithoutHeight",
     {"--size", "320"},
     "--size needs WIDTHxHEIGHT, each a whole number from 1 to 16384, got '320'"},
    {"UnknownOption", {"--bogus"}, "unknown option '--bogus' (see --help)"},
    {"ScreenshotFolderMissing",
     {"--screenshot", "/nonexistent-glk-folder/shot.png"},
     "cannot write the screenshot to '/nonexistent-glk-folder/shot.png': folder '/nonexistent-glk-folder' does not "
     "exist"},
    {"JsonFolderMissing",
     {"--json", "/nonexistent-glk-folder/figures.json"},
     "cannot write the figures to '/nonexistent-glk-folder/figures.json': folder '/nonexistent-glk-folder' does not "
     "exist"},
    {"NoScene",
     {"--frames", "1"},
     "scene file not found: resources/scenes/scene0.xml (start glimmerkiln-bench from the repository root)",
     true},
    {"GivenSceneMissing",
     {"--scene", "resources/scenes/none.xml"},
     "scene file not found: resources/scenes/none.xml (start glimmerkiln-bench from the repository root)"},
    {"GivenSceneIsAFolder", {"--scene", "resources/scenes"}, "the scene resources/scenes is not a regular file"},
    {"GivenSceneIsADevice", {"--scene", "/dev/null"}, "the scene /dev/null is not a regular file"},
    {"GivenSceneEmpty", {}, "the scene {scene} has nothing to render", false, "<Scene/>"},
    {"GivenSceneWithoutModels",
     {},
     "the scene {scene} has nothing to render",
     false,
     "<Scene><Light type=\"Point\"/><GameObject><Transform/></GameObject></Scene>"},
    {"GivenSceneWithoutSceneElement", {}, "the scene {scene} has nothing to render", false, "<World/>"},
    {"GivenSceneNotXml", {}, "cannot read the scene file {scene} as XML", false, "<Scene><GameObject model=\"a\">"},
};

class BenchRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Refused before any window or device exists: one line on standard error, nothing else.
TEST_P(BenchRefusalTest, EndsWithStatusOneAndOneLine) {
    const RefusalCase& testCase = GetParam();
    // Serves two purposes: the working directory for cases that must not find the default scene,
    // and the place where sceneText is written.
    const TempDir elsewhere;
    std::vector<std::string> arguments = testCase.arguments;
    std::string message = testCase.message;
    if (testCase.sceneText != nullptr) {
        const std::string scene = elsewhere.file("scene.xml");
        writeTextFile(scene, testCase.sceneText);
        arguments.insert(arguments.end(), {"--scene", scene});
        // 7 is the length of "{scene}". Each case with a sceneText must have the placeholder in
        // its message: without it find returns npos and replace throws std::out_of_range.
        message.replace(message.find("{scene}"), 7, scene);
    }
    const BenchRun run =
        runBench(arguments, testCase.elsewhere ? elsewhere.path().string() : std::string{GLK_SOURCE_DIR});
    ASSERT_TRUE(run.exit.exitedInTime) << run.transcript;
    // Separates a deliberate refusal from a crash, which would end the process by a signal.
    EXPECT_FALSE(run.exit.signaled);
    EXPECT_EQ(run.exit.status, 1);
    EXPECT_EQ(run.exit.err, message + "\n");
    EXPECT_EQ(run.exit.out, "");
}

// The outer param is GoogleTest's parameter info; its own param member is the RefusalCase.
INSTANTIATE_TEST_SUITE_P(Arguments, BenchRefusalTest, ::testing::ValuesIn(REFUSAL_CASES),
                         [](const auto& param) { return std::string{param.param.name}; });

TEST(BenchHelpTest, PrintsUsageAndSucceeds) {
    const BenchRun run = runBench({"--help"});
    ASSERT_TRUE(run.exit.exitedInTime) << run.transcript;
    EXPECT_EQ(run.exit.status, 0);
    EXPECT_TRUE(run.exit.out.starts_with("usage: glimmerkiln-bench [--frames N]")) << run.exit.out;
    for (const char* option : {"--frames", "--warmup", "--floor-frames", "--ssao", "--view", "--size", "--scene",
                               "--isolate-passes", "--screenshot", "--json"}) {
        // The line break, the two-space indent and the trailing space pin the option to the start
        // of its own help line. A mention in the usage line, or a longer option beginning with the
        // same letters, does not count.
        EXPECT_NE(run.exit.out.find(std::string{"\n  "} + option + " "), std::string::npos) << option;
    }
    EXPECT_EQ(run.exit.err, "");
}

// ---------------------------------------------------------------- a scene of the user's

// Model paths are read from the working directory, as the program reads them, wherever the
// scene file lies: this scene is in a folder of its own, its models only under the repository.
TEST(BenchSceneTest, MeasuresAGivenSceneWithModelsFromTheWorkingDirectory) {
    const TempDir folder;
    const std::string scene = folder.file("two.xml");
    writeTextFile(scene,
                  "<Scene>\n"
                  "  <GameObject model=\"resources/models/floor.obj\"/>\n"
                  "  <GameObject model=\"resources/models/crates.obj\">\n"
                  "    <Transform><Translation x=\"-1\" y=\"0\" z=\"1\"/></Transform>\n"
                  "  </GameObject>\n"
                  "</Scene>\n");
    const std::string screenshot = folder.file("two.png");
    const BenchRun run = runBench({"--scene", scene, "--frames", "1", "--warmup", "1", "--floor-frames", "1", "--size",
                                   "320x180", "--json", folder.file("figures.json"), "--screenshot", screenshot});
    ASSERT_TRUE(run.exit.exitedInTime) << run.transcript;
    ASSERT_EQ(run.exit.status, 0) << run.transcript;
    EXPECT_EQ(run.exit.err, "");
    const std::vector<std::string> lines = run.exit.outLines();
    // Whole lines are compared, but not their order or what else is printed between them. The last
    // one also ties the printed object count to the two GameObject elements above.
    for (const std::string& expected : std::vector<std::string>{"Loaded object: resources/models/floor.obj",
                                                                "Loaded object: resources/models/crates.obj",
                                                                "  scene             " + scene + ", 2 objects"}) {
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end()) << expected << "\n" << run.transcript;
    }
    const json figures = json::parse(readFile(folder.file("figures.json")));
    EXPECT_EQ(figures.at("scene").at("path").get<std::string>(), scene);
    EXPECT_EQ(figures.at("scene").at("objects").get<double>(), 2);
    expectSceneScreenshot(screenshot, 320, 180);
}

// The loader reports each model it could not load; with none left there is nothing to measure.
TEST(BenchSceneTest, RefusesASceneWhoseModelsAllFailAfterTheLoaderSaysWhy) {
    const TempDir folder;
    const std::string scene = folder.file("broken.xml");
    writeTextFile(scene, "<Scene><GameObject model=\"resources/models/none.obj\"/></Scene>\n");
    const BenchRun run = runBench({"--scene", scene, "--frames", "1", "--size", "160x90"});
    ASSERT_TRUE(run.exit.exitedInTime) << run.transcript;
    EXPECT_EQ(run.exit.status, 1) << run.transcript;
    // Only the start and the end of the error text are fixed, which leaves the reason after
    // "Error: " free to change. The count of two line breaks below then ensures that the reason
    // stays on one line and that nothing else is reported.
    EXPECT_TRUE(run.exit.err.starts_with("Failed to load model: resources/models/none.obj Error: ")) << run.exit.err;
    EXPECT_TRUE(run.exit.err.ends_with("\nthe scene " + scene + " has nothing to render\n")) << run.exit.err;
    EXPECT_EQ(std::count(run.exit.err.begin(), run.exit.err.end(), '\n'), 2) << run.exit.err;
}

// ---------------------------------------------------------------- short runs

constexpr int WIDTH = 320;
constexpr int HEIGHT = 180;
constexpr int FRAMES = 4;
constexpr int WARMUP = 1;
// Must stay even, since the progress check expects two halves of FLOOR_FRAMES / 2 each. With one
// warm-up frame per half, each counts up to 12 / 2 + 1 = 7.
constexpr int FLOOR_FRAMES = 12;

struct ShortRunCase {
    const char* name;
    bool ssao;
    bool isolatePasses = false;
};

void PrintTo(const ShortRunCase& testCase, std::ostream* out) { *out << testCase.name; }

// Half the floor frames come before the scene's frames and half after them, each half with its
// own warm-up.
void expectProgressAndReport(const BenchRun& run) {
    const std::vector<std::string> lines = run.exit.outLines();
    const std::string total = std::to_string(FRAMES + WARMUP);
    const std::string floorTotal = std::to_string(FLOOR_FRAMES / 2 + WARMUP);
    const std::string floorDone = "floor frames: " + floorTotal + "/" + floorTotal;
    // The search resumes from the last match, so the lines must appear in this order, with others
    // allowed between them. It resumes on the matched line itself, not after it, so two equal
    // neighbours in the list would both be met by one line; the list has none.
    auto at = lines.begin();
    for (const std::string& expected : {"floor frames: 1/" + floorTotal + " (warm-up)", floorDone,
                                        "scene frames: " + total + "/" + total, "floor frames: 1/" + floorTotal + " (warm-up)",
                                        floorDone, std::string{"Glimmerkiln benchmark"}}) {
        at = std::find(at, lines.end(), expected);
        ASSERT_NE(at, lines.end()) << expected << "\n" << run.transcript;
    }
}

// Checks that the figures repeat the settings the run was started with. A missing key makes at()
// throw, which fails the test instead of passing unnoticed.
void expectSetup(const json& figures, bool ssao, bool isolatePasses) {
    EXPECT_FALSE(figures.at("device").get<std::string>().empty());
    EXPECT_FALSE(figures.at("driverVersion").get<std::string>().empty());
    EXPECT_EQ(figures.at("size").at("width").get<double>(), WIDTH);
    EXPECT_EQ(figures.at("size").at("height").get<double>(), HEIGHT);
    const json& settings = figures.at("settings");
    EXPECT_EQ(settings.at("frames").get<double>(), FRAMES);
    EXPECT_EQ(settings.at("warmup").get<double>(), WARMUP);
    EXPECT_EQ(settings.at("floorFrames").get<double>(), FLOOR_FRAMES);
    EXPECT_EQ(settings.at("isolatePasses").get<bool>(), isolatePasses);
    EXPECT_EQ(settings.at("ssao").get<bool>(), ssao);
    EXPECT_EQ(settings.at("view").get<double>(), 0);
    // No argument sets the time step, so this pins the program's own value; the tolerance leaves
    // room for a step held in single precision.
    EXPECT_NEAR(settings.at("timeStepSeconds").get<double>(), 1.0 / 30.0, 1e-6);
}

// Tests order rather than size, because real times depend on the machine: the minimum must be
// above zero and the median must lie between the extremes, with equality allowed.
void expectOrderedTimes(const json& summary, const char* what) {
    const double median = summary.at("medianMs").get<double>();
    EXPECT_GT(summary.at("minMs").get<double>(), 0.0) << what;
    EXPECT_LE(summary.at("minMs").get<double>(), median) << what;
    EXPECT_LE(median, summary.at("maxMs").get<double>()) << what;
}

void expectFrameFloorAndRecording(const json& figures) {
    const json& frame = figures.at("frame");
    const json& floor = figures.at("floor");
    expectOrderedTimes(frame, "frame");
    expectOrderedTimes(floor, "floor");
    expectOrderedTimes(figures.at("recording"), "recording");
    EXPECT_GT(floor.at("clearPassMs").get<double>(), 0.0);
    // fps comes from the mean frame time, which lies between the extremes.
    EXPECT_GE(frame.at("fps").get<double>(), 1000.0 / frame.at("maxMs").get<double>() * (1 - 1e-9));
    // The slowest frame gives the lower bound and the fastest the upper: times from 2 to 5 ms
    // allow 200 to 500 fps. The factors of 1e-9 absorb rounding when all the frames took almost
    // the same time.
    EXPECT_LE(frame.at("fps").get<double>(), 1000.0 / frame.at("minMs").get<double>() * (1 + 1e-9));
    EXPECT_GT(floor.at("fps").get<double>(), 0.0);
    const double floorLow = floor.at("tenthPercentileMs").get<double>();
    EXPECT_GE(floorLow, floor.at("minMs").get<double>());
    EXPECT_LE(floorLow, floor.at("medianMs").get<double>());
    // The divisor is the floor's tenth percentile, not its median: a median frame of 6 ms over a
    // low floor of 2 ms gives 3.
    EXPECT_NEAR(figures.at("frameOverFloor").get<double>(), frame.at("medianMs").get<double>() / floorLow, 1e-9);
}

// Positive where the pass ran, null where it did not, and together no more than the slowest
// frame (medians of parts need not add up to less than the median whole).
void expectPassTimes(const json& passes, double frameMs, bool ssao) {
    // Geometry and ssao follow the switch, whereas blur is expected to run, and to take time, even
    // with SSAO off.
    const std::vector<std::pair<const char*, bool>> ran{
        {"geometry", ssao},        {"ssao", ssao},        {"blur", true}, {"forwardObjects", true},
        {"particleCompute", true}, {"particleDraw", true}};
    double sum = 0.0;
    for (const auto& [pass, expected] : ran) {
        // A pass that did not run must still have its key, with null as the value; leaving the key
        // out is a failure.
        ASSERT_TRUE(passes.contains(pass)) << pass;
        if (expected) {
            ASSERT_TRUE(passes.at(pass).is_number()) << pass;
            EXPECT_GT(passes.at(pass).get<double>(), 0.0) << pass;
            sum += passes.at(pass).get<double>();
        } else {
            EXPECT_TRUE(passes.at(pass).is_null()) << pass << " did not run";
        }
    }
    EXPECT_LE(sum, frameMs);
}

class BenchShortRunTest : public ::testing::TestWithParam<ShortRunCase> {};

TEST_P(BenchShortRunTest, GivesSaneFiguresAndAScreenshot) {
    const bool ssao = GetParam().ssao;
    const TempDir folder;
    // Written to the test output folder under the case name, so the parameterised cases do not
    // overwrite each other's images.
    const std::string screenshot = std::string{GLK_TEST_OUTPUT} + "/bench_" + GetParam().name + ".png";
    std::filesystem::create_directories(GLK_TEST_OUTPUT);
    // An image left by an earlier run would otherwise pass the check at the end even if this run
    // wrote none.
    std::filesystem::remove(screenshot);
    std::vector<std::string> arguments{"--frames",       std::to_string(FRAMES),
                                       "--warmup",       std::to_string(WARMUP),
                                       "--floor-frames", std::to_string(FLOOR_FRAMES),
                                       "--size",         std::to_string(WIDTH) + "x" + std::to_string(HEIGHT),
                                       "--ssao",         ssao ? "on" : "off",
                                       "--view",         "0",
                                       "--screenshot",   screenshot,
                                       "--json",         folder.file("figures.json")};
    if (GetParam().isolatePasses) {
        arguments.emplace_back("--isolate-passes");
    }
    const BenchRun run = runBench(arguments);
    ASSERT_TRUE(run.exit.exitedInTime) << run.transcript;
    ASSERT_EQ(run.exit.status, 0) << run.transcript;
    // Any validation message would be a line here.
    EXPECT_EQ(run.exit.err, "");
    expectProgressAndReport(run);

    const json figures = json::parse(readFile(folder.file("figures.json")));
    expectSetup(figures, ssao, GetParam().isolatePasses);
    expectFrameFloorAndRecording(figures);
    expectPassTimes(figures.at("passesMs"), figures.at("frame").at("maxMs").get<double>(), ssao);
    if (GetParam().isolatePasses) {
        // Isolated passes come from a further series of frames with its own progress line and its
        // own frame times. Their sum is therefore held against the slowest isolated frame, not
        // against the normal one.
        const json& isolated = figures.at("isolatedPassesMs");
        const std::string total = std::to_string(FRAMES + WARMUP);
        const std::vector<std::string> lines = run.exit.outLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), "isolated-pass frames: " + total + "/" + total), lines.end())
            << run.transcript;
        expectOrderedTimes(figures.at("isolatedFrame"), "isolated frame");
        expectPassTimes(isolated, figures.at("isolatedFrame").at("maxMs").get<double>(), ssao);
    } else {
        // Without the option both keys are still present and hold null.
        EXPECT_TRUE(figures.at("isolatedPassesMs").is_null());
        EXPECT_TRUE(figures.at("isolatedFrame").is_null());
    }
    // With isolated passes the screenshot comes from an isolated frame: the presentation pass,
    // closed and opened again around its passes, must still show the scene.
    expectSceneScreenshot(screenshot, WIDTH, HEIGHT);
}

// Covers the four combinations of SSAO and pass isolation; the names also end up in the screenshot
// file names.
INSTANTIATE_TEST_SUITE_P(Ssao, BenchShortRunTest,
                         ::testing::Values(ShortRunCase{"ssao_on", true}, ShortRunCase{"ssao_off", false},
                                           ShortRunCase{"ssao_on_isolated", true, true},
                                           ShortRunCase{"ssao_off_isolated", false, true}),
                         [](const auto& param) { return std::string{param.param.name}; });

// The fixed time step and particle seed make a run's images depend on its arguments only.
TEST(BenchRepeatTest, SameArgumentsPresentTheSameLastImage) {
    const TempDir folder;
    std::vector<DecodedPng> images;
    // Each run gets its own file, so the second image cannot be the first one read again.
    for (const char* name : {"first.png", "second.png"}) {
        const BenchRun run =
            runBench({"--frames", "2", "--warmup", "1", "--size", "160x90", "--screenshot", folder.file(name)});
        ASSERT_TRUE(run.exit.exitedInTime) << run.transcript;
        ASSERT_EQ(run.exit.status, 0) << run.transcript;
        const std::optional<DecodedPng> image = decodePng(folder.file(name));
        ASSERT_TRUE(image) << name;
        images.push_back(*image);
    }
    EXPECT_EQ(images[0].width, 160);
    // Decoded pixels are compared, not file bytes, so only the picture itself matters. The vectors
    // are compared inside EXPECT_TRUE so that a mismatch prints the sentence and not lists of
    // bytes.
    EXPECT_TRUE(images[0].rgb == images[1].rgb) << "two runs with the same arguments ended on different images";
}

}  // namespace
}  // namespace glk::test
