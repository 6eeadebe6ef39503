/*
 * Fills in the Vulkan structures for two recurring steps of command recording: opening a render
 * pass that covers a whole target, and changing a colour image's layout with a barrier. Nothing is
 * submitted or kept here; a function either writes into the caller's command buffer or returns a
 * plain structure. The recording barrier function builds its structure through the returning one,
 * so both cover the same part of the image.
 */
#include "gpu/CommandRecording.h"

namespace glk {

void beginRenderPassOverTarget(VkCommandBuffer commandBuffer, VkRenderPass renderPass, VkFramebuffer framebuffer,
                               VkExtent2D extent, const VkClearValue* clearValues, uint32_t clearCount) {
    VkRenderPassBeginInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    info.renderPass = renderPass;
    info.framebuffer = framebuffer;
    info.renderArea.offset = {0, 0};
    info.renderArea.extent = extent;
    info.clearValueCount = clearCount;
    info.pClearValues = clearValues;
    // The render pass is left open: the caller records its draws and ends it.
    vkCmdBeginRenderPass(commandBuffer, &info, VK_SUBPASS_CONTENTS_INLINE);

    VkViewport viewport{};
    viewport.x = 0.0f;
    viewport.y = 0.0f;
    viewport.width = static_cast<float>(extent.width);
    viewport.height = static_cast<float>(extent.height);
    viewport.minDepth = 0.0f;
    viewport.maxDepth = 1.0f;
    vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
    // The same extent as the viewport, in whole pixels: a target of 800 by 600 gives a viewport of
    // 800.0 by 600.0 and a scissor of 800 by 600, both from the origin.
    const VkRect2D scissor{{0, 0}, extent};
    vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
}

VkImageMemoryBarrier colorImageBarrier(VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags srcAccess,
                                       VkAccessFlags dstAccess) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    // Base mip 0, one level, base layer 0, one layer. Further levels or layers of an image would
    // keep their old layout.
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    return barrier;
}

void recordColorImageBarrier(VkCommandBuffer commandBuffer, VkImage image, VkPipelineStageFlags srcStage,
                             VkPipelineStageFlags dstStage, VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                             VkImageLayout from, VkImageLayout to) {
    const VkImageMemoryBarrier barrier = colorImageBarrier(image, from, to, srcAccess, dstAccess);
    vkCmdPipelineBarrier(commandBuffer, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
}

}  // namespace glk
