#pragma once

#include <vulkan/vulkan.h>

#include "gpu/GlkDevice.h"
#include "gpu/Owned.h"

namespace glk {

// Lets the benchmark close the presentation pass between two passes drawn inside it and open
// it again over the same framebuffer, so that a timestamp and a wait can go between them
// (both are only allowed outside a render pass). The two render passes here are compatible
// with the presentation pass and keep what it drew.
class PresentPassSplit {
public:
    // The frame's swap-chain image, its framebuffer and their size.
    struct Target {
        VkImage colourImage = VK_NULL_HANDLE;
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        VkExtent2D extent{};
    };

    PresentPassSplit(const GlkDevice& device, VkFormat colourFormat, VkFormat depthFormat);

    // The presentation pass does not keep its depth buffer once it ends: the first break in a
    // frame clears it again (to the far plane, as the presentation pass does) in an instance
    // of its own, so the passes after the break test against a defined depth.
    void restoreDepth(VkCommandBuffer commandBuffer, const Target& target) const;
    // Opens the presentation pass again, keeping colour and depth.
    void resume(VkCommandBuffer commandBuffer, const Target& target) const;

private:
    Owned<VkRenderPass> makeRenderPass(VkFormat colourFormat, VkFormat depthFormat, VkAttachmentLoadOp depthLoad) const;

    const GlkDevice& device_;
    Owned<VkRenderPass> clearDepthPass_;
    Owned<VkRenderPass> resumePass_;
};

}  // namespace glk
