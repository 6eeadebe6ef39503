#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "E2eChecks.h"
#include "E2eHarness.h"
#include "PixelStats.h"
#include "RunDirectory.h"

namespace glk::test {
namespace {

// Nothing in view: no models, and the camera, held still, looks away from the particle
// emitter. Every pixel is the clear colour until the overlay draws over it.
const char* const EMPTY_VIEW_SCENE = R"(<?xml version="1.0" encoding="UTF-8"?>
<Scene>
  <Settings>
    <AutoCamera enabled="false"/>
    <SSAO enabled="false"/>
    <DebugMode value="0"/>
  </Settings>
  <Camera>
    <Transform>
      <Translation x="0" y="-1" z="-10"/>
      <Rotation x="0" y="3.92" z="0"/>
    </Transform>
  </Camera>
  <Light type="Point">
    <Position x="5" y="-1.5" z="0"/>
    <Color r="1" g="1" b="1" intensity="1"/>
  </Light>
</Scene>
)";

// The delivered courtyard from the first keyframe of the camera path, held still, SSAO off
// for quicker frames, in the normals view: colourful, and unchanged by the circling light, so
// two frames differ only where the particles move.
std::string stillCourtyard() {
    return editedScene({
        {R"(<AutoCamera [^>]*/>)", R"(<AutoCamera enabled="false"/>)"},
        {R"(<SSAO [^>]*/>)", R"(<SSAO enabled="false"/>)"},
        {R"(<DebugMode [^>]*/>)", R"(<DebugMode value="2"/>)"},
    });
}

// The console without the line each swap-chain rebuild prints.
std::string withoutPresentModeLines(const std::string& text) {
    std::string kept;
    for (const std::string& line : splitLines(text)) {
        if (!line.starts_with("Present mode: ")) {
            kept += line + "\n";
        }
    }
    return kept;
}

bool allClear(const PixelImage& image) { return fractionWhere(image, isClearColour) == 1.0; }

bool showsColour(const PixelImage& image) {
    return fractionWhere(image, [](const uint8_t* rgb) { return chroma(rgb) >= 12; }) >= 0.05;
}

// The smallest rectangle holding every pixel that is not the clear colour.
std::optional<Rect> drawnRegion(const PixelImage& image) {
    uint32_t left = image.width, top = image.height, right = 0, bottom = 0;
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            if (!isClearColour(image.at(x, y))) {
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (left > right) {
        return std::nullopt;
    }
    return Rect{left, top, right - left + 1, bottom - top + 1};
}

// Text is many thin strokes: along a row, lightness jumps up and down again every few pixels.
size_t strokeEdges(const PixelImage& image, Rect region) {
    size_t edges = 0;
    for (uint32_t y = region.y; y < region.y + region.height; ++y) {
        for (uint32_t x = region.x + 1; x < region.x + region.width; ++x) {
            if (std::abs(lightness(image.at(x, y)) - lightness(image.at(x - 1, y))) >= 80) {
                ++edges;
            }
        }
    }
    return edges;
}

// Standard error is not line-matched by the harness; this polls it.
bool waitForErrText(E2eHarness& program, const std::string& text, std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (program.stderrText().find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(200ms);
    }
    return false;
}

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the whole-program tests need an X display";
        directory_.linkShaders();
    }

    std::unique_ptr<E2eHarness> start(const std::string& scene) {
        directory_.writeScene(scene);
        auto program = std::make_unique<E2eHarness>(directory_.options());
        EXPECT_TRUE(program->waitForLine("================"));
        EXPECT_TRUE(program->waitForWindow());
        return program;
    }

    RunDirectory directory_;
};

// F1 draws the overlay over an otherwise empty picture: all it changes is one compact region
// at the top left, full of text, which stays through a resize; F1 again gives the empty
// picture back. Neither press prints.
TEST_F(OverlayTest, F1ShowsTheOverlayInItsCornerAndF1AgainHidesIt) {
    std::unique_ptr<E2eHarness> program = start(EMPTY_VIEW_SCENE);
    const Capture hidden = captureUntil(*program, "overlay-hidden", allClear);
    ASSERT_TRUE(hidden.accepted) << "the view should be empty without the overlay; " << describe(hidden.image);
    const std::string consoleBefore = withoutPresentModeLines(program->stdoutText());

    const std::optional<PixelImage> shown =
        program->holdKeyUntil(XK_F1, "overlay-shown", [](const PixelImage& image) { return !allClear(image); });
    ASSERT_TRUE(shown.has_value()) << "F1 did not bring up the overlay";
    // The overlay fills in over a frame or two: take the picture once it stands still.
    const Capture settled = captureUntil(*program, "overlay-shown", [&](const PixelImage& image) {
        const std::optional<Rect> region = drawnRegion(image);
        return region && region->height > 200;
    });
    ASSERT_TRUE(settled.accepted) << describe(settled.image);
    EXPECT_EQ(withoutPresentModeLines(program->stdoutText()), consoleBefore) << "F1 prints nothing";
    const PixelImage& image = settled.image;
    const std::optional<Rect> region = drawnRegion(image);
    ASSERT_TRUE(region.has_value());
    SCOPED_TRACE("overlay at " + std::to_string(region->x) + "," + std::to_string(region->y) + " size " +
                 std::to_string(region->width) + "x" + std::to_string(region->height));
    EXPECT_LE(region->x, 20u);
    EXPECT_LE(region->y, 20u);
    EXPECT_LE(region->width, image.width / 3) << "the overlay should leave the picture mostly free";
    EXPECT_LE(region->height, image.height * 2 / 3);
    EXPECT_GE(region->width, 150u);
    // Strokes of text: thousands of sharp steps in lightness, and light pixels a small share.
    EXPECT_GE(strokeEdges(image, *region), 2000u);
    const double lightShare =
        static_cast<double>(countWhere(image, *region, [](const uint8_t* rgb) { return lightness(rgb) >= 180; })) /
        (static_cast<double>(region->width) * region->height);
    EXPECT_GE(lightShare, 0.02);
    EXPECT_LE(lightShare, 0.4);

    // A resize rebuilds the swap chain under the overlay; it keeps drawing, at the new size.
    program->resizeWindow(1280, 720);
    const Capture resized = captureUntil(*program, "overlay-shown-1280x720", [&](const PixelImage& capture) {
        const std::optional<Rect> drawn = drawnRegion(capture);
        return capture.width == 1280 && capture.height == 720 && drawn && drawn->width == region->width &&
               drawn->height == region->height;
    });
    EXPECT_TRUE(resized.accepted) << "the overlay should look the same in the resized window; "
                                  << describe(resized.image);

    const std::optional<PixelImage> hiddenAgain = program->holdKeyUntil(XK_F1, "overlay-hidden-again", allClear);
    EXPECT_TRUE(hiddenAgain.has_value()) << "F1 again did not hide the overlay";
    EXPECT_EQ(withoutPresentModeLines(program->stdoutText()), consoleBefore) << "F1 prints nothing";
    closeAndExpectCleanExit(*program);
}

