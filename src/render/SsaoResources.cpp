#include "render/SsaoResources.h"

#include <cstring>

#include "gpu/CommandRecording.h"
#include "gpu/VkCheck.h"
#include "render/OffscreenTargets.h"
#include "render/SsaoSamples.h"

namespace glk {

namespace {

static_assert(SsaoResources::KERNEL_SIZE == SSAO_KERNEL_SIZE);
static_assert(SsaoResources::NOISE_SIZE == SSAO_NOISE_SIZE);
static_assert(SsaoResources::KERNEL_BYTES == 1024);

constexpr VkDeviceSize NOISE_BYTES = SsaoResources::NOISE_SIZE * SsaoResources::NOISE_SIZE * sizeof(glm::vec4);

// Transfer-source usage on the kernel, noise and occlusion targets lets tools and tests read them
// back; the frame never copies them.
constexpr VkImageUsageFlags OCCLUSION_USAGE =
    VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;

// A host-visible transfer source holding `size` bytes of `data`, for a one-time upload.
void makeStagingBuffer(const GlkDevice& device, const void* data, VkDeviceSize size, VkBuffer& buffer,
                       VkDeviceMemory& memory) {
    device.makeBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                      VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, buffer, memory);
    void* mapped = nullptr;
    vkMapMemory(device.logicalDevice(), memory, 0, size, 0, &mapped);
    std::memcpy(mapped, data, static_cast<size_t>(size));
    vkUnmapMemory(device.logicalDevice(), memory);
}

void destroyBuffer(const GlkDevice& device, VkBuffer buffer, VkDeviceMemory memory) {
    vkDestroyBuffer(device.logicalDevice(), buffer, nullptr);
    vkFreeMemory(device.logicalDevice(), memory, nullptr);
}

}  // namespace

SsaoResources::SsaoResources(GlkDevice& device, VkExtent2D extent)
    : device_{device}, extent_{extent}, kernel_{makeSsaoKernel()} {
    uploadKernel();
    uploadNoise();
    createOcclusionTargets();
    ssaoSampler_ = makeBaseLevelSampler(device_, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR,
                                        VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, "Failed to create SSAO sampler!");
    noiseSampler_ = makeBaseLevelSampler(device_, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST,
                                         VK_SAMPLER_ADDRESS_MODE_REPEAT, "Failed to create noise sampler!");
    ssaoRenderPass_ = makeOcclusionRenderPass("Failed to create SSAO render pass!");
    blurRenderPass_ = makeOcclusionRenderPass("Failed to create blur render pass!");
    ssaoFramebuffer_ = makeOcclusionFramebuffer(ssaoRenderPass_, ssaoView_, "Failed to create SSAO framebuffer!");
    blurFramebuffer_ = makeOcclusionFramebuffer(blurRenderPass_, blurView_, "Failed to create blur framebuffer!");
}

SsaoResources::~SsaoResources() {
    VkDevice device = device_.logicalDevice();
    if (blurFramebuffer_ != VK_NULL_HANDLE) {
        vkDestroyFramebuffer(device, blurFramebuffer_, nullptr);
    }
    if (ssaoFramebuffer_ != VK_NULL_HANDLE) {
        vkDestroyFramebuffer(device, ssaoFramebuffer_, nullptr);
    }
    if (blurRenderPass_ != VK_NULL_HANDLE) {
        vkDestroyRenderPass(device, blurRenderPass_, nullptr);
    }
    if (ssaoRenderPass_ != VK_NULL_HANDLE) {
        vkDestroyRenderPass(device, ssaoRenderPass_, nullptr);
    }
    if (ssaoSampler_ != VK_NULL_HANDLE) {
        vkDestroySampler(device, ssaoSampler_, nullptr);
    }
    if (noiseSampler_ != VK_NULL_HANDLE) {
        vkDestroySampler(device, noiseSampler_, nullptr);
    }
    destroyImageTarget(device, blurView_, blurImage_, blurMemory_);
    destroyImageTarget(device, ssaoView_, ssaoImage_, ssaoMemory_);
    destroyImageTarget(device, noiseView_, noiseImage_, noiseMemory_);
    if (kernelBuffer_ != VK_NULL_HANDLE) {
        vkDestroyBuffer(device, kernelBuffer_, nullptr);
    }
    if (kernelMemory_ != VK_NULL_HANDLE) {
        vkFreeMemory(device, kernelMemory_, nullptr);
    }
    kernel_.clear();
    kernel_.shrink_to_fit();
}

VkDescriptorBufferInfo SsaoResources::kernelBufferInfo() const { return {kernelBuffer_, 0, KERNEL_BYTES}; }

