#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "E2eChecks.h"
#include "E2eHarness.h"
#include "FixtureFiles.h"
#include "PixelStats.h"
#include "RunDirectory.h"
#include "scene/GlkCamera.h"

namespace glk::test {
namespace {

// The camera stays at the origin looking along +z (manual mode), SSAO is off and the one
// light has no intensity, so a surface shows its texture under the ambient term alone.
std::string sceneOf(const std::string& gameObjects) {
    return R"(<Scene>
  <Settings><AutoCamera enabled="false"/><SSAO enabled="false"/><DebugMode value="0"/></Settings>
  <Camera><Transform><Translation x="0" y="0" z="0"/><Rotation x="0" y="0" z="0"/></Transform></Camera>
  <Light type="Point"><Position x="0" y="-3" z="0"/><Color r="1" g="1" b="1" intensity="0"/></Light>
)" + gameObjects + "</Scene>\n";
}

std::string gameObject(const std::string& model) { return "  <GameObject model=\"" + model + "\"/>\n"; }

// 8 x 8 texels in four solid quadrants, so that sampling the middle of a quadrant reads its
// colour unfiltered: red top left, green top right, blue bottom left, yellow bottom right.
enum Quadrant { TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT };
const uint8_t QUADRANT_COLOURS[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
const char* const QUADRANT_NAMES[4] = {"red", "green", "blue", "yellow"};

void writeQuadrantImage(const std::filesystem::path& path) {
    std::vector<uint8_t> samples;
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            const uint8_t* colour = QUADRANT_COLOURS[(y < 4 ? 0 : 2) + (x < 4 ? 0 : 1)];
            samples.insert(samples.end(), colour, colour + 3);
        }
    }
    writePng8(path, 8, 8, 3, samples);
}

// A wall 3 wide and 2 high, 4 units ahead. Scenes put up at -y (the screen's up); the import
// mirrors z, so the file says -4 for a wall at +4. The image's top (v = 1) is the wall's top.
const char* WALL_OBJ = R"(mtllib wall.mtl
usemtl wall
v -1.5 -1 -4
v 1.5 -1 -4
v 1.5 1 -4
v -1.5 1 -4
vt 0 1
vt 1 1
vt 1 0
vt 0 0
vn 0 0 1
f 1/1/1 2/2/1 3/3/1
f 1/1/1 3/3/1 4/4/1
)";

