/*
 * Creates the images a geometry pass draws into, two of one colour format and one of depth,
 * together with everything needed to write and then sample them. The constructor works in
 * dependency order: the depth format is chosen first because the image, its view and the render
 * pass all use it, and the framebuffer comes last because it ties the views to the render pass.
 * The image info getters pair the shared sampler with a view and name the layout in which the
 * render pass leaves that image, so a changed final layout must be changed there too.
 */
#include "render/GBuffer.h"

#include <array>

#include "render/OffscreenTargets.h"

namespace glk {

namespace {

// Transfer-source usage lets tools and tests read the targets back; the frame never copies them.
constexpr VkImageUsageFlags COLOR_TARGET_USAGE =
    VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;

// Starting from UNDEFINED discards the old contents, which costs nothing because the attachment is
// cleared on load anyway. The store op is needed because later passes sample the result. Stencil
// is neither loaded nor kept, even if the chosen depth format has it.
VkAttachmentDescription clearedAttachment(VkFormat format, VkImageLayout finalLayout) {
    VkAttachmentDescription attachment{};
    attachment.format = format;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachment.finalLayout = finalLayout;
    return attachment;
}

}  // namespace

const std::vector<VkFormat>& GBuffer::depthCandidates() {
    // Built once on the first call and alive until the program ends, so callers may hold on to the
    // returned reference.
    static const std::vector<VkFormat> candidates{VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT,
                                                  VK_FORMAT_D24_UNORM_S8_UINT};
    return candidates;
}

GBuffer::GBuffer(GlkDevice& device, VkExtent2D extent) : device_{device}, extent_{extent} {
    depthFormat_ = device_.selectSupportedFormat(depthCandidates(), VK_IMAGE_TILING_OPTIMAL,
                                                 DEPTH_FEATURES);
    createImages();
    createViews();
    // Nearest filtering returns texels as stored; blending would mix positions or normals of
    // different surfaces at an outline. Clamping keeps reads just outside the image from wrapping
    // to the opposite edge.
    sampler_ = makeBaseLevelSampler(device_, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST,
                                    VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE, "Failed to create G-buffer sampler!");
    device_.nameObject(sampler_, "G-buffer sampler");
    createRenderPass();
    createFramebuffer();
}

// The handles are borrowed from this object, so a descriptor written from them must be rewritten
// when the G-buffer is replaced.
VkDescriptorImageInfo GBuffer::positionImageInfo() const {
    return {sampler_.get(), positionView_.get(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
}

VkDescriptorImageInfo GBuffer::normalImageInfo() const {
    return {sampler_.get(), normalView_.get(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
}

// Depth ends the render pass in a different layout from the two colour images, hence the different
// value here.
VkDescriptorImageInfo GBuffer::depthImageInfo() const {
    return {sampler_.get(), depthView_.get(), VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL};
}

void GBuffer::createImages() {
    const VkMemoryPropertyFlags local = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    positionImage_ = device_.makeImage(GlkDevice::imageInfo2D(COLOR_FORMAT, extent_, COLOR_TARGET_USAGE), local);
    normalImage_ = device_.makeImage(GlkDevice::imageInfo2D(COLOR_FORMAT, extent_, COLOR_TARGET_USAGE), local);
    // Sampled usage goes with the sampled-image feature in DEPTH_FEATURES, which the format was
    // selected for. Unlike the colour targets, no transfer-source usage is requested for depth.
    const VkImageUsageFlags depthUsage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    depthImage_ = device_.makeImage(GlkDevice::imageInfo2D(depthFormat_, extent_, depthUsage), local);
    device_.nameObject(positionImage_, "G-buffer position");
    device_.nameObject(normalImage_, "G-buffer normal");
    device_.nameObject(depthImage_, "G-buffer depth");
}

void GBuffer::createViews() {
    positionView_ = device_.makeImageView(positionImage_.image(), COLOR_FORMAT, VK_IMAGE_ASPECT_COLOR_BIT,
                                          "Failed to create G-buffer position image view!");
    normalView_ = device_.makeImageView(normalImage_.image(), COLOR_FORMAT, VK_IMAGE_ASPECT_COLOR_BIT,
                                        "Failed to create G-buffer normal image view!");
    // Depth aspect only, even for a combined depth-stencil format: nothing reads stencil.
    depthView_ = device_.makeImageView(depthImage_.image(), depthFormat_, VK_IMAGE_ASPECT_DEPTH_BIT,
                                       "Failed to create G-buffer depth image view!");
    device_.nameObject(positionView_, "G-buffer position view");
    device_.nameObject(normalView_, "G-buffer normal view");
    device_.nameObject(depthView_, "G-buffer depth view");
}

void GBuffer::createRenderPass() {
    // The order fixes the attachment indices: 0 position, 1 normal, 2 depth. The references below,
    // the views in createFramebuffer and the clear values given when the pass begins must all
    // follow it.
    const std::array<VkAttachmentDescription, 3> attachments{
        clearedAttachment(COLOR_FORMAT, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL),
        clearedAttachment(COLOR_FORMAT, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL),
        clearedAttachment(depthFormat_, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL)};
    // The place in this array is the fragment shader's output location, so location 0 writes the
    // position and location 1 the normal.
    const std::array<VkAttachmentReference, 2> colorRefs{
        VkAttachmentReference{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL},
        VkAttachmentReference{1, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL}};
    const VkAttachmentReference depthRef{2, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};

    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = static_cast<uint32_t>(colorRefs.size());
    subpass.pColorAttachments = colorRefs.data();
    subpass.pDepthStencilAttachment = &depthRef;

    std::array<VkSubpassDependency, 2> dependencies{};
    // Entering the pass: as a source, bottom of pipe stands for all earlier commands, so the
    // clears do not start while earlier work is still using the images.
    dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[0].dstSubpass = 0;
    dependencies[0].srcStageMask = VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT;
    // These are the stages in which the clears happen: colour at attachment output, depth at the
    // early fragment tests.
    dependencies[0].dstStageMask =
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT;
    dependencies[0].srcAccessMask = VK_ACCESS_MEMORY_READ_BIT;
    dependencies[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    dependencies[0].dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;
    dependencies[1].srcSubpass = 0;
    dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    // Leaving the pass: depth can still be written in the late fragment tests, so that stage has
    // to be waited for along with colour output.
    dependencies[1].srcStageMask =
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    // Only fragment shader reads are covered. Sampling these images from a compute or vertex
    // shader would need a wider stage mask or a barrier of its own.
    dependencies[1].dstStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    dependencies[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    dependencies[1].dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    dependencies[1].dependencyFlags = VK_DEPENDENCY_BY_REGION_BIT;

    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = static_cast<uint32_t>(attachments.size());
    // The create info only points at the local arrays above, so they must stay in scope until the
    // create call has returned.
    info.pAttachments = attachments.data();
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = static_cast<uint32_t>(dependencies.size());
    info.pDependencies = dependencies.data();
    renderPass_ = device_.create(info, "Failed to create G-buffer render pass!");
    device_.nameObject(renderPass_, "G-buffer render pass");
}

// Needs both the views and the render pass, so it runs last. The framebuffer is bound to these
// exact views and has the same extent as their images, which is why a new size cannot be applied
// to it in place.
void GBuffer::createFramebuffer() {
    const std::array<VkImageView, 3> views{positionView_.get(), normalView_.get(), depthView_.get()};
    VkFramebufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = renderPass_.get();
    info.attachmentCount = static_cast<uint32_t>(views.size());
    info.pAttachments = views.data();
    info.width = extent_.width;
    info.height = extent_.height;
    info.layers = 1;
    framebuffer_ = device_.create(info, "Failed to create G-buffer framebuffer!");
    device_.nameObject(framebuffer_, "G-buffer framebuffer");
}

}  // namespace glk
