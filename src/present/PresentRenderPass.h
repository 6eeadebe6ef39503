#pragma once

#include <vulkan/vulkan.h>

#include "gpu/GlkDevice.h"
#include "gpu/Owned.h"

namespace glk {

// How one instance of the presentation pass starts and ends. Every variant has the same
// formats, subpass and dependency, so all of them are compatible: the swap chain's
// framebuffers and every pipeline built for the presentation pass work with each.
struct PresentPassOps {
    VkAttachmentLoadOp colourLoad = VK_ATTACHMENT_LOAD_OP_CLEAR;
    VkImageLayout colourInitialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkAttachmentLoadOp depthLoad = VK_ATTACHMENT_LOAD_OP_CLEAR;
    VkImageLayout depthInitialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkAttachmentStoreOp depthStore = VK_ATTACHMENT_STORE_OP_DONT_CARE;
};

// The colour image ends in the presentation layout, the depth image as an attachment.
Owned<VkRenderPass> makePresentRenderPass(const GlkDevice& device, VkFormat colourFormat, VkFormat depthFormat,
                                          const PresentPassOps& ops);

}  // namespace glk
