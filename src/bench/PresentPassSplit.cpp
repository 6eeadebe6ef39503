/*
 * Records the commands that break a presentation pass in two and carry on over the same
 * framebuffer. Both entry points first record a barrier against the instance before, then begin
 * one of two render passes built in the constructor, which differ in how they treat depth at the
 * start. At the first break in a frame restoreDepth() has to come before resume(), which loads the
 * depth stored there. After resume() the render pass is left open for the caller to draw in and
 * end.
 */
#include "bench/PresentPassSplit.h"

#include <array>

#include "gpu/CommandRecording.h"
#include "present/PresentRenderPass.h"

namespace glk {

namespace {

// The render passes' own dependency has to be the presentation pass's, which does not cover
// loading: this orders the loads after what the instance before wrote, and moves the colour
// image out of the presentation layout that instance left it in.
void afterEarlierInstance(VkCommandBuffer commandBuffer, VkImage colourImage) {
    // Depth is loaded in the early fragment tests and stored in the late ones, so both stages join
    // colour output on each side of the barrier.
    const VkPipelineStageFlags attachmentStages = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT |
                                                  VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                                  VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    // Depth keeps its layout here, so a global memory barrier is enough and no depth image has to
    // be passed in.
    VkMemoryBarrier depthWritten{};
    depthWritten.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    depthWritten.srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    depthWritten.dstAccessMask =
        VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    const VkImageMemoryBarrier colourWritten =
        colorImageBarrier(colourImage, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                          VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                          VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
    vkCmdPipelineBarrier(commandBuffer, attachmentStages, attachmentStages, 0, 1, &depthWritten, 0, nullptr, 1,
                         &colourWritten);
}

}  // namespace

PresentPassSplit::PresentPassSplit(const GlkDevice& device, VkFormat colourFormat, VkFormat depthFormat)
    : device_{device},
      clearDepthPass_{makeRenderPass(colourFormat, depthFormat, VK_ATTACHMENT_LOAD_OP_CLEAR)},
      resumePass_{makeRenderPass(colourFormat, depthFormat, VK_ATTACHMENT_LOAD_OP_LOAD)} {
    device.nameObject(clearDepthPass_, "bench depth-restoring presentation render pass");
    device.nameObject(resumePass_, "bench resuming presentation render pass");
}

Owned<VkRenderPass> PresentPassSplit::makeRenderPass(VkFormat colourFormat, VkFormat depthFormat,
                                                     VkAttachmentLoadOp depthLoad) const {
    PresentPassOps ops;
    ops.colourLoad = VK_ATTACHMENT_LOAD_OP_LOAD;
    ops.colourInitialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    ops.depthLoad = depthLoad;
    // Loading has to name the layout the contents are in, since a transition from UNDEFINED may
    // discard them; a clear overwrites them anyway.
    ops.depthInitialLayout = depthLoad == VK_ATTACHMENT_LOAD_OP_LOAD ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
                                                                     : VK_IMAGE_LAYOUT_UNDEFINED;
    // The pass after a break loads the depth this one leaves.
    ops.depthStore = VK_ATTACHMENT_STORE_OP_STORE;
    return makePresentRenderPass(device_, colourFormat, depthFormat, ops);
}

void PresentPassSplit::restoreDepth(VkCommandBuffer commandBuffer, const Target& target) const {
    // Clear values are indexed by attachment, so depth at index 1 needs an array of two; entry 0
    // is ignored because colour is loaded.
    std::array<VkClearValue, 2> clearValues{};
    clearValues[1].depthStencil = {1.0f, 0};
    afterEarlierInstance(commandBuffer, target.colourImage);
    beginRenderPassOverTarget(commandBuffer, clearDepthPass_.get(), target.framebuffer, target.extent,
                              clearValues.data(), static_cast<uint32_t>(clearValues.size()));
    vkCmdEndRenderPass(commandBuffer);
}

void PresentPassSplit::resume(VkCommandBuffer commandBuffer, const Target& target) const {
    // Needed even straight after restoreDepth(), whose own instance has just written depth.
    afterEarlierInstance(commandBuffer, target.colourImage);
    beginRenderPassOverTarget(commandBuffer, resumePass_.get(), target.framebuffer, target.extent, nullptr, 0);
}

}  // namespace glk
