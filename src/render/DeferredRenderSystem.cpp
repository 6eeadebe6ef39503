/*
 * Records three off-screen passes that feed one another: the geometry pass fills the G-buffer, the
 * SSAO pass turns it into raw occlusion, and the blur smooths that result with the help of depth.
 * A caller runs each pass as begin, render, endPass, and the passes in that order. The constructor
 * builds the layouts, pool, sets and pipelines and writes the descriptor sets, which recording
 * then only binds. What changes from frame to frame, the matrices and values taken from them,
 * travels in push constants.
 */
#include "render/DeferredRenderSystem.h"

#include <array>

#include "assets/GlkModel.h"
#include "assets/Vertex.h"
#include "core/VkCheck.h"
#include "gpu/CommandRecording.h"
#include "pipeline/PipelineConfigInfo.h"
#include "render/DeferredPushConstants.h"

namespace glk {

namespace {

VkDescriptorSetLayoutBinding fragmentBinding(uint32_t binding, VkDescriptorType type) {
    VkDescriptorSetLayoutBinding entry{};
    entry.binding = binding;
    entry.descriptorType = type;
    entry.descriptorCount = 1;
    entry.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    entry.pImmutableSamplers = nullptr;
    return entry;
}

// The write keeps a pointer to info, not a copy, so the caller's info must live until
// vkUpdateDescriptorSets has run. Passing a temporary would compile and leave the pointer
// dangling.
VkWriteDescriptorSet imageWrite(VkDescriptorSet set, uint32_t binding, const VkDescriptorImageInfo& info) {
    VkWriteDescriptorSet write{};
    write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    write.dstSet = set;
    write.dstBinding = binding;
    write.dstArrayElement = 0;
    write.descriptorCount = 1;
    write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    write.pImageInfo = &info;
    return write;
}

// Full-screen passes draw one triangle from the vertex index alone and have no depth target.
// Without vertex input their draws need no vertex buffer and the model layout's attributes are
// not left unconsumed.
void makeFullScreen(PipelineConfigInfo& config) {
    config.depthStencilState.depthTestEnable = VK_FALSE;
    config.depthStencilState.depthWriteEnable = VK_FALSE;
    config.vertexBindings.clear();
    config.vertexAttributes.clear();
    config.noVertexInput = true;
}

VkClearValue colorClear(float value) {
    VkClearValue clear{};
    clear.color = {{value, value, value, value}};
    return clear;
}

}  // namespace

// The order of these calls matters: sets need the set layouts and the pool, and the SSAO and blur
// pipeline layouts need the set layouts. The G-buffer and SSAO resources must already be built,
// because their image infos and render passes are read here.
DeferredRenderSystem::DeferredRenderSystem(GlkDevice& device, GBuffer& gbuffer, SsaoResources& ssao)
    : device_{device}, gbuffer_{gbuffer}, ssao_{ssao} {
    createSetLayouts();
    createDescriptorPool();
    allocateSets();
    createGeometryPipeline();
    createSsaoPipeline();
    createBlurPipeline();
}

void DeferredRenderSystem::beginGeometryPass(VkCommandBuffer commandBuffer) const {
    // Clear values are matched to attachments by index: two colour targets first, then depth. The
    // third entry is a placeholder until the next line sets it to 1.0, the far end of the depth
    // range.
    std::array<VkClearValue, 3> clears{colorClear(0.0f), colorClear(0.0f), VkClearValue{}};
    clears[2].depthStencil = {1.0f, 0};
    beginRenderPassOverTarget(commandBuffer, gbuffer_.renderPass(), gbuffer_.framebuffer(), gbuffer_.extent(),
                              clears.data(), static_cast<uint32_t>(clears.size()));
}

// Call between beginGeometryPass and endPass. The pipeline is bound once and stays bound for the
// whole loop; only the push constants and the model's buffers change per object. The method is not
// const because sorting reuses the storage in drawOrder_.
void DeferredRenderSystem::renderGeometry(VkCommandBuffer commandBuffer, const std::vector<GlkGameObject>& gameObjects,
                                          const GlkCamera& camera) {
    geometryPipeline_->bind(commandBuffer);
    for (const uint32_t index : drawOrder_.nearestFirst(gameObjects, camera.view)) {
        const GlkGameObject& object = gameObjects[index];
        // The sort returns an index for objects without a model too, since it places them as
        // points, so they have to be skipped before the model is dereferenced.
        if (!object.model) {
            continue;
        }
        const GeometryPushConstants push =
            makeGeometryPushConstants(camera.view, object.transform.modelMatrix(), camera.projection);
        // Stage, offset and size must match the range declared in createGeometryPipeline. The
        // device's maxPushConstantsSize has to be at least 192 for the block to fit. The values
        // are recorded into the command buffer at this call, so the local may go out of scope
        // afterwards.
        vkCmdPushConstants(commandBuffer, geometryLayout_.get(), VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(push), &push);
        object.model->bindMeshes(commandBuffer);
        object.model->drawMeshes(commandBuffer);
    }
}

void DeferredRenderSystem::beginSsaoPass(VkCommandBuffer commandBuffer) const {
    const VkClearValue clear = colorClear(1.0f);
    beginRenderPassOverTarget(commandBuffer, ssao_.ssaoRenderPass(), ssao_.ssaoFramebuffer(), ssao_.extent(), &clear,
                              1);
}

// Call between beginSsaoPass and endPass, after the geometry pass has ended, because the set bound
// here samples the G-buffer's images.
void DeferredRenderSystem::renderSsao(VkCommandBuffer commandBuffer, const GlkCamera& camera) const {
    ssaoPipeline_->bind(commandBuffer);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, ssaoLayout_.get(), 0, 1, &ssaoSet_, 0,
                            nullptr);
    // The noise scale comes from the extent of the same target the pass draws into, so the tiling
    // stays in step with its pixels.
    const SsaoPushConstants push = makeSsaoPushConstants(camera.projection, ssao_.extent());
    vkCmdPushConstants(commandBuffer, ssaoLayout_.get(), VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(push), &push);
    // Three vertices and one instance: the vertex shader has just the indices 0, 1 and 2 to place
    // the triangle by.
    vkCmdDraw(commandBuffer, 3, 1, 0, 0);
}

