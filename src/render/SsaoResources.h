#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <vulkan/vulkan.h>

#include "gpu/GlkDevice.h"

namespace glk {

// Everything of the ambient-occlusion technique that is not a pipeline: the sample kernel
// (uniform buffer), the 4x4 rotation noise, the raw and blurred R8 occlusion targets with
// their render passes and framebuffers, and the samplers. Sized once, like the G-buffer.
class SsaoResources {
public:
    static constexpr uint32_t KERNEL_SIZE = 64;
    static constexpr uint32_t NOISE_SIZE = 4;  // texels per side
    static constexpr VkDeviceSize KERNEL_BYTES = KERNEL_SIZE * sizeof(glm::vec4);
    static constexpr VkFormat NOISE_FORMAT = VK_FORMAT_R32G32B32A32_SFLOAT;
    static constexpr VkFormat OCCLUSION_FORMAT = VK_FORMAT_R8_UNORM;

    SsaoResources(GlkDevice& device, VkExtent2D extent);
    ~SsaoResources();

    SsaoResources(const SsaoResources&) = delete;
    SsaoResources& operator=(const SsaoResources&) = delete;

    VkDescriptorBufferInfo kernelBufferInfo() const;
    VkDescriptorImageInfo noiseImageInfo() const;
    VkDescriptorImageInfo ssaoImageInfo() const;
    VkDescriptorImageInfo blurredImageInfo() const;

    VkExtent2D extent() const { return extent_; }
    const std::vector<glm::vec4>& kernel() const { return kernel_; }
    VkBuffer kernelBuffer() const { return kernelBuffer_; }
    VkImage noiseImage() const { return noiseImage_; }
    VkImage ssaoImage() const { return ssaoImage_; }
    VkImage blurImage() const { return blurImage_; }
    VkRenderPass ssaoRenderPass() const { return ssaoRenderPass_; }
    VkRenderPass blurRenderPass() const { return blurRenderPass_; }
    VkFramebuffer ssaoFramebuffer() const { return ssaoFramebuffer_; }
    VkFramebuffer blurFramebuffer() const { return blurFramebuffer_; }

private:
    void uploadKernel();
    void uploadNoise();
    void recordNoiseCopy(VkCommandBuffer commandBuffer, VkBuffer staging) const;
    void createOcclusionTargets();
    VkRenderPass makeOcclusionRenderPass(const char* failureMessage) const;
    VkFramebuffer makeOcclusionFramebuffer(VkRenderPass renderPass, VkImageView view,
                                           const char* failureMessage) const;

    GlkDevice& device_;
    VkExtent2D extent_;
    std::vector<glm::vec4> kernel_;
    VkBuffer kernelBuffer_ = VK_NULL_HANDLE;
    VkDeviceMemory kernelMemory_ = VK_NULL_HANDLE;
    VkImage noiseImage_ = VK_NULL_HANDLE;
    VkDeviceMemory noiseMemory_ = VK_NULL_HANDLE;
    VkImageView noiseView_ = VK_NULL_HANDLE;
    VkSampler noiseSampler_ = VK_NULL_HANDLE;
    VkImage ssaoImage_ = VK_NULL_HANDLE;
    VkDeviceMemory ssaoMemory_ = VK_NULL_HANDLE;
    VkImageView ssaoView_ = VK_NULL_HANDLE;
    VkImage blurImage_ = VK_NULL_HANDLE;
    VkDeviceMemory blurMemory_ = VK_NULL_HANDLE;
    VkImageView blurView_ = VK_NULL_HANDLE;
    VkSampler ssaoSampler_ = VK_NULL_HANDLE;
    VkRenderPass ssaoRenderPass_ = VK_NULL_HANDLE;
    VkRenderPass blurRenderPass_ = VK_NULL_HANDLE;
    VkFramebuffer ssaoFramebuffer_ = VK_NULL_HANDLE;
    VkFramebuffer blurFramebuffer_ = VK_NULL_HANDLE;
};

}  // namespace glk
