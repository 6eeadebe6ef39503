#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/CameraPath.h"
#include "app/FrameComposer.h"
#include "bench/BenchOptions.h"
#include "bench/BenchReport.h"
#include "bench/PresentPassSplit.h"
#include "gpu/PassTimer.h"
#include "gpu/SwapChainCapture.h"
#include "overlay/Overlay.h"
#include "present/GlkSwapChain.h"
#include "scene/GlkCamera.h"

namespace glk {

class GlkApp;
struct RunObjects;

// Measures the program's frames. Floor frames (the presentation pass's clear, then present)
// come in two halves, before and after the scene's frames, which go through the program's own
// frame sequence with a fixed time step, so that camera, light and particles go through the
// same states in every run. The floor taken straight after start-up and the floor taken after
// the scene's frames differ from run to run by more than either does over its frames, so both
// halves go into one summary; frame / floor is over its tenth percentile, the floor frames that
// nothing else on the machine slowed down. Each phase draws its warm-up frames before the
// counted ones. GPU pass times come from timestamps read when a frame slot comes round again,
// never by waiting for them.
//
// Every pass is bracketed by two timestamps, and the frame's command buffer has one more at
// its start. A pass is timed from the end of what ran before it in its command buffer (the
// start stamp for the first) to its own end. On a GPU that differs from its own begin-to-end
// time only by the state changes between passes. On a rasteriser that bins first and takes a
// timestamp only when its batch is rasterised (lavapipe), a begin stamp comes after the pass's
// vertex work, while an end stamp followed by the next begin stamp comes on time; measured
// this way, each pass keeps its vertex work and the passes still add up to no more than the
// command buffer. Even so, on such a rasteriser one pass's work can land in another's time.
//
// Asked to isolate passes, a third phase draws the scene's frames again from the start of the
// camera path with every pass alone: a stamp and a wait for it before and after each, the
// presentation pass closed and opened again around the passes inside it. Those frames are
// slower than real ones, but each pass's time is its own and repeats from run to run.
class FrameBenchmark : public FramePassObserver {
public:
    static constexpr float TIME_STEP = 1.0f / 30.0f;
    // The particle cloud is generated from this seed, so that it too repeats.
    static constexpr uint32_t PARTICLE_SEED = 5489;

    FrameBenchmark(GlkApp& app, RunObjects& objects, const BenchOptions& options);

    FrameBenchmark(const FrameBenchmark&) = delete;
    FrameBenchmark& operator=(const FrameBenchmark&) = delete;

    // Shows progress on `progress`: one line rewritten in place when `rewriteLine` (a terminal),
    // else a line every tenth of a phase. Writes the screenshot, if asked for, at the end.
    BenchReport run(std::ostream& progress, bool rewriteLine);

    void frameStarted(VkCommandBuffer commandBuffer) override;
    void passBegins(VkCommandBuffer commandBuffer, FramePass pass) override;
    void passEnds(VkCommandBuffer commandBuffer, FramePass pass) override;
    void frameRecorded(VkCommandBuffer commandBuffer) override;

private:
    using Clock = std::chrono::steady_clock;
    enum class FrameKind { None, Floor, Scene, Isolated };
    // The timer's slots after the frame passes: the floor frame's clear, and the start and end
    // of every frame's command buffer.
    static constexpr uint32_t FLOOR_PASS = TIMED_PASS_COUNT;
    static constexpr uint32_t WHOLE_FRAME = TIMED_PASS_COUNT + 1;
    static constexpr uint32_t TIMER_PASSES = TIMED_PASS_COUNT + 2;

    void measure(FrameKind kind, uint32_t counted, std::vector<double>& periodsMs, std::ostream& progress,
                 bool rewriteLine);
    bool drawFloorFrame();
    bool drawSceneFrame();
    void collect(uint32_t slot);
    void collectScenePasses(uint32_t slot, uint64_t frameStart);
    void collectIsolatedPasses(uint32_t slot);
    void beginAlone(VkCommandBuffer commandBuffer, FramePass pass);
    void endAlone(VkCommandBuffer commandBuffer, FramePass pass);
    void resumePresentPass(VkCommandBuffer commandBuffer) const;
    PresentPassSplit::Target presentTarget() const;
    void showProgress(std::ostream& out, bool rewriteLine, FrameKind kind, uint32_t done, uint32_t total) const;
    BenchReport report() const;

    GlkApp& app_;
    RunObjects& objects_;
    uint32_t frames_;
    uint32_t warmup_;
    uint32_t floorFrames_;
    bool isolatePasses_;
    bool ssaoOn_;
    int32_t view_;
    std::string screenshotPath_;
    std::string scenePath_;
    PassTimer timer_;
    std::optional<SwapChainCapture> capture_;
    std::optional<PresentPassSplit> presentSplit_;
    // Built unless the overlay is off; drawn over the scene frames when shown.
    BenchOptions::OverlayMode overlayMode_;
    std::optional<Overlay> overlay_;
    std::optional<Clock::time_point> lastSceneFrame_;
    GlkCamera camera_;
    CameraPath cameraPath_ = CameraPath::standardPath();
    float pathTime_ = 0.0f;

    // The frame being recorded.
    FrameKind kind_ = FrameKind::None;
    bool counted_ = false;
    bool captureThisFrame_ = false;
    // In an isolated frame: whether the presentation pass has had its depth cleared again.
    bool depthRestored_ = false;
    uint32_t slot_ = 0;
    Clock::time_point recordStart_{};
    double lastRecordMs_ = 0.0;
    // Per slot: the kind of counted frame whose timestamps are still to be read.
    std::array<FrameKind, GlkSwapChain::FRAMES_IN_FLIGHT> pending_{};

    std::array<std::vector<double>, TIMED_PASS_COUNT> passSamplesMs_;
    std::array<std::vector<double>, TIMED_PASS_COUNT> isolatedPassSamplesMs_;
    std::vector<double> isolatedPeriodsMs_;
    std::vector<double> floorPassSamplesMs_;
    std::vector<double> framePeriodsMs_;
    std::vector<double> floorPeriodsMs_;
    std::vector<double> recordingMs_;
};

}  // namespace glk
