/*
 * Opens a render pass and sets viewport and scissor from the one extent, so the three areas cannot
 * disagree and the caller can bind a pipeline and draw next.
 */
#include "gpu/RenderPassRecording.h"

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
    // Vulkan matches clear values to attachments by index, so the array must reach the last
    // attachment that clears; it is read during the call only.
    info.pClearValues = clearValues;
    vkCmdBeginRenderPass(commandBuffer, &info, VK_SUBPASS_CONTENTS_INLINE);

    VkViewport viewport{};
    viewport.x = 0.0f;
    viewport.y = 0.0f;
    viewport.width = static_cast<float>(extent.width);
    viewport.height = static_cast<float>(extent.height);
    viewport.minDepth = 0.0f;
    viewport.maxDepth = 1.0f;
    vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
    const VkRect2D scissor{{0, 0}, extent};
    vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
}

}  // namespace glk
