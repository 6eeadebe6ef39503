#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <vulkan/vulkan.h>

#include "gpu/GlkDevice.h"
#include "gpu/PassTimer.h"
#include "present/FramePass.h"
#include "present/FramePassObserver.h"
#include "present/GlkRenderer.h"
#include "present/GlkSwapChain.h"

namespace glk {

// GPU time of each pass of the frames it observes, from timestamps, for display. Each pass is
// timed the way the bench times it: from the end of what ran before it in its command buffer
// (the frame's start stamp for the first) to its own end; the particle compute pass alone in
// its command buffer. Results are read when the frame slot comes round again, never waited
// for, and a pass shows the mean of its last few frames.
class PassTimes : public FramePassObserver {
public:
    static constexpr size_t SAMPLES = 8;

    // Throws when the graphics queue has no timestamps (see `available`).
    PassTimes(const GlkDevice& device, const GlkRenderer& renderer);

    static bool available(const GlkDevice& device);

    // How frame passes are timed, here and by the bench, on a timer whose first passes are
    // numbered as FramePass and whose `wholeFrame` pass brackets the frame's command buffer.
    // At the start of a frame: resets the slot's queries (all `timerPasses` but the compute
    // pass's) and takes the frame's start stamp.
    static void startFrame(const PassTimer& timer, VkCommandBuffer commandBuffer, uint32_t slot, uint32_t timerPasses,
                           uint32_t wholeFrame);
    // Before a pass's begin stamp: the compute pass's queries are reset in its own command buffer.
    static void preparePass(const PassTimer& timer, VkCommandBuffer commandBuffer, uint32_t slot, FramePass pass);
    // Each pass of a frame read back, from the end of what ran before it in its command buffer
    // (`frameStart` for the first) to its own end; the compute pass from its begin. Empty for
    // a pass without stamps.
    static std::array<std::optional<double>, FRAME_PASS_COUNT> passMs(const PassTimer& timer, uint32_t slot,
                                                                      uint64_t frameStart);

    void frameStarted(VkCommandBuffer commandBuffer) override;
    void passBegins(VkCommandBuffer commandBuffer, FramePass pass) override;
    void passEnds(VkCommandBuffer commandBuffer, FramePass pass) override;
    void frameRecorded(VkCommandBuffer commandBuffer) override;

    // Empty for a pass that the last frame read back did not run, or before any frame has.
    std::optional<double> meanMs(FramePass pass) const;
    // The last frame read back: each pass, and the whole from its start to the end of its
    // presentation pass.
    std::optional<double> lastMs(FramePass pass) const { return lastMs_[static_cast<size_t>(pass)]; }
    std::optional<double> frameMs() const { return frameMs_; }

private:
    static constexpr uint32_t WHOLE_FRAME = static_cast<uint32_t>(FRAME_PASS_COUNT);
    static constexpr uint32_t TIMER_PASSES = WHOLE_FRAME + 1;

    struct Recent {
        std::array<double, SAMPLES> ms{};
        size_t count = 0;
        size_t next = 0;
    };

    void collect(uint32_t slot);
    void record(FramePass pass, std::optional<double> ms);

    const GlkRenderer& renderer_;
    PassTimer timer_;
    uint32_t slot_ = 0;
    // Per slot: whether a frame's stamps are still to be read.
    std::array<bool, GlkSwapChain::FRAMES_IN_FLIGHT> pending_{};
    std::array<Recent, FRAME_PASS_COUNT> recent_{};
    std::array<std::optional<double>, FRAME_PASS_COUNT> lastMs_{};
    std::optional<double> frameMs_;
};

}  // namespace glk
