/*
 * Runs a real swap chain through creation, replacement and a series of frames. A frame acquires an
 * image, may submit compute work, records a small render pass and submits it, and that last
 * submission moves on to the next slot. The slot number, 0 or 1, selects the fences, command
 * buffers and uniform memory, so the tests follow it closely. Before a swap chain is replaced,
 * results are read or command buffers are freed, the tests wait for the device to become idle.
 */
#include <array>
#include <cstring>
#include <vector>

#include "GpuFixture.h"
#include "PresentFrames.h"
#include "pipeline/Particle.h"
#include "present/GlkSwapChain.h"

namespace glk::test {
namespace {

// Two primary command buffers from the device's pool, freed with the object.
struct CommandBufferPair {
    // GoogleTest's fatal assertions can't be used in a constructor, so a failed allocation is
    // recorded and the test goes on.
    explicit CommandBufferPair(const GlkDevice& owner) : device{owner} {
        VkCommandBufferAllocateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        info.commandPool = device.commandPool();
        info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        info.commandBufferCount = 2;
        EXPECT_EQ(vkAllocateCommandBuffers(device.logicalDevice(), &info, buffers.data()), VK_SUCCESS);
    }
    // Vulkan forbids freeing a command buffer that is still executing, so a test must wait for the
    // device before this object goes out of scope.
    ~CommandBufferPair() { vkFreeCommandBuffers(device.logicalDevice(), device.commandPool(), 2, buffers.data()); }
    // A copy would free the same two buffers a second time.
    CommandBufferPair(const CommandBufferPair&) = delete;
    CommandBufferPair& operator=(const CommandBufferPair&) = delete;