// F12 writes the next presented image into the working directory, says where in one line, and
// the file is the window's picture at the window's size.
TEST_F(OverlayTest, F12WritesThePresentedImageAsPng) {
    std::unique_ptr<E2eHarness> program = start(stillCourtyard());
    const Capture scene = captureUntil(*program, "screenshot-window-before", showsColour);
    ASSERT_TRUE(scene.accepted) << describe(scene.image);

    program->holdKey(XK_F12, E2eHarness::KEY_HOLD);
    ASSERT_TRUE(program->waitForText("Screenshot saved: "));
    const PixelImage window = program->windowScreenshot("screenshot-window");

    const std::regex line{"Screenshot saved: (.*/(" + std::string{R"(glimmerkiln-\d{8}-\d{6}-\d{3}\.png)"} + "))"};
    std::smatch match;
    const std::string out = program->stdoutText();
    std::vector<std::string> saved;
    for (const std::string& text : splitLines(out)) {
        if (text.starts_with("Screenshot saved: ")) {
            saved.push_back(text);
        }
    }
    ASSERT_EQ(saved.size(), 1u) << "one press, one file:\n" << out;
    ASSERT_TRUE(std::regex_match(saved[0], match, line)) << saved[0];
    const std::filesystem::path file{match[1].str()};
    EXPECT_TRUE(std::filesystem::equivalent(file.parent_path(), directory_.path())) << "not in the working directory";

    const std::optional<PixelImage> png = loadRgbImage(file.string());
    ASSERT_TRUE(png.has_value()) << file << " does not decode as PNG";
    saveTestPng(*png, "screenshot-file");
    EXPECT_EQ(png->width, window.width);
    EXPECT_EQ(png->height, window.height);
    // The particles move between the file's frame and the capture, so the pictures are compared
    // cell by cell with a margin: the same picture, not the same pixels.
    EXPECT_GE(gridAgreement(*png, {0, 0, png->width, png->height}, window, 32, 18, 8), 0.97);
    closeAndExpectCleanExit(*program);
}

// A working directory that cannot take the file (it was removed under the running program,
// which fails even for root, where permissions do not) gives one line on standard error;
// the program goes on drawing and ends normally.
TEST_F(OverlayTest, F12IntoAnUnwritableFolderReportsOneLineAndGoesOn) {
    std::unique_ptr<E2eHarness> program = start(stillCourtyard());
    ASSERT_TRUE(captureUntil(*program, "screenshot-unwritable-before", showsColour).accepted);
    // Everything the program reads was read at start-up.
    std::filesystem::remove_all(directory_.path());

    program->holdKey(XK_F12, E2eHarness::KEY_HOLD);
    ASSERT_TRUE(waitForErrText(*program, "Screenshot not saved", 60s)) << program->transcript();
    ASSERT_TRUE(program->pressKey(XK_o, "SSAO: ON")) << "the program should go on after the failed write";

    program->requestClose();
    const ProgramExit exit = program->waitForExit();
    ASSERT_TRUE(exit.exitedInTime) << program->transcript();
    EXPECT_FALSE(exit.signaled);
    EXPECT_EQ(exit.status, 0);
    const std::vector<std::string> errLines = exit.errLines();
    ASSERT_EQ(errLines.size(), 1u) << exit.err;
    EXPECT_TRUE(std::regex_match(errLines[0], std::regex{R"(Screenshot not saved: could not write )"
                                                         R"(glimmerkiln-\d{8}-\d{6}-\d{3}\.png in the working )"
                                                         R"(directory \(No such file or directory\))"}))
        << errLines[0];
    EXPECT_EQ(exit.out.find("Screenshot saved"), std::string::npos);
}

}  // namespace
}  // namespace glk::test