void DeferredRenderSystem::beginBlurPass(VkCommandBuffer commandBuffer) const {
    const VkClearValue clear = colorClear(1.0f);
    beginRenderPassOverTarget(commandBuffer, ssao_.blurRenderPass(), ssao_.blurFramebuffer(), ssao_.extent(), &clear,
                              1);
}

// Call between beginBlurPass and endPass, after the SSAO pass has ended: the set samples the image
// that pass wrote, along with the G-buffer's depth.
void DeferredRenderSystem::renderBlur(VkCommandBuffer commandBuffer, const GlkCamera& camera) const {
    blurPipeline_->bind(commandBuffer);
    vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, blurLayout_.get(), 0, 1, &blurSet_, 0,
                            nullptr);
    const BlurPushConstants push = makeBlurPushConstants(camera.projection);
    vkCmdPushConstants(commandBuffer, blurLayout_.get(), VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(push), &push);
    vkCmdDraw(commandBuffer, 3, 1, 0, 0);
}

// Closes whichever of the three passes is open; a pass must be ended before the next one begins,
// since render passes cannot nest.
void DeferredRenderSystem::endPass(VkCommandBuffer commandBuffer) const { vkCmdEndRenderPass(commandBuffer); }

void DeferredRenderSystem::createSetLayouts() {
    // Binding 4 is the G-buffer's depth: one 32-bit read per kernel sample instead of the
    // position target's 64-bit texel, with the view-space position rebuilt from it.
    const std::array<VkDescriptorSetLayoutBinding, 5> ssaoBindings{
        fragmentBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER),
        fragmentBinding(1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER),
        fragmentBinding(2, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER),
        fragmentBinding(3, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER),
        fragmentBinding(4, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER)};
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = static_cast<uint32_t>(ssaoBindings.size());
    info.pBindings = ssaoBindings.data();
    ssaoSetLayout_ = device_.create(info, "Failed to create SSAO descriptor set layout!");
    device_.nameObject(ssaoSetLayout_, "SSAO descriptor set layout");

    // The blur weighs its window by G-buffer depth, so it reads the depth attachment as well.
    const std::array<VkDescriptorSetLayoutBinding, 2> blurBindings{
        fragmentBinding(0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER),
        fragmentBinding(1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER)};
    // The same create info serves again with just its binding count and pointer replaced. The
    // first layout is already created by now, so changing them does not affect it.
    info.bindingCount = static_cast<uint32_t>(blurBindings.size());
    info.pBindings = blurBindings.data();
    blurSetLayout_ = device_.create(info, "Failed to create blur descriptor set layout!");
    device_.nameObject(blurSetLayout_, "SSAO blur descriptor set layout");
}

