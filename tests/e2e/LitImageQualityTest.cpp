#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "E2eHarness.h"
#include "FixtureFiles.h"
#include "ImageFile.h"
#include "RunDirectory.h"

namespace glk::test {
namespace {

// The lit image may get cheaper to draw, not different to look at. The same benchmark frame is
// drawn four times: with the shipped shaders, with the forward and particle shaders kept from
// before their frame-time work, and with each of those but no particles (which marks where the
// flame is). The bench's fixed time step and particle seed make all four show the same scene
// state.
//
// Measures, in dB of peak signal-to-noise ratio against the kept shaders' image:
// - over the whole image, pixel by pixel;
// - over the box around the flame, pixel by pixel: the flame is a cloud of single points, and
//   drawing fewer of them changes which point a pixel shows, so this bound is loose;
// - over the same box averaged in 4x4 blocks: what the flame looks like from a step away.
// The shipped shaders score about 45, 20 and 28 dB; a frame without the flame scores 11 and
// 12 dB on the box, a flame 30% darker 15 and 16 dB.
constexpr double MIN_WHOLE_IMAGE_DB = 40.0;
constexpr double MIN_FLAME_DB = 17.0;
constexpr double MIN_FLAME_BLOCKS_DB = 24.0;
constexpr uint32_t BLOCK = 4;

// A frame 0.87 s into the camera path (25 warm-up frames at 1/30 s and the captured one), when
// the flame has risen above the brazier in full view, at a size where it spans a few dozen
// pixels. Occlusion is off: it is the same in both frames and would only add time.
const std::vector<std::string> FRAME_ARGUMENTS{"--frames", "1",   "--warmup", "25",
                                               "--size",   "960x540", "--ssao", "off"};
constexpr uint32_t WIDTH = 960;
constexpr uint32_t HEIGHT = 540;

const std::filesystem::path KEPT{GLK_REFERENCE_SHADER_DIR};

PixelImage decode(const std::string& path) {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::unique_ptr<stbi_uc, void (*)(void*)> pixels{stbi_load(path.c_str(), &width, &height, &channels, 3),
                                                     stbi_image_free};
    PixelImage image{uint32_t(std::max(width, 0)), uint32_t(std::max(height, 0)), 3, {}};
    if (pixels) {
        image.pixels.assign(pixels.get(), pixels.get() + size_t(image.width) * image.height * 3);
    }
    return image;
}

// Runs the bench in a folder of its own whose shaders/ holds the shipped files except the ones
// swapped for kept ones (file name in shaders/ -> compiled kept file).
PixelImage drawFrame(const std::string& name, const std::vector<std::pair<std::string, std::string>>& swapped) {
    RunDirectory run;
    std::set<std::string> leftOut;
    for (const auto& [shipped, kept] : swapped) {
        leftOut.insert(shipped);
    }
    run.linkShaders(leftOut);
    for (const auto& [shipped, kept] : swapped) {
        std::filesystem::create_symlink(KEPT / kept, std::filesystem::path{run.path()} / "shaders" / shipped);
    }
    run.writeScene(deliveredScene());
    const std::string shot = run.path() + "/frame.png";
    E2eHarness::Options options = run.options();
    options.binary = GLK_BENCH_BINARY;
    options.arguments = FRAME_ARGUMENTS;
    options.arguments.insert(options.arguments.end(), {"--screenshot", shot});
    E2eHarness bench{options};
    const ProgramExit exit = bench.waitForExit();
    EXPECT_TRUE(exit.exitedInTime && exit.status == 0) << name << ":\n" << bench.transcript();
    PixelImage image = decode(shot);
    if (image.width == WIDTH && image.height == HEIGHT) {
        saveTestPng(image, "lit_quality_" + name);
    }
    return image;
}

struct Box {
    uint32_t x0 = 0;
    uint32_t y0 = 0;
    uint32_t x1 = 0;  // exclusive
    uint32_t y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// Peak signal-to-noise ratio over the box, after averaging blocks of block x block pixels
// (whole blocks only).
double psnr(const PixelImage& a, const PixelImage& b, Box box, uint32_t block = 1) {
    const uint32_t columns = (box.x1 - box.x0) / block;
    const uint32_t rows = (box.y1 - box.y0) / block;
    double squares = 0.0;
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t column = 0; column < columns; ++column) {
            for (uint32_t c = 0; c < 3; ++c) {
                double difference = 0.0;
                for (uint32_t y = 0; y < block; ++y) {
                    for (uint32_t x = 0; x < block; ++x) {
                        const uint32_t px = box.x0 + column * block + x;
                        const uint32_t py = box.y0 + row * block + y;
                        difference += double(a.at(px, py)[c]) - double(b.at(px, py)[c]);
                    }
                }
                difference /= double(block * block);
                squares += difference * difference;
            }
        }
    }
    const double mean = squares / (double(columns) * rows * 3.0);
    return mean == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

bool samePixel(const PixelImage& a, const PixelImage& b, uint32_t x, uint32_t y) {
    return std::equal(a.at(x, y), a.at(x, y) + 3, b.at(x, y));
}

// The smallest box holding every pixel where either frame differs from the same shaders' frame
// without particles. Each is compared with its own flameless frame: the shipped and kept forward
// shaders differ by a step here and there all over the image, which is not the flame.
Box flameBox(const PixelImage& kept, const PixelImage& keptFlameless, const PixelImage& shipped,
             const PixelImage& shippedFlameless, size_t& flamePixels) {
    Box box{WIDTH, HEIGHT, 0, 0};
    flamePixels = 0;
    for (uint32_t y = 0; y < HEIGHT; ++y) {
        for (uint32_t x = 0; x < WIDTH; ++x) {
            if (samePixel(kept, keptFlameless, x, y) && samePixel(shipped, shippedFlameless, x, y)) {
                continue;
            }
            ++flamePixels;
            box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x + 1), std::max(box.y1, y + 1)};
        }
    }
    return box;
}

