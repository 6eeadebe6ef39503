/*
 * Builds the render passes, layouts, images and pipelines that the GPU tests draw with, and the
 * helpers that record, submit and decode the results. The make functions each fill one Vulkan
 * create-info and hand it to the device, which returns an owning handle. ProgramPipelines calls
 * them once in its constructor, and its builder methods then combine a stored layout and render
 * pass with a shader set. Attachment order is shared by convention: colours first, depth last, in
 * the render pass, the framebuffer views and the clear values.
 */
#include "PipelineKit.h"

#include "render/DeferredRenderSystem.h"

#include <cmath>
#include <cstring>

#include "GpuFixture.h"
#include "core/VkCheck.h"

namespace glk::test {

Owned<VkRenderPass> makeRenderPass(const GlkDevice& device, const std::vector<VkFormat>& colorFormats,
                                   VkFormat depthFormat, bool depthReadAfter) {
    std::vector<VkAttachmentDescription> attachments;
    std::vector<VkAttachmentReference> colorRefs;
    for (VkFormat format : colorFormats) {
        VkAttachmentDescription color{};
        color.format = format;
        color.samples = VK_SAMPLE_COUNT_1_BIT;
        color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        color.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        color.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        color.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        color.finalLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        // The index is taken before the push, so the reference points at the attachment about to
        // be added: 0 for the first colour, 1 for the second.
        colorRefs.push_back({static_cast<uint32_t>(attachments.size()), VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
        attachments.push_back(color);
    }
    // Depth goes after the colours, so its index equals their count: 2 for a G-buffer with two
    // colour targets. Without a depth format this reference is left unused.
    VkAttachmentReference depthRef{static_cast<uint32_t>(attachments.size()),
                                   VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
    if (depthFormat != VK_FORMAT_UNDEFINED) {
        VkAttachmentDescription depth{};
        depth.format = depthFormat;
        depth.samples = VK_SAMPLE_COUNT_1_BIT;
        depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        // Contents are stored only if a later pass samples them; otherwise the driver may drop
        // them when the pass ends.
        depth.storeOp = depthReadAfter ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
        depth.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        depth.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        depth.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        depth.finalLayout = depthReadAfter ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL
                                           : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        attachments.push_back(depth);
    }

    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = static_cast<uint32_t>(colorRefs.size());
    subpass.pColorAttachments = colorRefs.data();
    subpass.pDepthStencilAttachment = depthFormat != VK_FORMAT_UNDEFINED ? &depthRef : nullptr;

    // Depth is tested and written in the early or the late fragment tests, depending on the shader
    // and state, so both stages are needed along with colour output.
    const VkPipelineStageFlags attachmentStages = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT |
                                                  VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT |
                                                  VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    const VkAccessFlags attachmentWrites =
        VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    VkSubpassDependency dependencies[2]{};
    // Entry dependency: the clear and the layout change from UNDEFINED must wait until earlier
    // passes have finished writing these attachments and sampling them in fragment shaders. The
    // reads need only the stage in the source mask, so the access mask lists just writes.
    dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[0].dstSubpass = 0;
    dependencies[0].srcStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | attachmentStages;
    dependencies[0].srcAccessMask = attachmentWrites;
    dependencies[0].dstStageMask = attachmentStages;
    dependencies[0].dstAccessMask = attachmentWrites | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
    // Exit dependency: makes the attachment writes, and the change to the final layout, visible to
    // fragment shaders of later passes. Without it a following pass could sample stale texels.
    dependencies[1].srcSubpass = 0;
    dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[1].srcStageMask = attachmentStages;
    dependencies[1].srcAccessMask = attachmentWrites;
    dependencies[1].dstStageMask = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    dependencies[1].dstAccessMask = VK_ACCESS_SHADER_READ_BIT;

    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = static_cast<uint32_t>(attachments.size());
    info.pAttachments = attachments.data();
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 2;
    info.pDependencies = dependencies;
    return device.create(info, "test render pass");
}

// A layout's position in sets becomes its set number in the shaders. Either list may be empty,
// which gives a count of zero.
Owned<VkPipelineLayout> makePipelineLayout(const GlkDevice& device, const std::vector<VkDescriptorSetLayout>& sets,
                                           const std::vector<VkPushConstantRange>& pushRanges) {
    VkPipelineLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = static_cast<uint32_t>(sets.size());
    info.pSetLayouts = sets.data();
    info.pushConstantRangeCount = static_cast<uint32_t>(pushRanges.size());
    info.pPushConstantRanges = pushRanges.data();
    return device.create(info, "test pipeline layout");
}

Owned<VkDescriptorSetLayout> makeSetLayout(const GlkDevice& device, const std::vector<VkDescriptorType>& types,
                                           VkShaderStageFlags stages) {
    std::vector<VkDescriptorSetLayoutBinding> bindings(types.size());
    for (uint32_t i = 0; i < types.size(); ++i) {
        bindings[i].binding = i;
        bindings[i].descriptorType = types[i];
        bindings[i].descriptorCount = 1;
        bindings[i].stageFlags = stages;
    }
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = static_cast<uint32_t>(bindings.size());
    info.pBindings = bindings.data();
    return device.create(info, "test set layout");
}

// Nearest filtering with clamped edges and a single mip level returns stored texel values
// unblended, so results can be compared with what was written.
Owned<VkSampler> makeNearestSampler(const GlkDevice& device) {
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = VK_FILTER_NEAREST;
    info.minFilter = VK_FILTER_NEAREST;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    info.maxLod = 0.0f;
    return device.create(info, "test sampler");
}

// The views must match the render pass's attachments in number and order: colours first, then
// depth if it has one.
Owned<VkFramebuffer> makeFramebuffer(const GlkDevice& device, VkRenderPass renderPass,
                                     const std::vector<VkImageView>& views, VkExtent2D extent) {
    VkFramebufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
    info.renderPass = renderPass;
    info.attachmentCount = static_cast<uint32_t>(views.size());
    info.pAttachments = views.data();
    info.width = extent.width;
    info.height = extent.height;
    info.layers = 1;
    return device.create(info, "test framebuffer");
}

TestImage::TestImage(const GlkDevice& device, VkFormat format, VkExtent2D extent, VkImageAspectFlags aspect)
    : device_{device}, extent_{extent} {
    // Anything other than exactly the colour aspect is treated as depth. Depth images get no
    // transfer usage, so fill() and read() are for colour images only.
    const bool color = aspect == VK_IMAGE_ASPECT_COLOR_BIT;
    const VkImageCreateInfo info =
        GlkDevice::imageInfo2D(format, extent,
                               color ? VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                           VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT
                                     : VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
    // The view refers to the image, so the image has to be created first.
    image_ = device_.makeImage(info, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    view_ = device_.makeImageView(image_.image(), format, aspect, "test image view");
}

// Records two layout transitions around a transfer clear and submits them as one-time commands.
// One barrier struct serves both transitions, with only its layouts and access masks changed in
// between.
void TestImage::fill(VkClearColorValue color) const {
    const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image_.image();
    barrier.subresourceRange = range;
    // Starting from UNDEFINED accepts the image in any layout and discards its contents, which is
    // fine because the clear overwrites every texel. The first barrier waits for no earlier work,
    // so the image must not still be in use.
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;

    VkCommandBuffer commandBuffer = device_.beginOneTimeCommands();
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
    vkCmdClearColorImage(commandBuffer, image_.image(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1, &range);
    // The old layout must be the one the clear ran in, and the clear's writes must be made
    // available before a fragment or compute shader samples the image.
    barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
    device_.submitOneTimeCommands(commandBuffer);
}

// bytesPerTexel has to fit the image's format, for example 8 for R16G16B16A16_SFLOAT and 1 for
// R8_UNORM.
std::vector<uint8_t> TestImage::read(uint32_t bytesPerTexel) const {
    return readImage(device_, image_.image(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, extent_.width, extent_.height,
                     bytesPerTexel);
}

// Clear values are matched to attachments by index, so a pass with two colours and depth takes
// three, depth last. The pass is left open for the caller to draw in and end.
void beginPass(VkCommandBuffer commandBuffer, VkRenderPass renderPass, VkFramebuffer framebuffer, VkExtent2D extent,
               const std::vector<VkClearValue>& clears) {
    VkRenderPassBeginInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    info.renderPass = renderPass;
    info.framebuffer = framebuffer;
    info.renderArea = {{0, 0}, extent};
    info.clearValueCount = static_cast<uint32_t>(clears.size());
    info.pClearValues = clears.data();
    vkCmdBeginRenderPass(commandBuffer, &info, VK_SUBPASS_CONTENTS_INLINE);
    const VkViewport viewport{0.0f, 0.0f, static_cast<float>(extent.width), static_cast<float>(extent.height),
                              0.0f, 1.0f};
    const VkRect2D scissor{{0, 0}, extent};
    // Set after the pass begins but before any draw, because pipelines with dynamic viewport and
    // scissor take both from the command buffer.
    vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
    vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
}

void submitAndWait(const GlkDevice& device, VkCommandBuffer commandBuffer) {
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commandBuffer;
    // No fence is passed; waiting for the whole queue to go idle takes its place. On return the
    // command buffer is no longer pending and its results can be read back.
    vkCheck(vkQueueSubmit(device.computeQueue(), 1, &submit, VK_NULL_HANDLE), "test submit");
    vkCheck(vkQueueWaitIdle(device.computeQueue()), "test wait");
}

// Decodes an IEEE half: 1 sign bit, 5 exponent bits, 10 mantissa bits. For example 0xC000 has the
// sign set, exponent 16 and mantissa 0, giving -(1024 * 2^-9) = -2.
float halfToFloat(uint16_t half) {
    const int exponent = (half >> 10) & 0x1F;
    const int mantissa = half & 0x3FF;
    const float sign = (half & 0x8000) != 0 ? -1.0f : 1.0f;
    // Zero and subnormals have no implicit leading 1: 0x0001 becomes 2^-24, and 0x8000 becomes
    // negative zero.
    if (exponent == 0) {
        return sign * std::ldexp(static_cast<float>(mantissa), -24);
    }
    // The top exponent is reserved: a zero mantissa means infinity with the sign kept, anything
    // else NaN.
    if (exponent == 31) {
        return mantissa == 0 ? sign * INFINITY : NAN;
    }
    // Adding 1024 restores the implicit leading 1. The 25 is the exponent bias of 15 plus the 10
    // mantissa bits, so 0x3C00 gives 1024 * 2^(15 - 25) = 1.
    return sign * std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
}

namespace {

// Used for the push ranges of both the triangle and the particle layout; pushes to them must name
// both stages.
constexpr VkShaderStageFlags FORWARD_STAGES = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
constexpr VkDescriptorType IMAGE = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;

}  // namespace

// Members are initialised in the order the class declares them, so descriptors and the set layouts
// must stay declared ahead of the pipeline layouts built from them. The G-buffer pass keeps its
// depth for later sampling, while the present pass does not. In the SSAO set, binding 3 is the
// uniform buffer and the other four are images.
ProgramPipelines::ProgramPipelines(GlkDevice& glkDevice)
    : device{glkDevice},
      descriptors{glkDevice},
      gbufferPass{makeRenderPass(glkDevice, {GBUFFER_FORMAT, GBUFFER_FORMAT}, DEPTH_FORMAT, true)},
      occlusionPass{makeRenderPass(glkDevice, {OCCLUSION_FORMAT})},
      presentPass{makeRenderPass(glkDevice, {PRESENT_FORMAT}, DEPTH_FORMAT)},
      ssaoSetLayout{makeSetLayout(glkDevice, {IMAGE, IMAGE, IMAGE, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, IMAGE},
                                  VK_SHADER_STAGE_FRAGMENT_BIT)},
      blurSetLayout{makeSetLayout(glkDevice, {IMAGE, IMAGE}, VK_SHADER_STAGE_FRAGMENT_BIT)},
      geometryLayout{makePipelineLayout(glkDevice, {}, {{VK_SHADER_STAGE_VERTEX_BIT, 0, 192}})},
      ssaoLayout{makePipelineLayout(glkDevice, {ssaoSetLayout.get()}, {{VK_SHADER_STAGE_FRAGMENT_BIT, 0, 84}})},
      blurLayout{makePipelineLayout(glkDevice, {blurSetLayout.get()}, {{VK_SHADER_STAGE_FRAGMENT_BIT, 0, 4}})},
      triangleLayout{makePipelineLayout(glkDevice, {descriptors.setLayout()}, {{FORWARD_STAGES, 0, 244}})},
      particleLayout{makePipelineLayout(glkDevice, {}, {{FORWARD_STAGES, 0, 244}})} {}

std::unique_ptr<GlkPipeline> ProgramPipelines::geometry() const {
    PipelineConfigInfo config{};
    GlkPipeline::fillDefaultConfig(config, false);
    // Zero-initialised, so blending is off, but the write mask would be zero too and nothing would
    // be written; 0xF enables all four channels.
    VkPipelineColorBlendAttachmentState attachment{};
    attachment.colorWriteMask = 0xF;
    // One entry for each of the two colour attachments of gbufferPass; the counts must agree.
    config.blendAttachments = {attachment, attachment};
    config.colorBlendState.attachmentCount = 2;
    // This points into the config's own vector, so the vector must not be resized afterwards and
    // config must outlive the pipeline's construction.
    config.colorBlendState.pAttachments = config.blendAttachments.data();
    // The vertex input comes from the render system itself, so the test pipeline follows any
    // change made there.
    DeferredRenderSystem::useGeometryVertexInput(config);
    config.pipelineLayout = geometryLayout.get();
    config.renderPass = gbufferPass.get();
    return std::make_unique<GlkPipeline>(device, "shaders/gbuffer.vert.spv", "shaders/gbuffer.frag.spv", config);
}

// Shared by ssao() and blur(), which differ only in fragment shader and layout. Both use the same
// vertex shader and draw into occlusionPass.
std::unique_ptr<GlkPipeline> ProgramPipelines::fullScreen(const char* fragPath, VkPipelineLayout layout) const {
    PipelineConfigInfo config{};
    GlkPipeline::fillDefaultConfig(config, false);
    // occlusionPass has no depth attachment, so there is nothing to test against or write to.
    config.depthStencilState.depthTestEnable = VK_FALSE;
    config.depthStencilState.depthWriteEnable = VK_FALSE;
    // The vertex shader is fed from no vertex buffer, so bindings and attributes are emptied and
    // the config is flagged to match. This has to follow fillDefaultConfig, which sets up the
    // config first.
    config.vertexBindings.clear();
    config.vertexAttributes.clear();
    config.noVertexInput = true;
    config.pipelineLayout = layout;
    config.renderPass = occlusionPass.get();
    return std::make_unique<GlkPipeline>(device, "shaders/ssao.vert.spv", fragPath, config);
}

std::unique_ptr<GlkPipeline> ProgramPipelines::ssao() const {
    return fullScreen("shaders/ssao.frag.spv", ssaoLayout.get());
}

std::unique_ptr<GlkPipeline> ProgramPipelines::blur() const {
    // The blur layout has two images and 4 push-constant bytes, against five bindings and 84 bytes
    // for SSAO, so the two layouts cannot be swapped.
    return fullScreen("shaders/ssao_blur.frag.spv", blurLayout.get());
}

std::unique_ptr<GlkPipeline> ProgramPipelines::triangle() const {
    PipelineConfigInfo config{};
    GlkPipeline::fillDefaultConfig(config, false);
    // This layout includes the set layout from descriptors, so a matching descriptor set has to be
    // bound if the shaders use it.
    config.pipelineLayout = triangleLayout.get();
    config.renderPass = presentPass.get();
    return std::make_unique<GlkPipeline>(device, "shaders/triangle.vert.spv", "shaders/triangle.frag.spv", config);
}

std::unique_ptr<GlkPipeline> ProgramPipelines::particles() const {
    PipelineConfigInfo config{};
    // The one builder that passes true here; the others pass false.
    GlkPipeline::fillDefaultConfig(config, true);
    config.pipelineLayout = particleLayout.get();
    config.renderPass = presentPass.get();
    // Graphics and compute shaders go into one GlkPipeline. The graphics layout in config has no
    // descriptor sets, so the set layout for the compute side is passed separately.
    return std::make_unique<GlkPipeline>(device, "shaders/particles.vert.spv", "shaders/particles.frag.spv",
                                         "shaders/particles.comp.spv", config,
                                         std::vector<VkDescriptorSetLayout>{descriptors.computeSetLayout()});
}

}  // namespace glk::test
