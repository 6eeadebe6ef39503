#pragma once

#include <cstdint>

#include <vulkan/vulkan.h>

namespace glk {

// Begins a render pass over the whole target with inline contents and sets the dynamic
// viewport (depth 0..1, no flip) and scissor to match, which every pipeline here expects.
void beginRenderPassOverTarget(VkCommandBuffer commandBuffer, VkRenderPass renderPass, VkFramebuffer framebuffer,
                               VkExtent2D extent, const VkClearValue* clearValues, uint32_t clearCount);

// A barrier over mip 0, layer 0 of a colour image that stays on its queue family.
VkImageMemoryBarrier colorImageBarrier(VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags srcAccess,
                                       VkAccessFlags dstAccess);

// Records `colorImageBarrier` between the given stages.
void recordColorImageBarrier(VkCommandBuffer commandBuffer, VkImage image, VkPipelineStageFlags srcStage,
                             VkPipelineStageFlags dstStage, VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                             VkImageLayout from, VkImageLayout to);

}  // namespace glk