// Where a world point lands in the window, seen from the scene's camera.
glm::vec2 windowPosition(glm::vec3 world, uint32_t width, uint32_t height) {
    GlkCamera camera;
    camera.setViewFromEuler(glm::vec3{0.0f}, glm::vec3{0.0f});
    camera.setPerspective(glm::radians(50.0f), static_cast<float>(width) / static_cast<float>(height), 0.1f, 100.0f);
    const glm::vec4 clip = camera.projection * camera.view * glm::vec4{world, 1.0f};
    return {(clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(width),
            (clip.y / clip.w * 0.5f + 0.5f) * static_cast<float>(height)};
}

// A quadrant colour under any positive light keeps its pattern of bright and dark channels.
bool showsColour(const uint8_t* rgb, const uint8_t* colour) {
    for (int c = 0; c < 3; ++c) {
        const bool on = colour[c] != 0;
        if (on ? rgb[c] < 60 : rgb[c] > 25) {
            return false;
        }
    }
    return true;
}

// The middle of each quadrant of the wall, in window pixels: on screen, left is -x and up is -y.
Rect quadrantProbe(Quadrant quadrant, uint32_t width, uint32_t height) {
    const float x = quadrant == TOP_LEFT || quadrant == BOTTOM_LEFT ? -0.75f : 0.75f;
    const float y = quadrant == TOP_LEFT || quadrant == TOP_RIGHT ? -0.5f : 0.5f;
    const glm::vec2 centre = windowPosition({x, y, 4.0f}, width, height);
    return {static_cast<uint32_t>(centre.x) - 10, static_cast<uint32_t>(centre.y) - 10, 21, 21};
}

// Share of a quadrant's probe that shows the quadrant's own colour.
double quadrantMatch(const PixelImage& image, Quadrant quadrant) {
    const Rect probe = quadrantProbe(quadrant, image.width, image.height);
    const size_t matching = countWhere(image, probe, [quadrant](const uint8_t* rgb) {
        return showsColour(rgb, QUADRANT_COLOURS[quadrant]);
    });
    return static_cast<double>(matching) / static_cast<double>(probe.width * probe.height);
}

bool wallShowsItsImage(const PixelImage& image) {
    for (Quadrant quadrant : {TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT}) {
        if (quadrantMatch(image, quadrant) < 0.95) {
            return false;
        }
    }
    return true;
}

class SceneAssetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the whole-program tests need an X display";
        directory.linkShaders();
        fixtures = std::filesystem::path{directory.path()} / "fixtures";
        std::filesystem::create_directories(fixtures);
        writeTextFile(fixtures / "wall.obj", WALL_OBJ);
        writeTextFile(fixtures / "wall.mtl", "newmtl wall\nmap_Kd wall.png\n");
        writeQuadrantImage(fixtures / "wall.png");
    }

    // Runs the scene until the wall shows its image and a few seconds more, then closes it.
    Capture runUntilTheWallShows(const std::string& name, const std::string& expectedErr) {
        E2eHarness program{directory.options()};
        EXPECT_TRUE(program.waitForLine("================"));
        EXPECT_TRUE(program.waitForWindow());
        Capture capture = captureUntil(program, name, wallShowsItsImage);
        if (capture.accepted) {
            std::this_thread::sleep_for(3s);
            capture = captureUntil(program, name + "-later", wallShowsItsImage, 30s);
        }
        closeAndExpectCleanExit(program, expectedErr);
        return capture;
    }

    static std::string describeQuadrants(const PixelImage& image) {
        std::string text;
        for (Quadrant quadrant : {TOP_LEFT, TOP_RIGHT, BOTTOM_LEFT, BOTTOM_RIGHT}) {
            const uint8_t* middle = image.at(quadrantProbe(quadrant, image.width, image.height).x + 10,
                                             quadrantProbe(quadrant, image.width, image.height).y + 10);
            text += std::string{QUADRANT_NAMES[quadrant]} + " quadrant shows " + std::to_string(middle[0]) + "," +
                    std::to_string(middle[1]) + "," + std::to_string(middle[2]) + "; ";
        }
        return text;
    }

    RunDirectory directory;
    std::filesystem::path fixtures;
};

// The image file's corners land on the wall's corners: not upside down, not mirrored.
TEST_F(SceneAssetsTest, ATexturedWallShowsItsImageUpright) {
    directory.writeScene(sceneOf(gameObject("fixtures/wall.obj")));
    const Capture capture = runUntilTheWallShows("assets-wall", "");
    EXPECT_TRUE(capture.accepted) << describeQuadrants(capture.image);
}

// A model whose first material loads its texture and whose second names a missing image fails
// after its first texture took an id. The wall after it must still be drawn from its own
// slot, and no draw may read a slot that nothing was written to.
TEST_F(SceneAssetsTest, AModelThatFailsPartWayLeavesLaterTexturesInTheirSlots) {
    writeTextFile(fixtures / "broken.obj", R"(mtllib broken.mtl
v 0 0 9
v 1 0 9
v 0 1 9
vt 0 0
vt 1 0
vt 0 1
usemtl loads
f 1/1 2/2 3/3
usemtl missing
f 3/3 2/2 1/1
)");
    writeTextFile(fixtures / "broken.mtl", "newmtl loads\nmap_Kd grey.png\nnewmtl missing\nmap_Kd nowhere.png\n");
    writePng8(fixtures / "grey.png", 1, 1, 3, {128, 128, 128});
    directory.writeScene(sceneOf(gameObject("fixtures/broken.obj") + gameObject("fixtures/wall.obj")));

    const Capture capture = runUntilTheWallShows(
        "assets-after-failed-model",
        "Failed to load model: fixtures/broken.obj Error: failed to load texture image!\n"
        "texture \"nowhere.png\" not loaded: tried \"fixtures/nowhere.png\": no such file\n");
    EXPECT_TRUE(capture.accepted) << describeQuadrants(capture.image);
}

}  // namespace
}  // namespace glk::test
