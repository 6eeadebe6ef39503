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
    ~GlkPipeline();

    GlkPipeline(const GlkPipeline&) = delete;
    GlkPipeline& operator=(const GlkPipeline&) = delete;

    static std::vector<char> readBinaryFile(const std::string& path);
    static void fillDefaultConfig(PipelineConfigInfo& config, bool pointTopology);

    // The vertex input a pipeline is built with: the config's lists unless both are empty,
    // then the given defaults (none at all with noVertexInput). The result points into
    // whichever lists were chosen.
    static VkPipelineVertexInputStateCreateInfo vertexInputFor(
        const PipelineConfigInfo& config,
        const std::vector<VkVertexInputBindingDescription>& defaultBindings,
        const std::vector<VkVertexInputAttributeDescription>& defaultAttributes);

    void bind(VkCommandBuffer commandBuffer) const;

    VkPipeline graphicsPipeline() const { return graphicsPipeline_; }
    VkPipeline computePipeline() const { return computePipeline_; }
    VkPipelineLayout computeLayout() const { return computeLayout_; }
    // Writable: the particle system creates its buffers directly into these two slots, and the
    // pipeline destroys whatever they hold.
    std::vector<VkBuffer>& storageBuffers() { return storageBuffers_; }
    std::vector<VkDeviceMemory>& storageMemory() { return storageMemory_; }
    const std::vector<VkBuffer>& storageBuffers() const { return storageBuffers_; }
    const std::vector<VkDeviceMemory>& storageMemory() const { return storageMemory_; }

private:
    void buildGraphicsPipeline(const std::string& vertPath, const std::string& fragPath,
                               PipelineConfigInfo& config,
                               const std::vector<VkVertexInputBindingDescription>& defaultBindings,
                               const std::vector<VkVertexInputAttributeDescription>& defaultAttributes);
    void buildComputePipeline(const std::string& compPath,
                              const std::vector<VkDescriptorSetLayout>& setLayouts);
    VkShaderModule createShaderModule(const std::vector<char>& code) const;
    void destroyHandles();

    GlkDevice& device_;
    VkPipeline graphicsPipeline_ = VK_NULL_HANDLE;
    VkPipeline computePipeline_ = VK_NULL_HANDLE;
    VkPipelineLayout computeLayout_ = VK_NULL_HANDLE;
    VkShaderModule vertexModule_ = VK_NULL_HANDLE;
    VkShaderModule fragmentModule_ = VK_NULL_HANDLE;
    VkShaderModule computeModule_ = VK_NULL_HANDLE;
    std::vector<VkBuffer> storageBuffers_;
    std::vector<VkDeviceMemory> storageMemory_;
};

}  // namespace glk