    const GlkDevice& device;
    std::vector<VkCommandBuffer> buffers{VK_NULL_HANDLE, VK_NULL_HANDLE};
};

// A failed assertion returns from this helper only; the caller carries on, with the failure
// recorded.
void beginCommands(VkCommandBuffer commandBuffer) {
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    ASSERT_EQ(vkBeginCommandBuffer(commandBuffer, &begin), VK_SUCCESS);
}

// The smallest graphics work a frame can carry: the presentation pass, cleared and closed.
void recordClearPass(const GlkSwapChain& swapChain, VkCommandBuffer commandBuffer, uint32_t imageIndex) {
    ASSERT_EQ(vkResetCommandBuffer(commandBuffer, 0), VK_SUCCESS);
    beginCommands(commandBuffer);
    // The clear values are matched to attachments by index: color is 0 and depth is 1. A depth of
    // 1 is the far end of the range.
    std::array<VkClearValue, 2> clears{};
    clears[0].color = {{0.1f, 0.1f, 0.1f, 1.0f}};
    clears[1].depthStencil = {1.0f, 0};
    VkRenderPassBeginInfo pass{};
    pass.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    pass.renderPass = swapChain.renderPass();
    pass.framebuffer = swapChain.framebuffer(imageIndex);
    pass.renderArea.extent = swapChain.extent();
    pass.clearValueCount = static_cast<uint32_t>(clears.size());
    pass.pClearValues = clears.data();
    vkCmdBeginRenderPass(commandBuffer, &pass, VK_SUBPASS_CONTENTS_INLINE);
    vkCmdEndRenderPass(commandBuffer);
    ASSERT_EQ(vkEndCommandBuffer(commandBuffer), VK_SUCCESS);
}

// Polls without waiting. Any result other than VK_SUCCESS counts as not signalled, including an
// error.
bool fenceSignalled(const GlkDevice& device, VkFence fence) {
    return vkGetFenceStatus(device.logicalDevice(), fence) == VK_SUCCESS;
}

using SwapChainTest = GpuTest;

TEST_F(SwapChainTest, FreshSwapChainCoversTheWindowAndItsFirstFrameNeedsNoWait) {
    // The capture has to exist before the swap chain, whose construction prints the present mode.
    CoutCapture output;
    GlkSwapChain swapChain{device(), window().extent()};

    EXPECT_EQ(output.count("Present mode: Mailbox\n"), 1u) << output.text();
    EXPECT_EQ(swapChain.extent().width, 256u);
    EXPECT_EQ(swapChain.extent().height, 256u);
    EXPECT_FLOAT_EQ(swapChain.aspectRatio(), 1.0f);
    // The surface asks for at least three images here; one more is requested.
    EXPECT_GE(swapChain.imageCount(), 4u);
    EXPECT_EQ(swapChain.imageFormat(), VK_FORMAT_B8G8R8A8_SRGB);
    EXPECT_EQ(swapChain.depthFormat(), VK_FORMAT_D32_SFLOAT);
    EXPECT_EQ(swapChain.currentFrame(), 0u);
    // The fences must start out signalled: nothing has been submitted yet, so a first wait on an
    // unsignalled fence would never end.
    for (uint64_t slot = 0; slot < GlkSwapChain::FRAMES_IN_FLIGHT; ++slot) {
        EXPECT_TRUE(fenceSignalled(device(), swapChain.inFlight(slot))) << "slot " << slot;
        EXPECT_TRUE(fenceSignalled(device(), swapChain.computeInFlight(slot))) << "slot " << slot;
    }
    EXPECT_NE(swapChain.inFlight(0), swapChain.inFlight(1));
    EXPECT_NE(swapChain.computeInFlight(0), swapChain.computeInFlight(1));
}

TEST_F(SwapChainTest, ReplacementTakesOverTheSurfaceAndStartsAtSlotZero) {
    CoutCapture output;
    auto first = std::make_shared<GlkSwapChain>(device(), window().extent());
    CommandBufferPair graphics{device()};
    uint32_t image = 0;
    ASSERT_EQ(first->acquireImage(&image), VK_SUCCESS);
    recordClearPass(*first, graphics.buffers[0], image);
    // Submitting one frame moves the old swap chain to slot 1, so the later check that the
    // replacement is at slot 0 can't pass just because the old number was 0 as well.
    ASSERT_EQ(first->submitFrame(&graphics.buffers[0], &image, false), VK_SUCCESS);
    ASSERT_EQ(first->currentFrame(), 1u);

    // The frame just submitted may still be using the old swap chain's objects, so it has to
    // finish before they are replaced and destroyed.
    vkDeviceWaitIdle(device().logicalDevice());
    GlkSwapChain second{device(), window().extent(), first};
    EXPECT_EQ(first.use_count(), 1) << "the replacement must not keep the old object alive";
    EXPECT_TRUE(second.formatsMatch(*first));
    EXPECT_EQ(second.currentFrame(), 0u);
    EXPECT_NE(second.renderPass(), first->renderPass());
    // The old swap chain is destroyed before the new one draws, which shows that the replacement
    // needs nothing from it afterwards.
    first.reset();

    ASSERT_EQ(second.acquireImage(&image), VK_SUCCESS);
    recordClearPass(second, graphics.buffers[1], image);
    EXPECT_EQ(second.submitFrame(&graphics.buffers[1], &image, false), VK_SUCCESS);
    EXPECT_EQ(second.currentFrame(), 1u);
    EXPECT_EQ(output.count("Present mode: Mailbox\n"), 2u) << output.text();
    vkDeviceWaitIdle(device().logicalDevice());
}

// A stand-in for the particle step: the compute work of slot s copies the other slot's buffer
// into its own and stamps the frame number into the first word, so a frame reads what the
// previous frame wrote, as the simulation does. Consecutive compute submissions are not
// ordered by any semaphore, so like the real step it orders itself after the previous one
// with a barrier at its start.
struct ComputeStandIn {
    std::array<VkBuffer, 2> slots{};
    std::vector<uint64_t> slotsSeen;
    std::vector<uint64_t> countsSeen;
    std::vector<VkPipelineLayout> layoutsSeen;
    std::vector<VkPipeline> pipelinesSeen;
    uint32_t frame = 0;

    static constexpr VkDeviceSize SIZE = 256;

