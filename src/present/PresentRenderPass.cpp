/*
 * Builds a render pass with one subpass, one colour attachment and one depth attachment. The
 * caller's PresentPassOps choose the load operations, the starting layouts and whether depth is
 * stored; the rest is fixed here, which keeps the variants compatible. The returned Owned handle
 * holds the pass.
 */
#include "present/PresentRenderPass.h"

#include <array>

namespace glk {

Owned<VkRenderPass> makePresentRenderPass(const GlkDevice& device, VkFormat colourFormat, VkFormat depthFormat,
                                          const PresentPassOps& ops) {
    VkAttachmentDescription colour{};
    colour.format = colourFormat;
    colour.samples = VK_SAMPLE_COUNT_1_BIT;
    colour.loadOp = ops.colourLoad;
    colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    colour.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    colour.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    colour.initialLayout = ops.colourInitialLayout;
    colour.finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;

    // The copy carries over the sample count and the unused stencil operations. Each field that
    // differs has to be overwritten below; without that, depth would inherit the presentation
    // layout as its final one.
    VkAttachmentDescription depth = colour;
    depth.format = depthFormat;
    depth.loadOp = ops.depthLoad;
    depth.storeOp = ops.depthStore;
    depth.initialLayout = ops.depthInitialLayout;
    depth.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;

    // The leading 0 and 1 are positions in the attachments array below, so colour must stay first
    // there and depth second.
    const VkAttachmentReference colourRef{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference depthRef{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colourRef;
    subpass.pDepthStencilAttachment = &depthRef;

    VkSubpassDependency dependency{};
    dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
    dependency.dstSubpass = 0;
    // The depth buffer of an image was last written by the late fragment tests of an earlier
    // frame; without that stage and write in the first scope nothing orders the two writes.
    dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT |
                              VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    dependency.srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    // A depth clear runs in the early fragment tests and a colour clear at colour output, so both
    // stages have to wait for the earlier work.
    dependency.dstStageMask =
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
    dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    dependency.dependencyFlags = 0;

    const std::array<VkAttachmentDescription, 2> attachments{colour, depth};
    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = static_cast<uint32_t>(attachments.size());
    info.pAttachments = attachments.data();
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 1;
    info.pDependencies = &dependency;
    return device.create(info, "failed to create render pass!");
}

}  // namespace glk