void DeferredRenderSystem::createDescriptorPool() {
    // Sized for both sets together: SSAO takes four image samplers and one uniform buffer, the
    // blur two more samplers, six of the seven reserved. Adding a binding to a layout means
    // checking these counts as well.
    const std::array<VkDescriptorPoolSize, 2> sizes{VkDescriptorPoolSize{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 7},
                                                    VkDescriptorPoolSize{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1}};
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    // Without the free-descriptor-set flag, sets cannot be returned one by one; they live until
    // the pool is destroyed or reset.
    info.flags = 0;
    info.maxSets = 2;
    info.poolSizeCount = static_cast<uint32_t>(sizes.size());
    info.pPoolSizes = sizes.data();
    descriptorPool_ = device_.create(info, "Failed to create SSAO descriptor pool!");
    device_.nameObject(descriptorPool_, "SSAO descriptor pool");
}

// Takes one set from descriptorPool_, which must exist already. The result is a plain handle
// because the pool owns the set, so nobody frees it separately.
VkDescriptorSet DeferredRenderSystem::allocateSet(VkDescriptorSetLayout layout, const char* failureMessage) const {
    VkDescriptorSetAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = descriptorPool_.get();
    info.descriptorSetCount = 1;
    info.pSetLayouts = &layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    vkCheckCreation([&] { return vkAllocateDescriptorSets(device_.logicalDevice(), &info, &set); }, failureMessage);
    return set;
}

// Each set is written straight after its allocation, as its contents are undefined until then and
// the render methods bind it without further checks.
void DeferredRenderSystem::allocateSets() {
    ssaoSet_ = allocateSet(ssaoSetLayout_.get(), "Failed to allocate SSAO descriptor set!");
    device_.nameObject(ssaoSet_, "SSAO descriptor set");
    writeSsaoSet();
    blurSet_ = allocateSet(blurSetLayout_.get(), "Failed to allocate blur descriptor set!");
    device_.nameObject(blurSet_, "SSAO blur descriptor set");
    writeBlurSet();
}

