#pragma once

#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/GlkDevice.h"

namespace glk {

// Render targets of the geometry pass: view-space position and normal (RGBA16F) plus depth,
// with the render pass and framebuffer that write them and the sampler the SSAO pass reads
// them through. Sized once; a later swap-chain resize leaves it as it is.
class GBuffer {
public:
    static constexpr VkFormat COLOR_FORMAT = VK_FORMAT_R16G16B16A16_SFLOAT;

    // Depth formats in order of preference.
    static const std::vector<VkFormat>& depthCandidates();

    GBuffer(GlkDevice& device, VkExtent2D extent);
    ~GBuffer();

    GBuffer(const GBuffer&) = delete;
    GBuffer& operator=(const GBuffer&) = delete;

    VkDescriptorImageInfo positionImageInfo() const;
    VkDescriptorImageInfo normalImageInfo() const;

    VkExtent2D extent() const { return extent_; }
    VkRenderPass renderPass() const { return renderPass_; }
    VkFramebuffer framebuffer() const { return framebuffer_; }
    VkFormat depthFormat() const { return depthFormat_; }
    VkImage positionImage() const { return positionImage_; }
    VkImage normalImage() const { return normalImage_; }
    VkImage depthImage() const { return depthImage_; }

private:
    void createImages();
    void createViews();
    void createRenderPass();
    void createFramebuffer();

    GlkDevice& device_;
    VkExtent2D extent_;
    VkImage positionImage_ = VK_NULL_HANDLE;
    VkDeviceMemory positionMemory_ = VK_NULL_HANDLE;
    VkImageView positionView_ = VK_NULL_HANDLE;
    VkImage normalImage_ = VK_NULL_HANDLE;
    VkDeviceMemory normalMemory_ = VK_NULL_HANDLE;
    VkImageView normalView_ = VK_NULL_HANDLE;
    VkImage depthImage_ = VK_NULL_HANDLE;
    VkDeviceMemory depthMemory_ = VK_NULL_HANDLE;
    VkImageView depthView_ = VK_NULL_HANDLE;
    VkSampler sampler_ = VK_NULL_HANDLE;
    VkRenderPass renderPass_ = VK_NULL_HANDLE;
    VkFramebuffer framebuffer_ = VK_NULL_HANDLE;
    VkFormat depthFormat_ = VK_FORMAT_UNDEFINED;
};

}  // namespace glk