TEST(LitImageQualityTest, FrameStaysCloseToTheOneTheKeptShadersDraw) {
    const std::vector<std::pair<std::string, std::string>> forward{
        {"triangle.vert.spv", "triangle.vert.spv"}, {"triangle.frag.spv", "triangle.frag.spv"}};
    auto keptAll = forward;
    keptAll.insert(keptAll.end(), {{"particles.vert.spv", "particles.vert.spv"},
                                   {"particles.frag.spv", "particles.frag.spv"}});
    auto flamelessAll = forward;
    flamelessAll.push_back({"particles.vert.spv", "particles_hidden.vert.spv"});

    const PixelImage shipped = drawFrame("shipped", {});
    const PixelImage kept = drawFrame("kept", keptAll);
    const PixelImage flameless = drawFrame("flameless", flamelessAll);
    const PixelImage shippedFlameless =
        drawFrame("shipped_flameless", {{"particles.vert.spv", "particles_hidden.vert.spv"}});
    for (const PixelImage* image : {&shipped, &kept, &flameless, &shippedFlameless}) {
        ASSERT_EQ(image->width, WIDTH);
        ASSERT_EQ(image->height, HEIGHT);
    }

    const double whole = psnr(shipped, kept, {0, 0, WIDTH, HEIGHT});
    size_t flamePixels = 0;
    const Box flame = flameBox(kept, flameless, shipped, shippedFlameless, flamePixels);
    ASSERT_FALSE(flame.empty()) << "no flame in the frame";
    // A flame of a few hundred pixels, not a few stray points.
    ASSERT_GT(flamePixels, 200u);
    const double flamePsnr = psnr(shipped, kept, flame);
    const double flameBlocks = psnr(shipped, kept, flame, BLOCK);
    RecordProperty("whole_image_db", std::to_string(whole));
    RecordProperty("flame_db", std::to_string(flamePsnr));
    RecordProperty("flame_blocks_db", std::to_string(flameBlocks));
    std::cout << "PSNR whole image " << whole << " dB, flame box " << flamePsnr << " dB, flame box in " << BLOCK
              << "x" << BLOCK << " blocks " << flameBlocks << " dB\n";
    EXPECT_GE(whole, MIN_WHOLE_IMAGE_DB);
    EXPECT_GE(flamePsnr, MIN_FLAME_DB) << "flame box " << flame.x0 << "," << flame.y0 << " to " << flame.x1 << ","
                                       << flame.y1;
    EXPECT_GE(flameBlocks, MIN_FLAME_BLOCKS_DB);
}

}  // namespace
}  // namespace glk::test