    // Notes the arguments it was called with, then records the copy and the stamp. The test
    // compares these notes with the slots, counts and handles it passed in.
    void operator()(VkCommandBuffer commandBuffer, VkPipelineLayout layout, VkPipeline pipeline, uint64_t count,
                    uint64_t slot) {
        slotsSeen.push_back(slot);
        countsSeen.push_back(count);
        layoutsSeen.push_back(layout);
        pipelinesSeen.push_back(pipeline);
        beginCommands(commandBuffer);
        VkMemoryBarrier afterPreviousStep{};
        afterPreviousStep.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        afterPreviousStep.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        // Both kinds of access are needed: the copy reads what the previous step wrote, and the
        // copy and the fill overwrite a buffer that an earlier step may have written.
        afterPreviousStep.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
        vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1,
                             &afterPreviousStep, 0, nullptr, 0, nullptr);
        // Copies bytes 4 to 255 and leaves the first word to the fill. The two writes don't
        // overlap, so no barrier is needed between them.
        const VkBufferCopy carry{4, 4, SIZE - 4};
        vkCmdCopyBuffer(commandBuffer, slots[1 - slot], slots[slot], 1, &carry);
        vkCmdFillBuffer(commandBuffer, slots[slot], 0, 4, frame);
        EXPECT_EQ(vkEndCommandBuffer(commandBuffer), VK_SUCCESS);
    }
};

TEST_F(SwapChainTest, ComputeAndGraphicsOfAFrameShareOneSlot) {
    GlkSwapChain swapChain{device(), window().extent()};
    CommandBufferPair graphics{device()};
    const std::vector<VkCommandBuffer> compute = device().allocateComputeCommandBuffers(2);
    // Both buffers start with this pattern, so any byte the copies carry along must still be 0xAB
    // at the end.
    const std::vector<uint8_t> pattern(ComputeStandIn::SIZE, 0xAB);
    const VkBufferUsageFlags usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    HostBuffer slot0{device(), ComputeStandIn::SIZE, usage, pattern.data()};
    HostBuffer slot1{device(), ComputeStandIn::SIZE, usage, pattern.data()};
    ComputeStandIn standIn;
    standIn.slots = {slot0.buffer(), slot1.buffer()};
    std::array<std::array<uint8_t, 20>, 2> uniforms{};
    const std::vector<void*> mapped{uniforms[0].data(), uniforms[1].data()};
    // These handles are made-up numbers. The recorder only stores them and passes them to no
    // Vulkan call, which is what makes them usable here.
    const auto layout = reinterpret_cast<VkPipelineLayout>(uintptr_t{0x1234});
    const auto pipeline = reinterpret_cast<VkPipeline>(uintptr_t{0x5678});

    // Five frames use the slots in the order 0, 1, 0, 1, 0, so each slot is reused at least once
    // and the two end with different frame numbers.
    constexpr uint32_t FRAMES = 5;
    std::vector<uint64_t> graphicsSlots;
    for (uint32_t frame = 1; frame <= FRAMES; ++frame) {
        const uint64_t slot = swapChain.currentFrame();
        graphicsSlots.push_back(slot);
        uint32_t image = 0;
        ASSERT_EQ(swapChain.acquireImage(&image), VK_SUCCESS);
        ParticleComputeParams params{};
        params.deltaTime = static_cast<float>(frame);
        params.emitterPosition[1] = -0.2f;
        standIn.frame = frame;
        // The recorder has to refer to standIn and not copy it, because the frame number is set on
        // standIn before each call and its lists are read after the loop. The count changes with
        // every frame, so a stale value would show up.
        swapChain.submitCompute(compute, mapped, ComputeRecorder{standIn}, layout, pipeline, 131072 + frame,
                                &params);
        ASSERT_EQ(swapChain.currentFrame(), slot) << "the compute submission must not advance the slot";
        recordClearPass(swapChain, graphics.buffers[slot], image);
        // The last argument is true here, where compute work was submitted for the frame, and
        // false in the test that submits none.
        ASSERT_EQ(swapChain.submitFrame(&graphics.buffers[slot], &image, true), VK_SUCCESS);
    }
    vkDeviceWaitIdle(device().logicalDevice());

    EXPECT_EQ(graphicsSlots, (std::vector<uint64_t>{0, 1, 0, 1, 0}));
    EXPECT_EQ(standIn.slotsSeen, graphicsSlots);
    EXPECT_EQ(standIn.countsSeen, (std::vector<uint64_t>{131073, 131074, 131075, 131076, 131077}));
    EXPECT_EQ(standIn.layoutsSeen, std::vector<VkPipelineLayout>(FRAMES, layout));
    EXPECT_EQ(standIn.pipelinesSeen, std::vector<VkPipeline>(FRAMES, pipeline));

    // Each slot's uniform block holds the last parameters submitted in that slot, all 20 bytes.
    for (uint64_t slot = 0; slot < 2; ++slot) {
        ParticleComputeParams expected{};
        // Slot 0 served frames 1, 3 and 5 and slot 1 served frames 2 and 4, so the last values
        // written are 5 and 4.
        expected.deltaTime = slot == 0 ? 5.0f : 4.0f;
        expected.emitterPosition[1] = -0.2f;
        EXPECT_EQ(std::memcmp(uniforms[slot].data(), &expected, sizeof(expected)), 0) << "slot " << slot;
    }
    uint32_t stamp0 = 0;
    uint32_t stamp1 = 0;
    std::memcpy(&stamp0, slot0.contents().data(), 4);
    std::memcpy(&stamp1, slot1.contents().data(), 4);
    EXPECT_EQ(stamp0, 5u);
    EXPECT_EQ(stamp1, 4u);
    // Slot 0's tail was overwritten by a copy from slot 1 in each of its frames, so an intact last
    // byte shows that the data passed between the slots unchanged.
    EXPECT_EQ(slot0.contents().back(), 0xAB);

    // These buffers aren't owned by a CommandBufferPair, so the test returns them to the pool
    // itself, after the wait above.
    vkFreeCommandBuffers(device().logicalDevice(), device().commandPool(), 2, compute.data());
}

}  // namespace
}  // namespace glk::test
