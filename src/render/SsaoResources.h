#pragma once

#include <cstdint>
#include <vector>

#include <vulkan/vulkan.h>
#include <glm/glm.hpp>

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

    SsaoResources(const SsaoResources&) = delete;
    SsaoResources& operator=(const SsaoResources&) = delete;

    VkDescriptorBufferInfo kernelBufferInfo() const;
    VkDescriptorImageInfo noiseImageInfo() const;
    VkDescriptorImageInfo ssaoImageInfo() const;
    VkDescriptorImageInfo blurredImageInfo() const;

    VkExtent2D extent() const { return extent_; }
    const std::vector<glm::vec4>& kernel() const { return kernel_; }
    VkBuffer kernelBuffer() const { return kernelBuffer_.buffer(); }
    VkImage noiseImage() const { return noiseImage_.image(); }
    VkImage ssaoImage() const { return ssaoImage_.image(); }
    VkImage blurImage() const { return blurImage_.image(); }
    VkRenderPass ssaoRenderPass() const { return ssaoRenderPass_.get(); }
    VkRenderPass blurRenderPass() const { return blurRenderPass_.get(); }
    VkFramebuffer ssaoFramebuffer() const { return ssaoFramebuffer_.get(); }
    VkFramebuffer blurFramebuffer() const { return blurFramebuffer_.get(); }

private:
    void uploadNoise();
    void createOcclusionTargets();
    Owned<VkRenderPass> makeOcclusionRenderPass(const char* failureMessage) const;
    Owned<VkFramebuffer> makeOcclusionFramebuffer(VkRenderPass renderPass, VkImageView view,
                                                  const char* failureMessage) const;

    GlkDevice& device_;
    VkExtent2D extent_;
    // Destroyed in reverse: framebuffers and render passes (blur first), samplers, then view,
    // image and memory of the blurred, raw and noise images, the kernel buffer, the kernel.
    std::vector<glm::vec4> kernel_;
    GpuBuffer kernelBuffer_;
    GpuImage noiseImage_;
    Owned<VkImageView> noiseView_;
    GpuImage ssaoImage_;
    Owned<VkImageView> ssaoView_;
    GpuImage blurImage_;
    Owned<VkImageView> blurView_;
    Owned<VkSampler> noiseSampler_;
    Owned<VkSampler> ssaoSampler_;
    Owned<VkRenderPass> ssaoRenderPass_;
    Owned<VkRenderPass> blurRenderPass_;
    Owned<VkFramebuffer> ssaoFramebuffer_;
    Owned<VkFramebuffer> blurFramebuffer_;
};

}  // namespace glk
