#include <X11/keysym.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "E2eChecks.h"
#include "E2eHarness.h"
#include "PixelStats.h"
#include "PrivateDisplay.h"
#include "RunDirectory.h"
#include "scene/GlkCamera.h"

namespace glk::test {
namespace {

// The delivered courtyard from one fixed place, the first keyframe of the camera path. The
// delivered scene starts on the path, where the M key would leave the camera wherever the
// path had got to; starting in manual mode keeps the file's camera for the whole run.
const glm::vec3 CAMERA_POSITION{-6.0f, -1.0f, -6.0f};
const glm::vec3 CAMERA_ROTATION{0.0f, 0.78f, 0.0f};
const glm::vec3 EMITTER{1.3f, -0.2f, -1.8f};

std::string fixedViewScene(bool ssao, int debugMode) {
    const std::string camera = "<Camera><Transform><Translation x=\"" + std::to_string(CAMERA_POSITION.x) +
                               "\" y=\"" + std::to_string(CAMERA_POSITION.y) + "\" z=\"" +
                               std::to_string(CAMERA_POSITION.z) + "\"/><Rotation x=\"" +
                               std::to_string(CAMERA_ROTATION.x) + "\" y=\"" + std::to_string(CAMERA_ROTATION.y) +
                               "\" z=\"" + std::to_string(CAMERA_ROTATION.z) + "\"/></Transform></Camera>";
    return editedScene({
        {R"(<AutoCamera [^>]*/>)", R"(<AutoCamera enabled="false"/>)"},
        {R"(<SSAO [^>]*/>)", std::string{"<SSAO enabled=\""} + (ssao ? "true" : "false") + "\"/>"},
        {R"(<DebugMode [^>]*/>)", "<DebugMode value=\"" + std::to_string(debugMode) + "\"/>"},
        {R"(<Camera>[\s\S]*?</Camera>)", camera},
    });
}

// Where a world point lands in a window of the given size, seen through the fixed camera.
glm::vec2 windowPosition(glm::vec3 world, uint32_t width, uint32_t height) {
    GlkCamera camera;
    camera.setViewFromEuler(CAMERA_POSITION, CAMERA_ROTATION);
    camera.setPerspective(glm::radians(50.0f), static_cast<float>(width) / static_cast<float>(height), 0.1f, 100.0f);
    const glm::vec4 clip = camera.projection * camera.view * glm::vec4{world, 1.0f};
    return {(clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(width),
            (clip.y / clip.w * 0.5f + 0.5f) * static_cast<float>(height)};
}

bool mostlyGrey(const PixelImage& image) { return fractionWhere(image, isGrey) >= 0.985; }

bool whiteGrey(const uint8_t* rgb) { return isGrey(rgb) && rgb[1] >= 250; }

bool showsColour(const PixelImage& image) {
    return fractionWhere(image, [](const uint8_t* rgb) { return chroma(rgb) >= 12; }) >= 0.05;
}

bool showsNormals(const PixelImage& image) { return populatedHueSectors(image, 60, 0.01) >= 3; }

// Rows of the window, as a mask: the near floor fills the bottom, the far walls the horizon.
PixelMask rowBand(const PixelImage& image, uint32_t firstRow, uint32_t endRow, const PixelMask& within) {
    PixelMask band(within.size(), false);
    for (uint32_t y = firstRow; y < endRow; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            const size_t index = size_t{y} * image.width + x;
            band[index] = within[index];
        }
    }
    return band;
}

PixelMask inverted(const PixelMask& mask) {
    PixelMask result(mask.size());
    for (size_t i = 0; i < mask.size(); ++i) {
        result[i] = !mask[i];
    }
    return result;
}

// Columns within `halfWidth` of `point`, rows from `highest` to `lowest` pixels above it
// (negative: below it).
Rect aboveThe(glm::vec2 point, int halfWidth, int highest, int lowest) {
    const int x = std::max(0, static_cast<int>(point.x) - halfWidth);
    const int y = std::max(0, static_cast<int>(point.y) - highest);
    return {static_cast<uint32_t>(x), static_cast<uint32_t>(y), static_cast<uint32_t>(2 * halfWidth + 1),
            static_cast<uint32_t>(highest - lowest + 1)};
}

// In the grey views only the particles have colour: they are drawn with their own record,
// which always asks for the normal view. They must sit above the fire bowl. The cloud grows
// from a point over the first frames, so early captures ask for fewer pixels.
void expectParticlesAtTheFireBowl(const PixelImage& image, size_t minimum) {
    const glm::vec2 emitter = windowPosition(EMITTER, image.width, image.height);
    const size_t near = countWhere(image, aboveThe(emitter, 120, 450, -40), isFireColoured);
    const size_t all = countWhere(image, {0, 0, image.width, image.height}, isFireColoured);
    EXPECT_GE(near, minimum) << "too few particle pixels above the fire bowl at (" << emitter.x << ", " << emitter.y
                             << ")";
    EXPECT_LE(all - near, near / 50) << "coloured pixels away from the fire bowl at (" << emitter.x << ", "
                                     << emitter.y << ")";
}

// One run walks every debug view with SSAO on and off; the key presses alternate between C and
// O, so each press is seen as a new press however the frames fall.
TEST(RenderingTest, DebugViewsShowLitSceneOcclusionNormalsAndDepth) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the whole-program tests need an X display";
    RunDirectory directory;
    directory.linkShaders();
    directory.writeScene(fixedViewScene(true, 0));
    E2eHarness program{directory.options()};
    ASSERT_TRUE(program.waitForLine("================"));
    ASSERT_TRUE(program.waitForWindow());

