// The scene named on the command line: refusals before any window, the usage, a scene kept beside
// its model in another folder, and a scene path that would block whoever opens it.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "E2eChecks.h"
#include "E2eHarness.h"
#include "FixtureFiles.h"
#include "PixelStats.h"
#include "RunDirectory.h"
#include "app/CommandLine.h"

namespace glk::test {
namespace {

namespace fs = std::filesystem;

// A name that nothing in the repository root carries, so the model can only be found beside the scene.
constexpr const char* MODEL_NAME = "beside-its-scene-cube.obj";

// A cube of side 4 round the origin, which the camera path circles from about 8.5 units away.
std::string cubeObj() {
    std::string text;
    for (int corner = 0; corner < 8; ++corner) {
        text += "v " + std::to_string(corner & 1 ? 2 : -2) + " " + std::to_string(corner & 2 ? 2 : -2) + " " +
                std::to_string(corner & 4 ? 2 : -2) + "\n";
    }
    text += "vn 1 0 0\nvn -1 0 0\nvn 0 1 0\nvn 0 -1 0\nvn 0 0 1\nvn 0 0 -1\n";
    text +=
        "f 2//1 4//1 8//1 6//1\nf 1//2 5//2 7//2 3//2\nf 3//3 7//3 8//3 4//3\n"
        "f 1//4 2//4 6//4 5//4\nf 5//5 6//5 8//5 7//5\nf 1//6 3//6 4//6 2//6\n";
    return text;
}

// A scene file with its model in a folder of its own, away from any working directory used here.
struct SceneBesideItsModel {
    SceneBesideItsModel() {
        writeTextFile(folder.path() / MODEL_NAME, cubeObj());
        writeTextFile(scene(), std::string{"<Scene>\n"
                                           "  <Light type=\"Point\"><Position x=\"0\" y=\"-4\" z=\"-4\"/>"
                                           "<Color r=\"1\" g=\"1\" b=\"1\" intensity=\"2\"/></Light>\n"
                                           "  <GameObject model=\""} +
                                   MODEL_NAME + "\"/>\n</Scene>\n");
    }
    std::string scene() const { return folder.file("my scene.xml"); }

    TempDir folder;
};

// The untextured cube is lit grey; a window that has shown no frame yet is black.
bool isLitGrey(const uint8_t* rgb) { return isGrey(rgb) && !isClearColour(rgb) && lightness(rgb) >= 20; }

// An empty scene leaves at least 95% of the window in the clear colour (see the missing-scene
// test); the cube fills a good part of the view all along the camera path, and leaves some
// background, so the picture is a presented frame.
bool showsTheCube(const PixelImage& image) {
    return fractionWhere(image, isLitGrey) >= 0.08 && fractionWhere(image, isClearColour) >= 0.2;
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments;  // "{dir}" stands for a folder holding a scene, a fifo and a folder
    const char* message;
};

void PrintTo(const RefusalCase& testCase, std::ostream* out) { *out << testCase.name; }

const RefusalCase REFUSAL_CASES[] = {
    {"UnknownOption", {"--fullscreen"}, "unknown option '--fullscreen' (see --help)"},
    {"UnknownOptionBesideAScene", {"{dir}/scene.xml", "-x"}, "unknown option '-x' (see --help)"},
    {"TwoScenes", {"{dir}/scene.xml", "{dir}/scene.xml"},
     "more than one scene file: '{dir}/scene.xml' and '{dir}/scene.xml' (see --help)"},
    {"MissingScene", {"{dir}/nothing.xml"}, "scene file not found: {dir}/nothing.xml"},
    {"MissingDashScene", {"--", "-nothing.xml"}, "scene file not found: -nothing.xml"},
    {"Folder", {"{dir}/folder.xml"}, "scene file is not a regular file: {dir}/folder.xml (a folder)"},
    {"Fifo", {"{dir}/fifo.xml"}, "scene file is not a regular file: {dir}/fifo.xml (a fifo)"},
    {"Device", {"/dev/zero"}, "scene file is not a regular file: /dev/zero (a device)"},
};

std::string filledIn(std::string text, const std::string& dir) {
    for (size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at + dir.size())) {
        text.replace(at, 5, dir);
    }
    return text;
}

class SceneArgumentRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Refused before any window or device exists: one line on standard error, nothing on standard output.
TEST_P(SceneArgumentRefusalTest, EndsWithStatusOneAndOneLine) {
    const RefusalCase& testCase = GetParam();
    const TempDir dir;
    writeTextFile(dir.path() / "scene.xml", "<Scene/>");
    fs::create_directory(dir.path() / "folder.xml");
    ASSERT_EQ(mkfifo(dir.file("fifo.xml").c_str(), 0600), 0);
    E2eHarness::Options options;
    for (const std::string& argument : testCase.arguments) {
        options.arguments.push_back(filledIn(argument, dir.path().string()));
    }
    E2eHarness program{options};
    const ProgramExit exit = program.waitForExit(30s);
    ASSERT_TRUE(exit.exitedInTime) << program.transcript();
    EXPECT_FALSE(exit.signaled);
    EXPECT_EQ(exit.status, 1);
    EXPECT_EQ(exit.err, filledIn(testCase.message, dir.path().string()) + "\n");
    EXPECT_EQ(exit.out, "") << "nothing may be built before the refusal";
}

INSTANTIATE_TEST_SUITE_P(Arguments, SceneArgumentRefusalTest, ::testing::ValuesIn(REFUSAL_CASES),
                         [](const auto& param) { return std::string{param.param.name}; });

TEST(SceneArgumentTest, HelpPrintsTheUsageAndStartsNothing) {
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"-h"}, {"missing.xml", "--bogus", "--help"}}) {
        SCOPED_TRACE(arguments.front());
        E2eHarness::Options options;
        options.arguments = arguments;
        E2eHarness program{options};
        const ProgramExit exit = program.waitForExit(30s);
        ASSERT_TRUE(exit.exitedInTime) << program.transcript();
        EXPECT_EQ(exit.status, 0);
        EXPECT_EQ(exit.out, CommandLine::usage());
        EXPECT_EQ(exit.err, "");
    }
}

