#pragma once

#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/GlkDevice.h"

namespace glk {

// Render targets of the geometry pass: view-space position and normal (RGBA16F) plus depth,
// with the render pass and framebuffer that write them and the sampler the SSAO pass reads
// them through. Sized once: a new window size gets a new G-buffer.
class GBuffer {
public:
    static constexpr VkFormat COLOR_FORMAT = VK_FORMAT_R16G16B16A16_SFLOAT;
    static constexpr VkFormatFeatureFlags DEPTH_FEATURES =
        VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;

    // Depth formats in order of preference; the chosen one must also be sampled by the occlusion
    // passes.
    static const std::vector<VkFormat>& depthCandidates();

    GBuffer(GlkDevice& device, VkExtent2D extent);

    GBuffer(const GBuffer&) = delete;
    GBuffer& operator=(const GBuffer&) = delete;

    VkDescriptorImageInfo positionImageInfo() const;
    VkDescriptorImageInfo normalImageInfo() const;
    // Depth as the occlusion passes read it, in the read-only layout the geometry pass leaves it in.
    VkDescriptorImageInfo depthImageInfo() const;

    VkExtent2D extent() const { return extent_; }
    VkRenderPass renderPass() const { return renderPass_.get(); }
    VkFramebuffer framebuffer() const { return framebuffer_.get(); }
    VkFormat depthFormat() const { return depthFormat_; }
    VkImage positionImage() const { return positionImage_.image(); }
    VkImage normalImage() const { return normalImage_.image(); }
    VkImage depthImage() const { return depthImage_.image(); }

private:
    void createImages();
    void createViews();
    void createRenderPass();
    void createFramebuffer();

    GlkDevice& device_;
    VkExtent2D extent_;
    VkFormat depthFormat_ = VK_FORMAT_UNDEFINED;
    // Destroyed in reverse: framebuffer, render pass, sampler, then view, image and memory of
    // position, normal and depth.
    GpuImage depthImage_;
    Owned<VkImageView> depthView_;
    GpuImage normalImage_;
    Owned<VkImageView> normalView_;
    GpuImage positionImage_;
    Owned<VkImageView> positionView_;
    Owned<VkSampler> sampler_;
    Owned<VkRenderPass> renderPass_;
    Owned<VkFramebuffer> framebuffer_;
};

}  // namespace glk
