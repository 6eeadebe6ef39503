#include "bench/PresentPassSplit.h"

#include <array>

#include "gpu/CommandRecording.h"

namespace glk {

namespace {

// The render passes' own dependency has to be the presentation pass's, which does not cover
// loading: this orders the loads after what the instance before wrote, and moves the colour
// image out of the presentation layout that instance left it in.
void afterEarlierInstance(VkCommandBuffer commandBuffer, VkImage colourImage) {
    const VkPipelineStageFlags attachmentStages = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT |
                                                  VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                                  VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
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
      resumePass_{makeRenderPass(colourFormat, depthFormat, VK_ATTACHMENT_LOAD_OP_LOAD)} {}

Owned<VkRenderPass> PresentPassSplit::makeRenderPass(VkFormat colourFormat, VkFormat depthFormat,
                                                     VkAttachmentLoadOp depthLoad) const {
    // Same formats, samples and subpass as the presentation pass: its framebuffers and
    // pipelines work with these passes too.
    VkAttachmentDescription colour{};
    colour.format = colourFormat;
    colour.samples = VK_SAMPLE_COUNT_1_BIT;
    colour.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
    colour.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    colour.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    colour.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    colour.initialLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    colour.finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;

    VkAttachmentDescription depth = colour;
    depth.format = depthFormat;
    depth.loadOp = depthLoad;
    depth.initialLayout = depthLoad == VK_ATTACHMENT_LOAD_OP_LOAD ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL
                                                                  : VK_IMAGE_LAYOUT_UNDEFINED;
    depth.finalLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;

    const VkAttachmentReference colourRef{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const VkAttachmentReference depthRef{1, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colourRef;
    subpass.pDepthStencilAttachment = &depthRef;

    // Compatibility asks for the presentation pass's dependency exactly.
    VkSubpassDependency dependency{};
    dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
    dependency.dstSubpass = 0;
    dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT |
                              VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    dependency.srcAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    dependency.dstStageMask =
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
    dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;

    const std::array<VkAttachmentDescription, 2> attachments{colour, depth};
    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = static_cast<uint32_t>(attachments.size());
    info.pAttachments = attachments.data();
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 1;
    info.pDependencies = &dependency;
    return device_.create(info, "failed to create render pass!");
}

void PresentPassSplit::restoreDepth(VkCommandBuffer commandBuffer, const Target& target) const {
    std::array<VkClearValue, 2> clearValues{};
    clearValues[1].depthStencil = {1.0f, 0};
    afterEarlierInstance(commandBuffer, target.colourImage);
    beginRenderPassOverTarget(commandBuffer, clearDepthPass_.get(), target.framebuffer, target.extent,
                              clearValues.data(), static_cast<uint32_t>(clearValues.size()));
    vkCmdEndRenderPass(commandBuffer);
}

void PresentPassSplit::resume(VkCommandBuffer commandBuffer, const Target& target) const {
    afterEarlierInstance(commandBuffer, target.colourImage);
    beginRenderPassOverTarget(commandBuffer, resumePass_.get(), target.framebuffer, target.extent, nullptr, 0);
}

}  // namespace glk