    const Capture litOn = captureUntil(program, "rendering-lit-ssao-on", showsColour);
    ASSERT_TRUE(program.pressKey(XK_c, "Debug Mode: SSAO Only"));
    const Capture occlusionOn = captureUntil(program, "rendering-ssao-only-on", [](const PixelImage& image) {
        return mostlyGrey(image) && fractionWhere(image, whiteGrey) >= 0.1;
    });
    ASSERT_TRUE(program.pressKey(XK_o, "SSAO: OFF"));
    // Without SSAO every surface is unoccluded: only white, the clear colour and particles remain.
    const auto darkened = [](const uint8_t* rgb) { return isGrey(rgb) && !isClearColour(rgb) && rgb[1] < 250; };
    const Capture occlusionOff = captureUntil(program, "rendering-ssao-only-off", [&](const PixelImage& image) {
        return mostlyGrey(image) && fractionWhere(image, darkened) < 0.001;
    });
    ASSERT_TRUE(program.pressKey(XK_c, "Debug Mode: Normals"));
    const Capture normals = captureUntil(program, "rendering-normals", showsNormals);
    ASSERT_TRUE(program.pressKey(XK_o, "SSAO: ON"));
    ASSERT_TRUE(program.pressKey(XK_c, "Debug Mode: Depth"));
    const Capture depth = captureUntil(program, "rendering-depth", [&](const PixelImage& image) {
        return mostlyGrey(image) && fractionWhere(image, whiteGrey) < 0.01;
    });
    ASSERT_TRUE(program.pressKey(XK_o, "SSAO: OFF"));
    ASSERT_TRUE(program.pressKey(XK_c, "Debug Mode: Normal"));
    const Capture litOff = captureUntil(program, "rendering-lit-ssao-off", showsColour);
    closeAndExpectCleanExit(program);

    for (const Capture* capture : {&litOn, &occlusionOn, &occlusionOff, &normals, &depth, &litOff}) {
        EXPECT_TRUE(capture->accepted) << "the view never appeared; last capture " << describe(capture->image);
        ASSERT_EQ(capture->image.width, 1920u);
        ASSERT_EQ(capture->image.height, 1080u);
    }

    // Unoccluded geometry is white in the SSAO view without SSAO: that is where the scene is.
    const PixelMask scene = maskWhere(occlusionOff.image, whiteGrey);
    const PixelMask background = inverted(scene);
    const double sceneShare = static_cast<double>(countOf(scene)) / static_cast<double>(scene.size());
    EXPECT_GE(sceneShare, 0.25) << "the courtyard should fill the lower half of the window";
    EXPECT_LE(sceneShare, 0.6) << "the sky above the walls should stay the clear colour";

    for (const Capture* lit : {&litOn, &litOff}) {
        SCOPED_TRACE(describe(lit->image));
        // Textures and a coloured light: much of the scene has colour, in a wide range of lightness.
        // The light circles the courtyard, so the margins allow for it being on the far side.
        EXPECT_GE(fractionWhere(lit->image, [](const uint8_t* rgb) { return chroma(rgb) >= 16; }, &scene), 0.15);
        const int dark = lightnessPercentile(lit->image, 0.05, &scene);
        const int median = lightnessPercentile(lit->image, 0.5, &scene);
        const int bright = lightnessPercentile(lit->image, 0.95, &scene);
        EXPECT_GE(bright - dark, 35) << "lit scene too uniform";
        EXPECT_GE(median, 30) << "lit scene too dark";
        EXPECT_LE(median, 200) << "lit scene washed out";
        EXPECT_GE(fractionWhere(lit->image, isClearColour, &background), 0.95);
    }
    {
        // By the last view the flame has grown: fire colours rise above the bowl (whose embers
        // are left out), in front of the grey sky and the pale columns.
        const glm::vec2 emitter = windowPosition(EMITTER, 1920, 1080);
        const size_t flame = countWhere(litOff.image, aboveThe(emitter, 60, 300, 15), isFireColoured);
        EXPECT_GE(flame, 300u) << "no flame above the fire bowl at (" << emitter.x << ", " << emitter.y << ")";
    }

