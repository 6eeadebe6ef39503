#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "E2eHarness.h"
#include "RunDirectory.h"
#include "core/FaultInjection.h"

namespace glk::test {
namespace {

// One textured model is enough to reach every kind of start-up object (meshes, textures,
// their uploads) while keeping the number of runs small.
const char* const ONE_MODEL_SCENE = R"(<?xml version="1.0" encoding="UTF-8"?>
<Scene>
  <Settings>
    <AutoCamera enabled="true"/>
    <SSAO enabled="false"/>
    <DebugMode value="0"/>
  </Settings>
  <Light type="Point">
    <Position x="5" y="-1.5" z="0"/>
    <Color r="1" g="1" b="1" intensity="1"/>
  </Light>
  <GameObject model="resources/models/floor.obj"/>
</Scene>
)";

// The last line of the control help: everything the program makes before its first frame
// exists by then.
const char* const HELP_END = "================";

// What a refused creation may end the program with: the fixed line of that step.
const std::set<std::string> START_UP_MESSAGES{
    "failed to create instance!",
    "failed to set up debug messenger!",
    "failed to create window surface!",
    "failed to create logical device!",
    "failed to create command pool!",
    "failed to create texture sampler!",
    "failed to create descriptor set layout!",
    "failed to create compute descriptor set layout!",
    "failed to create descriptor pool!",
    "failed to allocate descriptor set!",
    "failed to create swap chain!",
    "failed to create texture image view!",
    "failed to create render pass!",
    "failed to create image!",
    "failed to allocate image memory!",
    "failed to create framebuffer!",
    "failed to create synchronization objects for a frame!",
    "failed to allocate command buffers!",
    "failed to allocate compute command buffers!",
    "failed to create vertex buffer!",
    "failed to allocate vertex buffer memory!",
    "failed to allocate one-time command buffer!",
    "Failed to create G-buffer position image view!",
    "Failed to create G-buffer normal image view!",
    "Failed to create G-buffer depth image view!",
    "Failed to create G-buffer sampler!",
    "Failed to create G-buffer render pass!",
    "Failed to create G-buffer framebuffer!",
    "Failed to create noise image view!",
    "Failed to create SSAO image view!",
    "Failed to create blurred SSAO image view!",
    "Failed to create SSAO sampler!",
    "Failed to create noise sampler!",
    "Failed to create SSAO render pass!",
    "Failed to create blur render pass!",
    "Failed to create SSAO framebuffer!",
    "Failed to create blur framebuffer!",
    "Failed to create SSAO descriptor set layout!",
    "Failed to create blur descriptor set layout!",
    "Failed to create SSAO descriptor pool!",
    "Failed to allocate SSAO descriptor set!",
    "Failed to allocate blur descriptor set!",
    "Failed to create G-buffer pipeline layout!",
    "Failed to create SSAO pipeline layout!",
    "Failed to create blur pipeline layout!",
    "failed to create shader module!",
    "failed to create graphics pipeline!",
    "failed to create compute pipeline layout!",
    "failed to create compute pipeline!",
    "failed to create pipeline layout!",
    "failed to allocate compute descriptor sets!",
    "failed to create overlay descriptor pool!",
    "failed to create timestamp query pool!",
};

// How one run with an injected failure ended.
struct InjectedRun {
    bool reachedFrameLoop = false;
    ProgramExit exit;
};

InjectedRun finish(E2eHarness& program) {
    InjectedRun run;
    run.reachedFrameLoop = program.waitForLine(HELP_END);
    if (run.reachedFrameLoop && program.waitForWindow()) {
        program.requestClose();
    }
    run.exit = program.waitForExit();
    return run;
}

// Runs spend most of their time waiting for the display and the driver, so a few go at once.
constexpr uint64_t RUNS_AT_ONCE = 3;

// Creation call n fails, for n = 1, 2, ... until a run gets through start-up untouched. Each
// run must end the way its step is specified: with status 1 and that step's line as the only
// error line, or, inside a model, with the model skipped. Nothing made before the failure may
// be left for the validation layer to report when the device and instance go.
TEST(FaultInjectionTest, EveryStartUpCreationThatFailsEndsCleanly) {
    if (!FaultInjection::AVAILABLE) {
        GTEST_SKIP() << "this build has no fault injection";
    }
    // About a hundred and fifty start-ups: scripts/test asks for it, a quick run of the suite
    // does not.
    if (std::getenv("GLK_FAULT_SWEEP") == nullptr) {
        GTEST_SKIP() << "set GLK_FAULT_SWEEP=1 to run every start-up with one creation refused";
    }
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the whole-program tests need an X display";
    RunDirectory directory;
    directory.linkShaders();
    directory.writeScene(ONE_MODEL_SCENE);

    std::set<std::string> endings;
    uint64_t skippedModels = 0;
    bool startUpPassed = false;
    for (uint64_t first = 1; !startUpPassed; first += RUNS_AT_ONCE) {
        ASSERT_LT(first, 1000u) << "start-up never got past the injected failures";
        std::vector<std::unique_ptr<E2eHarness>> programs;
        for (uint64_t creation = first; creation < first + RUNS_AT_ONCE; ++creation) {
            E2eHarness::Options options = directory.options();
            options.environment.emplace_back("GLK_FAIL_CREATION", std::to_string(creation));
            programs.push_back(std::make_unique<E2eHarness>(options));
        }
        for (uint64_t i = 0; i < RUNS_AT_ONCE && !startUpPassed; ++i) {
            SCOPED_TRACE("creation call " + std::to_string(first + i));
            E2eHarness& program = *programs[i];
            const InjectedRun run = finish(program);
            ASSERT_TRUE(run.exit.exitedInTime) << program.transcript();
            ASSERT_FALSE(run.exit.signaled) << program.transcript();
            const std::vector<std::string> errLines = run.exit.errLines();
            for (const std::string& line : errLines) {
                ASSERT_FALSE(line.starts_with("validation layer: ")) << line.substr(0, 400);
            }
            if (!run.reachedFrameLoop) {
                EXPECT_EQ(run.exit.status, 1);
                ASSERT_EQ(errLines.size(), 1u) << program.transcript();
                EXPECT_TRUE(START_UP_MESSAGES.contains(errLines[0])) << errLines[0];
                endings.insert(errLines[0]);
                continue;
            }
            EXPECT_EQ(run.exit.status, 0);
            // No complaint at all: the failure fell past the last creation of start-up.
            startUpPassed = errLines.empty();
            if (!startUpPassed) {
                ASSERT_EQ(errLines.size(), 1u) << program.transcript();
                EXPECT_TRUE(errLines[0].starts_with("Failed to load model: resources/models/floor.obj Error: "))
                    << errLines[0];
                ++skippedModels;
            }
        }
    }
    EXPECT_GT(skippedModels, 0u) << "no failure fell inside the model";
    // Spot checks that the runs reached each stage: device, presentation, render targets,
    // pipelines.
    for (const char* stage : {"failed to create logical device!", "failed to create swap chain!",
                              "Failed to create G-buffer framebuffer!", "failed to create compute pipeline!"}) {
        EXPECT_TRUE(endings.contains(stage)) << stage;
    }
}

}  // namespace
}  // namespace glk::test
