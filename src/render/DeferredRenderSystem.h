#pragma once

#include <memory>
#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/GlkDevice.h"
#include "pipeline/GlkPipeline.h"
#include "pipeline/PipelineConfigInfo.h"
#include "render/DrawOrder.h"
#include "render/GBuffer.h"
#include "render/SsaoResources.h"
#include "scene/GlkCamera.h"
#include "scene/GlkGameObject.h"

namespace glk {

// Records the off-screen passes that produce the occlusion term of the forward pass: the
// geometry pass into the G-buffer, the SSAO pass and its blur. Borrows the G-buffer and the
// SSAO resources, whose images its descriptor sets name directly: both must outlive it and
// must not be rebuilt while it lives.
class DeferredRenderSystem {
public:
    DeferredRenderSystem(GlkDevice& device, GBuffer& gbuffer, SsaoResources& ssao);

    DeferredRenderSystem(const DeferredRenderSystem&) = delete;
    DeferredRenderSystem& operator=(const DeferredRenderSystem&) = delete;

    void beginGeometryPass(VkCommandBuffer commandBuffer) const;
    // Draws nearest first, like the forward pass, so the depth test spares hidden surfaces
    // their writes to the two colour targets.
    void renderGeometry(VkCommandBuffer commandBuffer, const std::vector<GlkGameObject>& gameObjects,
                        const GlkCamera& camera);
    void beginSsaoPass(VkCommandBuffer commandBuffer) const;
    void renderSsao(VkCommandBuffer commandBuffer, const GlkCamera& camera) const;
    void beginBlurPass(VkCommandBuffer commandBuffer) const;
    // The camera's projection tells the blur how far apart two depth-buffer values are.
    void renderBlur(VkCommandBuffer commandBuffer, const GlkCamera& camera) const;
    void endPass(VkCommandBuffer commandBuffer) const;

    // The geometry pass reads position and normal of the model vertex and nothing else.
    static void useGeometryVertexInput(PipelineConfigInfo& config);

private:
    void createSetLayouts();
    void createDescriptorPool();
    void allocateSets();
    void writeSsaoSet() const;
    void writeBlurSet() const;
    void createGeometryPipeline();
    void createSsaoPipeline();
    void createBlurPipeline();
    Owned<VkPipelineLayout> makePipelineLayout(VkDescriptorSetLayout setLayout, const VkPushConstantRange* pushRange,
                                               const char* failureMessage) const;
    VkDescriptorSet allocateSet(VkDescriptorSetLayout layout, const char* failureMessage) const;

    GlkDevice& device_;
    GBuffer& gbuffer_;
    SsaoResources& ssao_;
    // Destroyed in reverse: the pipeline layouts (blur first), the pool with both sets, the set
    // layouts, then the pipelines.
    std::unique_ptr<GlkPipeline> geometryPipeline_;
    std::unique_ptr<GlkPipeline> ssaoPipeline_;
    std::unique_ptr<GlkPipeline> blurPipeline_;
    Owned<VkDescriptorSetLayout> ssaoSetLayout_;
    Owned<VkDescriptorSetLayout> blurSetLayout_;
    Owned<VkDescriptorPool> descriptorPool_;
    VkDescriptorSet ssaoSet_ = VK_NULL_HANDLE;
    VkDescriptorSet blurSet_ = VK_NULL_HANDLE;
    Owned<VkPipelineLayout> geometryLayout_;
    Owned<VkPipelineLayout> ssaoLayout_;
    Owned<VkPipelineLayout> blurLayout_;
    // Per-frame scratch of the geometry pass, kept so that drawing allocates nothing.
    DrawOrder drawOrder_;
};

}  // namespace glk
