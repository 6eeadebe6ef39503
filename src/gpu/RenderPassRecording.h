#pragma once

#include <cstdint>

#include <vulkan/vulkan.h>

namespace glk {

// Begins a render pass over the whole target with inline contents and sets the dynamic
// viewport (depth 0..1, no flip) and scissor to match, which every pipeline here expects.
void beginRenderPassOverTarget(VkCommandBuffer commandBuffer, VkRenderPass renderPass, VkFramebuffer framebuffer,
                               VkExtent2D extent, const VkClearValue* clearValues, uint32_t clearCount);

}  // namespace glk