// Started from the repository root, as scripts/run starts it, with a scene that lies elsewhere
// beside its model: the model is found there, drawn, and named as the scene wrote it.
TEST(SceneArgumentTest, DrawsASceneKeptBesideItsModelInAnotherFolder) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the whole-program tests need an X display";
    ASSERT_FALSE(fs::exists(fs::path{GLK_SOURCE_DIR} / MODEL_NAME));
    const SceneBesideItsModel files;
    E2eHarness::Options options;
    options.arguments = {files.scene()};
    E2eHarness program{options};
    ASSERT_TRUE(program.waitForLine(std::string{"Loaded object: "} + MODEL_NAME)) << program.transcript();
    ASSERT_TRUE(program.waitForWindow());
    const Capture cube = captureUntil(program, "scene-beside-its-model", showsTheCube);
    EXPECT_TRUE(cube.accepted) << "the model is not drawn; last capture " << describe(cube.image);
    closeAndExpectCleanExit(program);
    EXPECT_EQ(program.stdoutText().find("Failed"), std::string::npos);
}

// The bench reads a scene's models the same way.
TEST(SceneArgumentTest, TheBenchDrawsASceneKeptBesideItsModel) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the whole-program tests need an X display";
    const SceneBesideItsModel files;
    E2eHarness::Options options;
    options.binary = GLK_BENCH_BINARY;
    const std::string shot = files.folder.file("bench.png");
    options.arguments = {"--scene", files.scene(), "--frames", "1",      "--warmup",     "0",
                         "--floor-frames", "1",    "--size",   "320x180", "--screenshot", shot};
    E2eHarness bench{options};
    const ProgramExit exit = bench.waitForExit();
    ASSERT_TRUE(exit.exitedInTime) << bench.transcript();
    EXPECT_EQ(exit.status, 0) << exit.err;
    EXPECT_EQ(exit.err, "");
    EXPECT_NE(exit.out.find(std::string{"\nLoaded object: "} + MODEL_NAME + "\n"), std::string::npos) << exit.out;
    const std::optional<PixelImage> image = loadRgbImage(shot);
    ASSERT_TRUE(image) << "no screenshot at " << shot;
    EXPECT_TRUE(showsTheCube(*image)) << describe(*image);
}

// A fifo where the delivered scene should be: opening it would wait for a writer for ever, so
// the program treats it as unreadable, says so in the loader's line and runs empty.
TEST(SceneArgumentTest, AFifoAtTheDeliveredScenePathDoesNotHang) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the whole-program tests need an X display";
    RunDirectory directory;
    directory.linkShaders();
    fs::create_directories(fs::path{directory.path()} / "resources/scenes");
    ASSERT_EQ(mkfifo((directory.path() + "/resources/scenes/scene0.xml").c_str(), 0600), 0);
    E2eHarness program{directory.options()};
    ASSERT_TRUE(program.waitForLine("================", 60s)) << program.transcript();
    ASSERT_TRUE(program.waitForWindow(30s));
    closeAndExpectCleanExit(program, "Failed to load scene file: resources/scenes/scene0.xml\n");
}

}  // namespace
}  // namespace glk::test
