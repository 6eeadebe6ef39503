#include "render/ForwardRenderSystem.h"

#include <algorithm>
#include <cmath>

#include "assets/GlkModel.h"
#include "assets/Vertex.h"
#include "gpu/FrameSlots.h"
#include "pipeline/Particle.h"

namespace glk {

namespace {

// Never reset, so the light keeps its place on the circle when the render systems are rebuilt.
float lightClock = 0.0f;

// Of the depth prepass, in units of the depth format's resolution and of the depth slope.
constexpr float DEPTH_PREPASS_BIAS = 4.0f;
constexpr float DEPTH_PREPASS_SLOPE_BIAS = 1.0f;

VkPushConstantRange forwardPushRange() {
    VkPushConstantRange range{};
    range.stageFlags = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    range.offset = 0;
    range.size = sizeof(ForwardPushConstants);
    return range;
}

glm::mat4 widen(const glm::mat3& m) {
    glm::mat4 wide{1.0f};
    for (int column = 0; column < 3; ++column) {
        wide[column] = glm::vec4{m[column], 0.0f};
    }
    return wide;
}

}  // namespace

ForwardRenderSystem::ForwardRenderSystem(GlkDevice& device, VkRenderPass renderPass, GlkDescriptor& descriptors,
                                         SceneLights& lights)
    : device_(device), descriptors_(descriptors), lights_(lights) {
    triangleLayout_ = createLayout({descriptors_.setLayout()});
    device_.nameObject(triangleLayout_, "forward pipeline layout");
    createTrianglePipeline(renderPass);
    createDepthPrepassPipeline(renderPass);
    particleLayout_ = createLayout({});
    device_.nameObject(particleLayout_, "particle pipeline layout");
    createParticlePipeline(renderPass);
    createParticleParamBuffers();
}

Owned<VkPipelineLayout> ForwardRenderSystem::createLayout(const std::vector<VkDescriptorSetLayout>& setLayouts) const {
    const VkPushConstantRange range = forwardPushRange();
    VkPipelineLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = static_cast<uint32_t>(setLayouts.size());
    info.pSetLayouts = setLayouts.empty() ? nullptr : setLayouts.data();
    info.pushConstantRangeCount = 1;
    info.pPushConstantRanges = &range;
    return device_.create(info, "failed to create pipeline layout!");
}

void ForwardRenderSystem::createTrianglePipeline(VkRenderPass renderPass) {
    PipelineConfigInfo config{};
    GlkPipeline::fillDefaultConfig(config, false);
    config.renderPass = renderPass;
    config.pipelineLayout = triangleLayout_.get();
    trianglePipeline_ =
        std::make_unique<GlkPipeline>(device_, "shaders/triangle.vert.spv", "shaders/triangle.frag.spv", config);
    device_.nameObject(trianglePipeline_->graphicsPipeline(), "forward pipeline");
}

// The object pipeline with colour writes off and its depth pushed back a little. Laid down before
// the lit draw, this depth lets only each pixel's nearest surface through the lit draw's LESS
// test, so that the texture reads and lighting are not spent on fragments that are painted over.
// Its vertex shader computes only the position, with the same invariant expression as the lit
// draw's; the bias keeps the nearest surface passing even if the depths differed in the last
// bits. Surfaces within the bias of the nearest one pass too, but the lit draw's own depth test
// still lets the nearest win, so the picture is the one without the prepass.
void ForwardRenderSystem::createDepthPrepassPipeline(VkRenderPass renderPass) {
    PipelineConfigInfo config{};
    GlkPipeline::fillDefaultConfig(config, false);
    config.renderPass = renderPass;
    config.pipelineLayout = triangleLayout_.get();
    config.blendAttachment.colorWriteMask = 0;
    // The object vertex buffers, of which only the position is read.
    config.vertexBindings = Vertex::bindingDescriptions();
    config.vertexAttributes = {Vertex::attributeDescriptions().front()};
    config.rasterizationState.depthBiasEnable = VK_TRUE;
    config.rasterizationState.depthBiasConstantFactor = DEPTH_PREPASS_BIAS;
    config.rasterizationState.depthBiasSlopeFactor = DEPTH_PREPASS_SLOPE_BIAS;
    depthPrepassPipeline_ = std::make_unique<GlkPipeline>(device_, "shaders/depth_prepass.vert.spv",
                                                          "shaders/depth_prepass.frag.spv", config);
    device_.nameObject(depthPrepassPipeline_->graphicsPipeline(), "depth prepass pipeline");
}

void ForwardRenderSystem::createParticlePipeline(VkRenderPass renderPass) {
    PipelineConfigInfo config{};
    GlkPipeline::fillDefaultConfig(config, true);
    config.renderPass = renderPass;
    config.pipelineLayout = particleLayout_.get();
    const std::vector<VkDescriptorSetLayout> computeSetLayouts{descriptors_.computeSetLayout()};
    particlePipeline_ =
        std::make_unique<GlkPipeline>(device_, "shaders/particles.vert.spv", "shaders/particles.frag.spv",
                                      "shaders/particles.comp.spv", config, computeSetLayouts);
    device_.nameObject(particlePipeline_->graphicsPipeline(), "particle draw pipeline");
    device_.nameObject(particlePipeline_->computePipeline(), "particle compute pipeline");
    device_.nameObject(particlePipeline_->computeLayout(), "particle compute pipeline layout");
}

void ForwardRenderSystem::createParticleParamBuffers() {
    for (uint64_t slot = 0; slot < FRAME_SLOTS; ++slot) {
        GpuBuffer& buffer = particleParamBuffers_.emplace_back(
            device_.makeBuffer(sizeof(ParticleComputeParams), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT,
                               VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT));
        device_.nameObject(buffer, "frame", slot, "particle parameter buffer");
        particleParamHandles_.push_back(buffer.buffer());
        // Stays mapped for the object's lifetime: the frame loop rewrites it every frame.
        particleParamMapped_.push_back(buffer.map("failed to map particle parameter buffer memory!"));
    }
}

void ForwardRenderSystem::renderGameObjects(VkCommandBuffer commandBuffer,
                                            const std::vector<GlkGameObject>& gameObjects, const GlkCamera& camera,
                                            float frameTime, VkExtent2D extent, int32_t debugMode) {
    const glm::mat4 projView = camera.projection * camera.view;
    advanceLight(lightClock, frameTime, lights_);
    const std::vector<uint32_t>& order = drawOrder_.nearestFirst(gameObjects, camera.view);
    layDepth(commandBuffer, gameObjects, order, projView);

    trianglePipeline_->bind(commandBuffer);
    const VkDescriptorSet set = descriptors_.descriptorSet();
    for (const uint32_t index : order) {
        const GlkGameObject& object = gameObjects[index];
        if (!object.model) {
            continue;
        }
        const ForwardPushConstants record = objectRecord(projView, object.transform, lights_, extent, debugMode);
        vkCmdBindDescriptorSets(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, triangleLayout_.get(), 0, 1, &set, 0,
                                nullptr);
        object.model->drawMeshesTextured(commandBuffer, triangleLayout_.get(), record);
    }
}

// Nearest first here too: the prepass's own depth test then writes each pixel about once.
void ForwardRenderSystem::layDepth(VkCommandBuffer commandBuffer, const std::vector<GlkGameObject>& gameObjects,
                                   const std::vector<uint32_t>& order, const glm::mat4& projView) const {
    depthPrepassPipeline_->bind(commandBuffer);
    for (const uint32_t index : order) {
        const GlkGameObject& object = gameObjects[index];
        if (!object.model) {
            continue;
        }
        // The vertex shader reads only the placement.
        ForwardPushConstants record{};
        record.mvp = projView * object.transform.modelMatrix();
        vkCmdPushConstants(commandBuffer, triangleLayout_.get(),
                           VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(ForwardPushConstants),
                           &record);
        object.model->drawMeshes(commandBuffer);
    }
}

ForwardPushConstants ForwardRenderSystem::objectRecord(const glm::mat4& projView, const TransformComponent& transform,
                                                       const SceneLights& lights, VkExtent2D extent,
                                                       int32_t debugMode) {
    ForwardPushConstants record{};
    const glm::mat4 model = transform.modelMatrix();
    record.mvp = projView * model;
    record.model = model;
    record.normalMatrix = widen(transform.normalMatrix());
    record.screenSize = glm::vec2{static_cast<float>(extent.width), static_cast<float>(extent.height)};
    record.debugMode = debugMode;
    if (lights.count() != 0) {
        const PointLight& light = lights.light(0);
        record.lightPosition = light.position;
        record.lightColor = glm::vec4{light.color, light.intensity};
    }
    return record;
}

void ForwardRenderSystem::advanceLight(float& elapsed, float frameTime, SceneLights& lights) {
    elapsed += frameTime;
    if (lights.count() != 0) {
        lights.setPosition(0, lightOrbitPosition(elapsed));
    }
}

glm::vec3 ForwardRenderSystem::lightOrbitPosition(float elapsed) {
    const float angle = elapsed * LIGHT_ORBIT_SPEED;
    return glm::vec3{LIGHT_ORBIT_RADIUS * std::cos(angle), LIGHT_ORBIT_HEIGHT, LIGHT_ORBIT_RADIUS * std::sin(angle)};
}

void ForwardRenderSystem::bindParticlePipeline(VkCommandBuffer commandBuffer) const {
    particlePipeline_->bind(commandBuffer);
}

void ForwardRenderSystem::uploadParticles(const ParticleSystem& particleSystem) {
    particlePipeline_->adoptStorageBuffers(particleSystem.createStorageBuffers(FRAME_SLOTS));
}

void ForwardRenderSystem::createParticleDescriptorSets(VkDeviceSize storageRange) {
    descriptors_.allocateComputeSets(particleParamHandles_, sizeof(ParticleComputeParams),
                                     particlePipeline_->storageBuffers(), storageRange);
}

}  // namespace glk