// The binding numbers here must agree with createSetLayouts and the SSAO shader: 0 position, 1
// normal, 2 noise, 3 kernel buffer, 4 depth. The infos are named locals because the writes point
// at them until the update call.
void DeferredRenderSystem::writeSsaoSet() const {
    const VkDescriptorImageInfo position = gbuffer_.positionImageInfo();
    const VkDescriptorImageInfo normal = gbuffer_.normalImageInfo();
    const VkDescriptorImageInfo noise = ssao_.noiseImageInfo();
    const VkDescriptorBufferInfo kernel = ssao_.kernelBufferInfo();
    const VkDescriptorImageInfo depth = gbuffer_.depthImageInfo();
    std::array<VkWriteDescriptorSet, 5> writes{imageWrite(ssaoSet_, 0, position), imageWrite(ssaoSet_, 1, normal),
                                               imageWrite(ssaoSet_, 2, noise), VkWriteDescriptorSet{},
                                               imageWrite(ssaoSet_, 4, depth)};
    // Slot 3 was left empty above because imageWrite handles image samplers only; a uniform buffer
    // is described through pBufferInfo instead.
    writes[3].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
    writes[3].dstSet = ssaoSet_;
    writes[3].dstBinding = 3;
    writes[3].dstArrayElement = 0;
    writes[3].descriptorCount = 1;
    writes[3].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    writes[3].pBufferInfo = &kernel;
    vkUpdateDescriptorSets(device_.logicalDevice(), static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
}

// Binding 0 is the unblurred occlusion and binding 1 the depth that weighs it, in the order
// createSetLayouts declares them.
void DeferredRenderSystem::writeBlurSet() const {
    const VkDescriptorImageInfo raw = ssao_.ssaoImageInfo();
    const VkDescriptorImageInfo depth = gbuffer_.depthImageInfo();
    const std::array<VkWriteDescriptorSet, 2> writes{imageWrite(blurSet_, 0, raw), imageWrite(blurSet_, 1, depth)};
    vkUpdateDescriptorSets(device_.logicalDevice(), static_cast<uint32_t>(writes.size()), writes.data(), 0, nullptr);
}

// Either input may be null and is then left out: the geometry pass passes no set layout, as it
// reads no descriptors. The pointers are needed only during the create call, so the address of the
// by-value setLayout parameter is good enough.
Owned<VkPipelineLayout> DeferredRenderSystem::makePipelineLayout(VkDescriptorSetLayout setLayout,
                                                                 const VkPushConstantRange* pushRange,
                                                                 const char* failureMessage) const {
    VkPipelineLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = setLayout != VK_NULL_HANDLE ? 1 : 0;
    info.pSetLayouts = setLayout != VK_NULL_HANDLE ? &setLayout : nullptr;
    info.pushConstantRangeCount = pushRange != nullptr ? 1 : 0;
    info.pPushConstantRanges = pushRange;
    return device_.create(info, failureMessage);
}

void DeferredRenderSystem::useGeometryVertexInput(PipelineConfigInfo& config) {
    // Same 44-byte vertex buffers as every model draw, but only the attributes the G-buffer
    // stores: declaring texture coordinates and tangents the shader never reads would draw a
    // performance warning from the validation layer.
    config.vertexBindings = Vertex::bindingDescriptions();
    const std::vector<VkVertexInputAttributeDescription> attributes = Vertex::attributeDescriptions();
    // Keeps the first two attributes, so Vertex must list position and normal first and at least
    // two in total. The vector is held in a local so that both iterators come from the same one.
    config.vertexAttributes.assign(attributes.begin(), attributes.begin() + 2);
}

void DeferredRenderSystem::createGeometryPipeline() {
    const VkPushConstantRange range{VK_SHADER_STAGE_VERTEX_BIT, 0, sizeof(GeometryPushConstants)};
    geometryLayout_ = makePipelineLayout(VK_NULL_HANDLE, &range, "Failed to create G-buffer pipeline layout!");
    device_.nameObject(geometryLayout_, "G-buffer pipeline layout");

    PipelineConfigInfo config{};
    GlkPipeline::fillDefaultConfig(config, false);
    VkPipelineColorBlendAttachmentState opaque{};
    opaque.blendEnable = VK_FALSE;
    opaque.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    // One blend state for each of the two colour targets. Blending is off because the targets hold
    // geometric data, which must be stored as written and not mixed with what was there.
    config.blendAttachments.assign(2, opaque);
    config.colorBlendState.attachmentCount = static_cast<uint32_t>(config.blendAttachments.size());
    // Points into the vector's own storage, so it is taken after assign. Resizing blendAttachments
    // between here and the creation of the pipeline would leave it dangling.
    config.colorBlendState.pAttachments = config.blendAttachments.data();
    useGeometryVertexInput(config);
    config.renderPass = gbuffer_.renderPass();
    config.pipelineLayout = geometryLayout_.get();
    geometryPipeline_ =
        std::make_unique<GlkPipeline>(device_, "shaders/gbuffer.vert.spv", "shaders/gbuffer.frag.spv", config);
    device_.nameObject(geometryPipeline_->graphicsPipeline(), "G-buffer pipeline");
}

void DeferredRenderSystem::createSsaoPipeline() {
    // This range has to cover what renderSsao pushes: the same struct, at offset 0, for the
    // fragment stage.
    const VkPushConstantRange range{VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(SsaoPushConstants)};
    ssaoLayout_ = makePipelineLayout(ssaoSetLayout_.get(), &range, "Failed to create SSAO pipeline layout!");
    device_.nameObject(ssaoLayout_, "SSAO pipeline layout");

    PipelineConfigInfo config{};
    GlkPipeline::fillDefaultConfig(config, false);
    makeFullScreen(config);
    config.renderPass = ssao_.ssaoRenderPass();
    config.pipelineLayout = ssaoLayout_.get();
    ssaoPipeline_ = std::make_unique<GlkPipeline>(device_, "shaders/ssao.vert.spv", "shaders/ssao.frag.spv", config);
    device_.nameObject(ssaoPipeline_->graphicsPipeline(), "SSAO pipeline");
}

void DeferredRenderSystem::createBlurPipeline() {
    const VkPushConstantRange range{VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(BlurPushConstants)};
    blurLayout_ = makePipelineLayout(blurSetLayout_.get(), &range, "Failed to create blur pipeline layout!");
    device_.nameObject(blurLayout_, "SSAO blur pipeline layout");

    PipelineConfigInfo config{};
    GlkPipeline::fillDefaultConfig(config, false);
    makeFullScreen(config);
    config.renderPass = ssao_.blurRenderPass();
    config.pipelineLayout = blurLayout_.get();
    // Shares the SSAO pass's vertex shader, since both draw the same full-screen triangle; a
    // change to that shader affects both passes.
    blurPipeline_ =
        std::make_unique<GlkPipeline>(device_, "shaders/ssao.vert.spv", "shaders/ssao_blur.frag.spv", config);
    device_.nameObject(blurPipeline_->graphicsPipeline(), "SSAO blur pipeline");
}

}  // namespace glk