VkDescriptorImageInfo SsaoResources::noiseImageInfo() const {
    return {noiseSampler_, noiseView_, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
}

VkDescriptorImageInfo SsaoResources::ssaoImageInfo() const {
    return {ssaoSampler_, ssaoView_, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
}

VkDescriptorImageInfo SsaoResources::blurredImageInfo() const {
    return {ssaoSampler_, blurView_, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
}

void SsaoResources::uploadKernel() {
    VkBuffer staging = VK_NULL_HANDLE;
    VkDeviceMemory stagingMemory = VK_NULL_HANDLE;
    makeStagingBuffer(device_, kernel_.data(), KERNEL_BYTES, staging, stagingMemory);
    device_.makeBuffer(
        KERNEL_BYTES,
        VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
        VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, kernelBuffer_, kernelMemory_);
    device_.copyBufferToBuffer(staging, kernelBuffer_, KERNEL_BYTES);
    destroyBuffer(device_, staging, stagingMemory);
}

void SsaoResources::uploadNoise() {
    const std::vector<glm::vec4> noise = makeSsaoNoise();
    VkBuffer staging = VK_NULL_HANDLE;
    VkDeviceMemory stagingMemory = VK_NULL_HANDLE;
    makeStagingBuffer(device_, noise.data(), NOISE_BYTES, staging, stagingMemory);
    const VkImageUsageFlags usage =
        VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    device_.makeImage(GlkDevice::imageInfo2D(NOISE_FORMAT, {NOISE_SIZE, NOISE_SIZE}, usage),
                      VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, noiseImage_, noiseMemory_);
    VkCommandBuffer commandBuffer = device_.beginOneTimeCommands();
    recordNoiseCopy(commandBuffer, staging);
    device_.submitOneTimeCommands(commandBuffer);
    destroyBuffer(device_, staging, stagingMemory);
    noiseView_ = device_.makeImageView(noiseImage_, NOISE_FORMAT, VK_IMAGE_ASPECT_COLOR_BIT,
                                       "Failed to create noise image view!");
}

void SsaoResources::recordNoiseCopy(VkCommandBuffer commandBuffer, VkBuffer staging) const {
    recordColorImageBarrier(commandBuffer, noiseImage_, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                            VK_PIPELINE_STAGE_TRANSFER_BIT, 0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    VkBufferImageCopy region{};
    region.bufferOffset = 0;
    region.bufferRowLength = 0;
    region.bufferImageHeight = 0;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {0, 0, 0};
    region.imageExtent = {NOISE_SIZE, NOISE_SIZE, 1};
    vkCmdCopyBufferToImage(commandBuffer, staging, noiseImage_, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    recordColorImageBarrier(commandBuffer, noiseImage_, VK_PIPELINE_STAGE_TRANSFER_BIT,
                            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                            VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

void SsaoResources::createOcclusionTargets() {
    const VkMemoryPropertyFlags local = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    device_.makeImage(GlkDevice::imageInfo2D(OCCLUSION_FORMAT, extent_, OCCLUSION_USAGE), local, ssaoImage_,
                      ssaoMemory_);
    ssaoView_ = device_.makeImageView(ssaoImage_, OCCLUSION_FORMAT, VK_IMAGE_ASPECT_COLOR_BIT,
                                      "Failed to create SSAO image view!");
    device_.makeImage(GlkDevice::imageInfo2D(OCCLUSION_FORMAT, extent_, OCCLUSION_USAGE), local, blurImage_,
                      blurMemory_);
    blurView_ = device_.makeImageView(blurImage_, OCCLUSION_FORMAT, VK_IMAGE_ASPECT_COLOR_BIT,
                                      "Failed to create blurred SSAO image view!");
}

VkRenderPass SsaoResources::makeOcclusionRenderPass(const char* failureMessage) const {
    VkAttachmentDescription attachment{};
    attachment.format = OCCLUSION_FORMAT;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachment.finalLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    const VkAttachmentReference colorRef{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};

    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &colorRef;

    VkSubpassDependency dependencies[2]{};
    dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[0].dstSubpass = 0;
    dependencies[0].srcStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    dependencies[0].dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[0].srcAccessMask = VK_ACCESS_SHADER_READ_BIT;
    dependencies[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dependencies[0].dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;
    dependencies[1].srcSubpass = 0;
    dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[1].dstStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    dependencies[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dependencies[1].dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    dependencies[1].dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;

    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = 1;
    info.pAttachments = &attachment;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 2;
    info.pDependencies = dependencies;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    vkCheck(vkCreateRenderPass(device_.logicalDevice(), &info, nullptr, &renderPass), failureMessage);
    return renderPass;
}

VkFramebuffer SsaoResources::makeOcclusionFramebuffer(VkRenderPass renderPass, VkImageView view,
                                                      const char* failureMessage) const {
    VkFramebufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = renderPass;
    info.attachmentCount = 1;
    info.pAttachments = &view;
    info.width = extent_.width;
    info.height = extent_.height;
    info.layers = 1;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    vkCheck(vkCreateFramebuffer(device_.logicalDevice(), &info, nullptr, &framebuffer), failureMessage);
    return framebuffer;
}

}  // namespace glk
