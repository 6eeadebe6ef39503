#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "E2eChecks.h"
#include "E2eHarness.h"
#include "PixelStats.h"
#include "RunDirectory.h"

namespace glk::test {
namespace {

// Shader files are read when the frame loop builds its render systems, one pipeline after the
// other; a missing file ends the program wherever in that sequence it falls, and whatever was
// built before it must go away without complaint.
struct MissingShaderCase {
    const char* name;
    const char* file;  // left out of shaders/
};

const MissingShaderCase MISSING_SHADER_CASES[] = {
    {"FirstFileRead", "gbuffer.vert.spv"},
    {"AfterTwoDeferredPipelines", "ssao_blur.frag.spv"},
    {"AfterTheParticleGraphicsPipeline", "particles.comp.spv"},
};

void PrintTo(const MissingShaderCase& testCase, std::ostream* out) { *out << testCase.name; }

class MissingShaderTest : public ::testing::TestWithParam<MissingShaderCase> {};

TEST_P(MissingShaderTest, EndsWithStatusOneAndTheFileAsOnlyErrorLine) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the whole-program tests need an X display";
    const std::string file = GetParam().file;
    RunDirectory directory;
    directory.linkShaders({file});
    directory.writeScene(deliveredScene());
    E2eHarness program{directory.options()};
    const ProgramExit exit = program.waitForExit();
    ASSERT_TRUE(exit.exitedInTime) << program.transcript();
    EXPECT_FALSE(exit.signaled);
    EXPECT_EQ(exit.status, 1);
    const std::vector<std::string> errLines = exit.errLines();
    ASSERT_FALSE(errLines.empty());
    EXPECT_EQ(errLines.back(), "failed to open file: shaders/" + file);
    EXPECT_TRUE(exit.err.ends_with("\n"));
    // Whatever was built before the failure goes away as the error unwinds, so a validation
    // build has nothing to report when the device is destroyed.
    for (size_t i = 0; i + 1 < errLines.size(); ++i) {
        ADD_FAILURE() << "unexpected line on standard error: " << errLines[i].substr(0, 300);
    }
    // The render systems are built after the swap-chain size is reported and before the help.
    EXPECT_TRUE(exit.out.ends_with("\nSwap chain extent: 1920x1080\n")) << exit.out.substr(0, 4000);
}

INSTANTIATE_TEST_SUITE_P(Shaders, MissingShaderTest, ::testing::ValuesIn(MISSING_SHADER_CASES),
                         [](const auto& param) { return std::string{param.param.name}; });

// Without a scene the program still runs: nothing but the clear colour and the fire particles,
// which the camera path passes in front of.
TEST(MissingSceneTest, ShowsOnlyParticlesAndClosesCleanly) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the whole-program tests need an X display";
    RunDirectory directory;
    directory.linkShaders();
    E2eHarness program{directory.options()};
    ASSERT_TRUE(program.waitForLine("================"));
    ASSERT_TRUE(program.waitForWindow());
    const Capture particles = captureUntil(program, "missing-scene", [](const PixelImage& image) {
        return fractionWhere(image, isFireColoured) >= 200.0 / (1920.0 * 1080.0);
    });
    EXPECT_TRUE(particles.accepted) << "no particles seen; last capture " << describe(particles.image);
    EXPECT_GE(fractionWhere(particles.image, isClearColour), 0.95) << describe(particles.image);
    EXPECT_LE(fractionWhere(particles.image,
                            [](const uint8_t* rgb) { return !isClearColour(rgb) && !isFireColoured(rgb); }),
              0.0005)
        << "something besides the particles was drawn: " << describe(particles.image);

    closeAndExpectCleanExit(program, "Failed to load scene file: resources/scenes/scene0.xml\n");
    EXPECT_EQ(program.stdoutText().find("Loaded "), std::string::npos) << "nothing can have been loaded";
}

}  // namespace
}  // namespace glk::test
