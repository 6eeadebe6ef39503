#pragma once

#include <string>
#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/GlkDevice.h"
#include "pipeline/PipelineConfigInfo.h"

namespace glk {

// A graphics pipeline built from SPIR-V files and, in the compute variant, a compute pipeline
// with its own layout plus the two per-frame particle buffer slots that share its lifetime.
// The graphics pipeline layout and render pass belong to the caller (through the config).
class GlkPipeline {
public:
    // Graphics only; empty vertex lists in the config mean the Vertex layout.
    GlkPipeline(GlkDevice& device, const std::string& vertPath, const std::string& fragPath,
                PipelineConfigInfo& config);
    // Graphics plus compute; empty vertex lists mean the Particle layout. Only the first set
    // layout is used by the compute pipeline layout.
    GlkPipeline(GlkDevice& device, const std::string& vertPath, const std::string& fragPath,
                const std::string& compPath, PipelineConfigInfo& config,
                const std::vector<VkDescriptorSetLayout>& computeSetLayouts);

    GlkPipeline(const GlkPipeline&) = delete;
    GlkPipeline& operator=(const GlkPipeline&) = delete;

    static std::vector<char> readBinaryFile(const std::string& path);
    static void fillDefaultConfig(PipelineConfigInfo& config, bool pointTopology);

    // The vertex input a pipeline is built with: the config's lists unless both are empty,
    // then the given defaults (none at all with noVertexInput). The result points into
    // whichever lists were chosen.
    static VkPipelineVertexInputStateCreateInfo vertexInputFor(
        const PipelineConfigInfo& config, const std::vector<VkVertexInputBindingDescription>& defaultBindings,
        const std::vector<VkVertexInputAttributeDescription>& defaultAttributes);

    void bind(VkCommandBuffer commandBuffer) const;

    VkPipeline graphicsPipeline() const { return graphicsPipeline_.get(); }
    VkPipeline computePipeline() const { return computePipeline_.get(); }
    VkPipelineLayout computeLayout() const { return computeLayout_.get(); }
    // The particle buffers of the two frame slots, handed over by the particle system; they
    // live as long as the pipeline that simulates and draws them.
    void adoptStorageBuffers(std::vector<GpuBuffer> buffers);
    // Their handles, null until adopted; the frame path reads them without copying.
    const std::vector<VkBuffer>& storageBuffers() const { return storageHandles_; }

private:
    void buildGraphicsPipeline(const std::string& vertPath, const std::string& fragPath, PipelineConfigInfo& config,
                               const std::vector<VkVertexInputBindingDescription>& defaultBindings,
                               const std::vector<VkVertexInputAttributeDescription>& defaultAttributes);
    void buildComputePipeline(const std::string& compPath, const std::vector<VkDescriptorSetLayout>& setLayouts);
    Owned<VkShaderModule> createShaderModule(const std::vector<char>& code) const;

    GlkDevice& device_;
    std::vector<VkBuffer> storageHandles_;
    // Destroyed in reverse: shader modules, graphics pipeline, compute pipeline and its layout,
    // then the particle buffers.
    std::vector<GpuBuffer> storageBuffers_;
    Owned<VkPipelineLayout> computeLayout_;
    Owned<VkPipeline> computePipeline_;
    Owned<VkPipeline> graphicsPipeline_;
    Owned<VkShaderModule> computeModule_;
    Owned<VkShaderModule> fragmentModule_;
    Owned<VkShaderModule> vertexModule_;
};

}  // namespace glk