    {
        SCOPED_TRACE(describe(occlusionOn.image));
        const auto below = [](int level) {
            return [level](const uint8_t* rgb) { return isGrey(rgb) && rgb[1] < level; };
        };
        // Creases and corners darken; open floor and faces stay white.
        EXPECT_GE(fractionWhere(occlusionOn.image, below(230), &scene), 0.03);
        EXPECT_GE(fractionWhere(occlusionOn.image, below(200), &scene), 0.01);
        EXPECT_GE(fractionWhere(occlusionOn.image, whiteGrey, &scene), 0.4) << "occlusion where nothing occludes";
        EXPECT_GE(fractionWhere(occlusionOn.image, isClearColour, &background), 0.95);
        expectParticlesAtTheFireBowl(occlusionOn.image, 20);
    }

    {
        SCOPED_TRACE(describe(normals.image));
        const auto saturated = [](const uint8_t* rgb) { return chroma(rgb) >= 60; };
        EXPECT_GE(fractionWhere(normals.image, saturated, &scene), 0.9);
        EXPECT_GE(populatedHueSectors(normals.image, 60, 0.01), 3);
        EXPECT_GE(fractionWhere(normals.image, isClearColour, &background), 0.95);
        // The floor faces up (-y), which the view shows as (0.5, 0, 0.5): purple below the camera.
        const uint8_t* floor = normals.image.at(960, 1000);
        EXPECT_NEAR(floor[0], 128, 24);
        EXPECT_LE(floor[1], 24);
        EXPECT_NEAR(floor[2], 128, 24);
    }

    {
        SCOPED_TRACE(describe(depth.image));
        EXPECT_GE(fractionWhere(depth.image, isGrey, &scene), 0.99);
        const int near = lightnessPercentile(depth.image, 0.05, &scene);
        const int far = lightnessPercentile(depth.image, 0.95, &scene);
        EXPECT_GE(far - near, 40) << "depth view without a range of depths";
        // The floor grows lighter from the bottom of the window towards the horizon.
        const PixelMask nearFloor = rowBand(depth.image, 960, 1080, scene);
        const PixelMask horizon = rowBand(depth.image, 640, 700, scene);
        EXPECT_GE(lightnessPercentile(depth.image, 0.5, &horizon) - lightnessPercentile(depth.image, 0.5, &nearFloor),
                  30);
        expectParticlesAtTheFireBowl(depth.image, 300);
    }
}

// The swap chain follows the window; the frame keeps the camera's field of view upwards and
// widens or narrows it sideways. A narrower window therefore shows the middle of the full
// picture unchanged, and a smaller one of the same shape shows all of it, scaled.
TEST(RenderingTest, ResizedWindowGetsANewSwapChainAndShowsTheSameView) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the whole-program tests need an X display";
    RunDirectory directory;
    directory.linkShaders();
    // The normals view without SSAO: no moving light to tell the sizes apart.
    directory.writeScene(fixedViewScene(false, 2));
    E2eHarness program{directory.options()};
    ASSERT_TRUE(program.waitForLine("================"));
    ASSERT_TRUE(program.waitForWindow());
    const Capture full = captureUntil(program, "resize-1920x1080", showsNormals);
    ASSERT_TRUE(full.accepted) << describe(full.image);
    ASSERT_EQ(full.image.width, 1920u);
    ASSERT_EQ(full.image.height, 1080u);

