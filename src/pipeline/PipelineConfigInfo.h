#pragma once

#include <cstdint>
#include <vector>

#include <vulkan/vulkan.h>

namespace glk {

// Fixed-function state of one graphics pipeline. colorBlendState and dynamicState point into
// this record and its lists, so it is filled in place and never copied or moved; value
// initialisation (`PipelineConfigInfo config{};`) zeroes every Vulkan record.
struct PipelineConfigInfo {
    PipelineConfigInfo() = default;
    PipelineConfigInfo(const PipelineConfigInfo&) = delete;
    PipelineConfigInfo& operator=(const PipelineConfigInfo&) = delete;
    PipelineConfigInfo(PipelineConfigInfo&&) = delete;
    PipelineConfigInfo& operator=(PipelineConfigInfo&&) = delete;

    // Both empty: the pipeline constructor substitutes its default vertex layout, unless
    // noVertexInput is set.
    std::vector<VkVertexInputBindingDescription> vertexBindings;
    std::vector<VkVertexInputAttributeDescription> vertexAttributes;
    // For render passes with several colour attachments; the caller points colorBlendState here.
    std::vector<VkPipelineColorBlendAttachmentState> blendAttachments;
    VkPipelineViewportStateCreateInfo viewportState{};
    VkPipelineInputAssemblyStateCreateInfo inputAssemblyState{};
    VkPipelineRasterizationStateCreateInfo rasterizationState{};
    VkPipelineMultisampleStateCreateInfo multisampleState{};
    VkPipelineColorBlendAttachmentState blendAttachment{};
    VkPipelineColorBlendStateCreateInfo colorBlendState{};
    VkPipelineDepthStencilStateCreateInfo depthStencilState{};
    std::vector<VkDynamicState> dynamicStates;
    VkPipelineDynamicStateCreateInfo dynamicState{};
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    uint32_t subpass = 0;
    // For shaders that read no vertex attributes (full-screen passes): build the pipeline with
    // no bindings and no attributes instead of the default layout, which the validation layer
    // reports as attributes the shader never consumes, and whose binding 0 would have to be
    // bound at draw time.
    bool noVertexInput = false;
};

}  // namespace glk
