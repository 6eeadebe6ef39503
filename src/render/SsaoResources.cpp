/*
 * Owns what the two occlusion passes need: the sample kernel in a uniform buffer, a small noise
 * image, and a raw and a blurred target, each with its own render pass and framebuffer. The
 * constructor uploads the fixed inputs first, then creates the targets and render passes, and only
 * then the framebuffers that join them. The info getters supply descriptors with these handles,
 * which stay owned here and are valid only as long as this object lives.
 */
#include "render/SsaoResources.h"

#include "render/OffscreenTargets.h"
#include "render/SsaoSamples.h"

namespace glk {

namespace {

// The sizes are declared both in the class and beside the sample generators. These checks stop the
// build if the two drift apart, since the uploads below take their byte counts from the class
// constants while the data comes from the generators.
static_assert(SsaoResources::KERNEL_SIZE == SSAO_KERNEL_SIZE);
static_assert(SsaoResources::NOISE_SIZE == SSAO_NOISE_SIZE);
static_assert(SsaoResources::KERNEL_BYTES == 1024);

// Each texel is a vec4 of four 32-bit floats, 16 bytes, so a side of 4 would give 4 * 4 * 16 = 256
// bytes. A change of NOISE_FORMAT to another texel size has to be matched here.
constexpr VkDeviceSize NOISE_BYTES = SsaoResources::NOISE_SIZE * SsaoResources::NOISE_SIZE * sizeof(glm::vec4);

// Transfer-source usage on the kernel, noise and occlusion targets lets tools and tests read them
// back; the frame never copies them.
constexpr VkImageUsageFlags OCCLUSION_USAGE =
    VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;

}  // namespace

// kernel_ is filled in the initializer list, so it is ready when the body uploads it.
SsaoResources::SsaoResources(GlkDevice& device, VkExtent2D extent)
    : device_{device}, extent_{extent}, kernel_{makeSsaoKernel()} {
    // Transfer source as well, so that tools and tests can read the kernel back.
    kernelBuffer_ = device_.uploadBuffer(kernel_.data(), KERNEL_BYTES,
                                         VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    device_.nameObject(kernelBuffer_, "SSAO kernel buffer");
    uploadNoise();
    createOcclusionTargets();
    // Linear filtering smooths occlusion values read between texels, and clamping keeps the screen
    // edges from picking up the opposite side. Both the raw and the blurred target are read
    // through this sampler.
    ssaoSampler_ = makeBaseLevelSampler(device_, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR,
                                        VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, "Failed to create SSAO sampler!");
    // Repeat addressing lets the small noise image tile over the whole screen, and nearest
    // filtering keeps its values from being averaged with their neighbours.
    noiseSampler_ = makeBaseLevelSampler(device_, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST,
                                         VK_SAMPLER_ADDRESS_MODE_REPEAT, "Failed to create noise sampler!");
    // The two render passes have the same structure and differ only in the error text; which
    // target gets written is decided by the framebuffer.
    ssaoRenderPass_ = makeOcclusionRenderPass("Failed to create SSAO render pass!");
    blurRenderPass_ = makeOcclusionRenderPass("Failed to create blur render pass!");
    ssaoFramebuffer_ =
        makeOcclusionFramebuffer(ssaoRenderPass_.get(), ssaoView_.get(), "Failed to create SSAO framebuffer!");
    blurFramebuffer_ =
        makeOcclusionFramebuffer(blurRenderPass_.get(), blurView_.get(), "Failed to create blur framebuffer!");
    device_.nameObject(ssaoSampler_, "SSAO sampler");
    device_.nameObject(noiseSampler_, "SSAO noise sampler");
    device_.nameObject(ssaoRenderPass_, "SSAO render pass");
    device_.nameObject(blurRenderPass_, "SSAO blur render pass");
    device_.nameObject(ssaoFramebuffer_, "SSAO framebuffer");
    device_.nameObject(blurFramebuffer_, "SSAO blur framebuffer");
}

// The range covers the whole kernel, the same byte count that the constructor uploads.
VkDescriptorBufferInfo SsaoResources::kernelBufferInfo() const { return {kernelBuffer_.buffer(), 0, KERNEL_BYTES}; }

// No render pass here writes the noise image, so this layout relies on the upload having left the
// image in it.
VkDescriptorImageInfo SsaoResources::noiseImageInfo() const {
    return {noiseSampler_.get(), noiseView_.get(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
}

// The layout named here is the final layout of the occlusion render pass, so it holds once that
// pass has run on this image.
VkDescriptorImageInfo SsaoResources::ssaoImageInfo() const {
    return {ssaoSampler_.get(), ssaoView_.get(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
}

VkDescriptorImageInfo SsaoResources::blurredImageInfo() const {
    return {ssaoSampler_.get(), blurView_.get(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
}

// The CPU copy of the noise lives only until this method returns, unlike the kernel, which is kept
// as a member.
void SsaoResources::uploadNoise() {
    const std::vector<glm::vec4> noise = makeSsaoNoise();
    noiseImage_ =
        device_.uploadImage(GlkDevice::imageInfo2D(NOISE_FORMAT, {NOISE_SIZE, NOISE_SIZE},
                                                   VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT),
                            noise.data(), NOISE_BYTES);
    noiseView_ = device_.makeImageView(noiseImage_.image(), NOISE_FORMAT, VK_IMAGE_ASPECT_COLOR_BIT,
                                       "Failed to create noise image view!");
    device_.nameObject(noiseImage_, "SSAO noise");
    device_.nameObject(noiseView_, "SSAO noise view");
}

// Two images are needed because a pass cannot normally sample the image it is rendering to: the
// blur can read the raw result while it writes the other one. Both have the full extent and the
// same format, so one render pass description fits either.
void SsaoResources::createOcclusionTargets() {
    const VkMemoryPropertyFlags local = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    ssaoImage_ = device_.makeImage(GlkDevice::imageInfo2D(OCCLUSION_FORMAT, extent_, OCCLUSION_USAGE), local);
    ssaoView_ = device_.makeImageView(ssaoImage_.image(), OCCLUSION_FORMAT, VK_IMAGE_ASPECT_COLOR_BIT,
                                      "Failed to create SSAO image view!");
    blurImage_ = device_.makeImage(GlkDevice::imageInfo2D(OCCLUSION_FORMAT, extent_, OCCLUSION_USAGE), local);
    blurView_ = device_.makeImageView(blurImage_.image(), OCCLUSION_FORMAT, VK_IMAGE_ASPECT_COLOR_BIT,
                                      "Failed to create blurred SSAO image view!");
    device_.nameObject(ssaoImage_, "SSAO raw");
    device_.nameObject(ssaoView_, "SSAO raw view");
    device_.nameObject(blurImage_, "SSAO blurred");
    device_.nameObject(blurView_, "SSAO blurred view");
}

// Describes a pass with a single colour attachment and no depth, as suits a full-screen draw that
// has nothing to depth-test against.
Owned<VkRenderPass> SsaoResources::makeOcclusionRenderPass(const char* failureMessage) const {
    VkAttachmentDescription attachment{};
    attachment.format = OCCLUSION_FORMAT;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    // The clear makes the previous contents irrelevant, so the UNDEFINED initial layout below may
    // discard them. Whoever begins the pass has to supply one clear value.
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
    // Entering the pass: earlier fragment shaders may still be sampling this target, for instance
    // from the previous frame, so their reads must finish before it is cleared and overwritten.
    dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[0].dstSubpass = 0;
    dependencies[0].srcStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    dependencies[0].dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependencies[0].srcAccessMask = VK_ACCESS_SHADER_READ_BIT;
    dependencies[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    dependencies[0].dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;
    // Leaving the pass: the colour writes are made visible to fragment shader reads, so the next
    // pass can sample the result without a separate barrier. Readers in other stages are not
    // covered.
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
    // The attachment, subpass and dependencies are locals that the create info only points at, so
    // the create call must happen before they go out of scope.
    info.pDependencies = dependencies;
    return device_.create(info, failureMessage);
}

// The view must have the format of the render pass's attachment and be at least as large as
// extent_; both occlusion views meet this because they are made from the same constants.
Owned<VkFramebuffer> SsaoResources::makeOcclusionFramebuffer(VkRenderPass renderPass, VkImageView view,
                                                             const char* failureMessage) const {
    VkFramebufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = renderPass;
    info.attachmentCount = 1;
    info.pAttachments = &view;
    info.width = extent_.width;
    info.height = extent_.height;
    info.layers = 1;
    return device_.create(info, failureMessage);
}

}  // namespace glk