    struct Step {
        uint32_t width;
        uint32_t height;
        Rect shownPart;  // of the full picture
        uint32_t columns;
        uint32_t rows;
    };
    const Step steps[] = {
        {1440, 1080, {240, 0, 1440, 1080}, 72, 54},
        {1280, 720, {0, 0, 1920, 1080}, 64, 36},
    };
    for (const Step& step : steps) {
        const std::string size = std::to_string(step.width) + "x" + std::to_string(step.height);
        SCOPED_TRACE(size);
        const size_t builds = program.countLines("Present mode: Mailbox");
        program.resizeWindow(step.width, step.height);
        ASSERT_TRUE(program.waitForLine("Present mode: Mailbox", E2eHarness::LONG_WAIT, builds + 1));
        double agreement = 0.0;
        const Capture resized = captureUntil(program, "resize-" + size, [&](const PixelImage& image) {
            if (image.width != step.width || image.height != step.height || !showsNormals(image)) {
                return false;
            }
            agreement = gridAgreement(full.image, step.shownPart, image, step.columns, step.rows, 12);
            return agreement >= 0.95;
        });
        EXPECT_TRUE(resized.accepted) << "grid agreement " << agreement << " with the full picture; last capture "
                                      << describe(resized.image);
    }

    closeAndExpectCleanExit(program);
    EXPECT_EQ(program.countLines("Swap chain extent: 1920x1080"), 1u) << "printed once, at the start of the run";
}

// How much of a grey view two captures of one size disagree on: the share of the pixels grey in
// both (the particles are coloured and move) whose values differ by more than `tolerance`.
double greyDisagreement(const PixelImage& a, const PixelImage& b, int tolerance) {
    size_t compared = 0;
    size_t different = 0;
    for (uint32_t y = 0; y < a.height; ++y) {
        for (uint32_t x = 0; x < a.width; ++x) {
            const uint8_t* p = a.at(x, y);
            const uint8_t* q = b.at(x, y);
            if (isGrey(p) && isGrey(q)) {
                ++compared;
                different += std::abs(int{p[1]} - int{q[1]}) > tolerance ? 1 : 0;
            }
        }
    }
    return compared == 0 ? 1.0 : static_cast<double>(different) / static_cast<double>(compared);
}

bool occlusionView(const PixelImage& image) { return mostlyGrey(image) && fractionWhere(image, whiteGrey) >= 0.1; }

// Shrinking the window must leave the occlusion where the geometry is. The camera holds still
// (manual mode), and the occlusion kernel and noise are the same in every run, so the occlusion
// view after a resize to 1280x720 must match a fresh start on a 1280x720 screen nearly pixel
// for pixel; only the particles, which move, are left out of the comparison.
TEST(RenderingTest, OcclusionAfterAResizeMatchesAFreshStartAtThatSize) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the whole-program tests need an X display";
    Capture resized;
    {
        RunDirectory directory;
        directory.linkShaders();
        directory.writeScene(fixedViewScene(true, 0));
        E2eHarness program{directory.options()};
        ASSERT_TRUE(program.waitForLine("================"));
        ASSERT_TRUE(program.waitForWindow());
        ASSERT_TRUE(captureUntil(program, "occlusion-resize-before", showsColour).accepted);
        const size_t builds = program.countLines("Present mode: Mailbox");
        program.resizeWindow(1280, 720);
        ASSERT_TRUE(program.waitForLine("Present mode: Mailbox", E2eHarness::LONG_WAIT, builds + 1));
        ASSERT_TRUE(program.pressKey(XK_c, "Debug Mode: SSAO Only"));
        resized = captureUntil(program, "occlusion-resized-1280x720", [](const PixelImage& image) {
            return image.width == 1280 && image.height == 720 && occlusionView(image);
        });
        closeAndExpectCleanExit(program);
    }
    ASSERT_TRUE(resized.accepted) << describe(resized.image);

    Capture fresh;
    {
        PrivateDisplay screen{1280, 720};
        ScopedEnvironment display{"DISPLAY", screen.name()};
        RunDirectory directory;
        directory.linkShaders();
        directory.writeScene(fixedViewScene(true, 1));
        E2eHarness program{directory.options()};
        ASSERT_TRUE(program.waitForLine("Swap chain extent: 1280x720"));
        ASSERT_TRUE(program.waitForWindow());
        fresh = captureUntil(program, "occlusion-fresh-1280x720", occlusionView);
        closeAndExpectCleanExit(program);
    }
    ASSERT_TRUE(fresh.accepted) << describe(fresh.image);
    ASSERT_EQ(fresh.image.width, 1280u);
    ASSERT_EQ(fresh.image.height, 720u);

    const double disagreement = greyDisagreement(resized.image, fresh.image, 40);
    std::cout << "occlusion view after the resize against a fresh start: " << disagreement * 100.0
              << "% of the grey pixels differ by more than 40" << std::endl;
    EXPECT_LE(disagreement, 0.002) << "resized " << describe(resized.image) << "; fresh " << describe(fresh.image);
}

}  // namespace
}  // namespace glk::test
