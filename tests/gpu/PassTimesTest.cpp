#include <optional>

#include "GpuFixture.h"
#include "gpu/GpuBuffer.h"
#include "overlay/PassTimes.h"
#include "present/FramePass.h"
#include "present/GlkRenderer.h"

namespace glk::test {
namespace {

using PassTimesTest = GpuTest;

// Records one frame with the given passes timed; the blur stand-in fills a large buffer, so it
// takes measurable time on any GPU.
void drawTimedFrame(GlkRenderer& renderer, PassTimes& times, VkBuffer work, VkDeviceSize workSize, bool withBlur) {
    VkCommandBuffer commandBuffer = renderer.startFrame();
    ASSERT_NE(commandBuffer, VK_NULL_HANDLE);
    times.frameStarted(commandBuffer);
    if (withBlur) {
        times.passBegins(commandBuffer, FramePass::Blur);
        // The previous frame filled the same buffer.
        VkMemoryBarrier earlierFill{};
        earlierFill.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        earlierFill.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        earlierFill.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1,
                             &earlierFill, 0, nullptr, 0, nullptr);
        vkCmdFillBuffer(commandBuffer, work, 0, workSize, 0x3f800000u);
        times.passEnds(commandBuffer, FramePass::Blur);
    }
    renderer.openPresentPass(commandBuffer);
    times.passBegins(commandBuffer, FramePass::ForwardObjects);
    times.passEnds(commandBuffer, FramePass::ForwardObjects);
    renderer.closePresentPass(commandBuffer);
    times.frameRecorded(commandBuffer);
    renderer.finishFrame(false);
}

// Times are read when a frame slot comes round again, so each frame's figures appear two frames
// later; a pass that stops running disappears rather than keeping its old figure.
TEST_F(PassTimesTest, PassesThatRanShowTimesWithinTheFrameAndOthersNone) {
    ASSERT_TRUE(PassTimes::available(device()));
    GlkRenderer renderer{window(), device()};
    PassTimes times{device(), renderer};
    constexpr VkDeviceSize WORK_SIZE = VkDeviceSize{64} << 20;
    const GpuBuffer work =
        device().makeBuffer(WORK_SIZE, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);

    drawTimedFrame(renderer, times, work.buffer(), WORK_SIZE, true);
    drawTimedFrame(renderer, times, work.buffer(), WORK_SIZE, true);
    EXPECT_FALSE(times.frameMs().has_value()) << "nothing can have been read before a slot came round";
    EXPECT_FALSE(times.meanMs(FramePass::Blur).has_value());

    drawTimedFrame(renderer, times, work.buffer(), WORK_SIZE, true);
    drawTimedFrame(renderer, times, work.buffer(), WORK_SIZE, true);
    const std::optional<double> frame = times.frameMs();
    const std::optional<double> blur = times.lastMs(FramePass::Blur);
    const std::optional<double> forward = times.lastMs(FramePass::ForwardObjects);
    ASSERT_TRUE(frame && blur && forward);
    EXPECT_GT(*blur, 0.01) << "filling 64 MiB takes time";
    EXPECT_GE(*forward, 0.0);
    // Each pass runs from the end of the one before, so together they fit in the frame.
    EXPECT_LE(*blur + *forward, *frame * 1.0001 + 1e-6);
    EXPECT_TRUE(times.meanMs(FramePass::Blur).has_value());
    for (FramePass never :
         {FramePass::Geometry, FramePass::Ssao, FramePass::ParticleCompute, FramePass::ParticleDraw}) {
        EXPECT_FALSE(times.meanMs(never) || times.lastMs(never)) << FRAME_PASS_NAMES[static_cast<size_t>(never)].label;
    }

    // The blur stops (SSAO switched off): once those frames are read, it shows no figure.
    for (int i = 0; i < 4; ++i) {
        drawTimedFrame(renderer, times, work.buffer(), WORK_SIZE, false);
    }
    EXPECT_FALSE(times.meanMs(FramePass::Blur).has_value());
    EXPECT_FALSE(times.lastMs(FramePass::Blur).has_value());
    EXPECT_TRUE(times.meanMs(FramePass::ForwardObjects).has_value());
    vkDeviceWaitIdle(device().logicalDevice());
}

}  // namespace
}  // namespace glk::test
