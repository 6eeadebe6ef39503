#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan.h>
#include <glm/glm.hpp>

#include "assets/ForwardPushConstants.h"
#include "gpu/GlkDevice.h"
#include "pipeline/GlkDescriptor.h"
#include "pipeline/GlkPipeline.h"
#include "render/DrawOrder.h"
#include "render/ParticleSystem.h"
#include "scene/GlkCamera.h"
#include "scene/GlkGameObject.h"
#include "scene/SceneLights.h"

namespace glk {

// Draws the game objects into the presentation pass, lit by the first scene light, which it
// also animates. Their depth is laid down first, so that the lit draw shades each pixel once.
// Owns the particle point and compute pipelines, the particle storage slots (inside the
// particle pipeline) and the per-frame compute parameter buffers.
class ForwardRenderSystem {
public:
    // Light 0 circles the y axis at this radius and height, one turn every 12 seconds.
    static constexpr float LIGHT_ORBIT_RADIUS = 5.0f;
    static constexpr float LIGHT_ORBIT_HEIGHT = -1.5f;
    static constexpr float LIGHT_ORBIT_SPEED = 0.52359879f;  // pi / 6 radians per second

    ForwardRenderSystem(GlkDevice& device, VkRenderPass renderPass, GlkDescriptor& descriptors, SceneLights& lights);

    ForwardRenderSystem(const ForwardRenderSystem&) = delete;
    ForwardRenderSystem& operator=(const ForwardRenderSystem&) = delete;

    // The presentation pass must already be begun, with viewport and scissor set.
    void renderGameObjects(VkCommandBuffer commandBuffer, const std::vector<GlkGameObject>& gameObjects,
                           const GlkCamera& camera, float frameTime, VkExtent2D extent, int32_t debugMode);
    void bindParticlePipeline(VkCommandBuffer commandBuffer) const;
    void uploadParticles(const ParticleSystem& particleSystem);
    void createParticleDescriptorSets(VkDeviceSize storageRange);

    // The per-object part of the push record; texture words are left for the model to fill.
    static ForwardPushConstants objectRecord(const glm::mat4& projView, const TransformComponent& transform,
                                             const SceneLights& lights, VkExtent2D extent, int32_t debugMode);
    // Advances the orbit clock by frameTime and moves light 0 (if any) to where the clock says.
    static void advanceLight(float& elapsed, float frameTime, SceneLights& lights);
    static glm::vec3 lightOrbitPosition(float elapsed);

    VkPipelineLayout triangleLayout() const { return triangleLayout_.get(); }
    VkPipelineLayout particleLayout() const { return particleLayout_.get(); }
    const GlkPipeline& trianglePipeline() const { return *trianglePipeline_; }
    GlkPipeline& particlePipeline() { return *particlePipeline_; }
    const GlkPipeline& particlePipeline() const { return *particlePipeline_; }
    const std::vector<VkBuffer>& particleParamBuffers() const { return particleParamHandles_; }
    const std::vector<void*>& particleParamMapped() const { return particleParamMapped_; }

private:
    Owned<VkPipelineLayout> createLayout(const std::vector<VkDescriptorSetLayout>& setLayouts) const;
    void createTrianglePipeline(VkRenderPass renderPass);
    void createDepthPrepassPipeline(VkRenderPass renderPass);
    void layDepth(VkCommandBuffer commandBuffer, const std::vector<GlkGameObject>& gameObjects,
                  const std::vector<uint32_t>& order, const glm::mat4& projView) const;
    void createParticlePipeline(VkRenderPass renderPass);
    void createParticleParamBuffers();

    GlkDevice& device_;
    GlkDescriptor& descriptors_;
    SceneLights& lights_;
    // Per-frame scratch of the object pass, kept so that drawing allocates nothing.
    DrawOrder drawOrder_;
    // Destroyed in reverse: the layouts, the parameter buffers (freeing their memory ends the
    // mappings), the lists, the particle pipeline with its storage buffers, the depth prepass and
    // object pipelines.
    std::unique_ptr<GlkPipeline> trianglePipeline_;
    std::unique_ptr<GlkPipeline> depthPrepassPipeline_;
    std::unique_ptr<GlkPipeline> particlePipeline_;
    std::vector<void*> particleParamMapped_;
    std::vector<VkBuffer> particleParamHandles_;
    std::vector<GpuBuffer> particleParamBuffers_;
    Owned<VkPipelineLayout> particleLayout_;
    Owned<VkPipelineLayout> triangleLayout_;
};

}  // namespace glk
