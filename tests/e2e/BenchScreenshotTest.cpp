#include <stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "E2eHarness.h"
#include "FixtureFiles.h"
#include "RunDirectory.h"

namespace glk::test {
namespace {

// A closed box, 6 units a side, around the start of the camera path, lined inside with one
// orange texture: whatever the camera faces in the first frames of the path, it sees orange.
std::string orangeBoxObj() {
    const float centre[3] = {-6.0f, -1.0f, -6.0f};
    std::string obj = "mtllib box.mtl\nusemtl orange\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n";
    for (int corner = 0; corner < 8; ++corner) {
        const float x = centre[0] + ((corner & 1) != 0 ? 3.0f : -3.0f);
        const float y = centre[1] + ((corner & 2) != 0 ? 3.0f : -3.0f);
        const float z = centre[2] + ((corner & 4) != 0 ? 3.0f : -3.0f);
        // The import mirrors z.
        obj += "v " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(-z) + "\n";
    }
    const int quads[6][4] = {{1, 2, 4, 3}, {5, 6, 8, 7}, {2, 6, 8, 4}, {1, 5, 7, 3}, {3, 4, 8, 7}, {1, 2, 6, 5}};
    for (const auto& q : quads) {
        obj += "f " + std::to_string(q[0]) + "/1 " + std::to_string(q[1]) + "/2 " + std::to_string(q[2]) + "/3\n";
        obj += "f " + std::to_string(q[0]) + "/1 " + std::to_string(q[2]) + "/3 " + std::to_string(q[3]) + "/4\n";
    }
    return obj;
}

// The swap chain stores blue first; its capture must hand red, green and blue back in that
// order. Orange has three clearly different channels, so a swap of red and blue shows.
TEST(BenchScreenshotTest, KeepsTheChannelOrderOfAKnownColour) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the whole-program tests need an X display";
    RunDirectory directory;
    directory.linkShaders();
    const std::filesystem::path fixtures = std::filesystem::path{directory.path()} / "fixtures";
    std::filesystem::create_directories(fixtures);
    writeTextFile(fixtures / "box.obj", orangeBoxObj());
    writeTextFile(fixtures / "box.mtl", "newmtl orange\nmap_Kd orange.png\n");
    std::vector<uint8_t> orange;
    for (int i = 0; i < 16; ++i) {
        orange.insert(orange.end(), {230, 120, 20});
    }
    writePng8(fixtures / "orange.png", 4, 4, 3, orange);
    directory.writeScene(R"(<Scene>
  <Settings><SSAO enabled="false"/></Settings>
  <Light type="Point"><Color r="1" g="1" b="1" intensity="0"/></Light>
  <GameObject model="fixtures/box.obj"/>
</Scene>
)");

    const std::string screenshot = directory.path() + "/shot.png";
    E2eHarness::Options options = directory.options();
    options.binary = GLK_BENCH_BINARY;
    options.arguments = {"--frames", "2", "--warmup", "1", "--size", "160x90", "--screenshot", screenshot};
    E2eHarness bench{options};
    const ProgramExit exit = bench.waitForExit();
    ASSERT_TRUE(exit.exitedInTime) << bench.transcript();
    ASSERT_EQ(exit.status, 0) << bench.transcript();
    EXPECT_EQ(exit.err, "");

    int width = 0;
    int height = 0;
    int channels = 0;
    const std::unique_ptr<stbi_uc, void (*)(void*)> pixels{
        stbi_load(screenshot.c_str(), &width, &height, &channels, 3), stbi_image_free};
    ASSERT_TRUE(pixels) << "cannot decode " << screenshot;
    ASSERT_EQ(width, 160);
    ASSERT_EQ(height, 90);
    size_t ordered = 0;
    size_t swapped = 0;
    for (int i = 0; i < width * height; ++i) {
        const int r = pixels.get()[i * 3];
        const int g = pixels.get()[i * 3 + 1];
        const int b = pixels.get()[i * 3 + 2];
        ordered += r > g + 20 && g > b + 20 ? 1 : 0;
        swapped += b > g + 20 && g > r + 20 ? 1 : 0;
    }
    const size_t all = static_cast<size_t>(width) * height;
    EXPECT_GE(ordered, all * 9 / 10) << "pixels darker in green than red and in blue than green";
    EXPECT_EQ(swapped, 0u) << "pixels with red and blue the wrong way round";
}

}  // namespace
}  // namespace glk::test
