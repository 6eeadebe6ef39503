/*
 * Turns SPIR-V files and a config into a graphics pipeline and, with the second constructor, a
 * compute pipeline too. A caller would fill the config with fillDefaultConfig, adjust it, add its
 * pipeline layout and render pass, and then construct; both constructors run the same graphics
 * build and differ in the default vertex layout. The object also keeps the particle buffers given
 * to adoptStorageBuffers, along with a list of their raw handles for quick reading.
 */
#include "pipeline/GlkPipeline.h"

#include <fstream>
#include <stdexcept>

#include "assets/Vertex.h"
#include "pipeline/Particle.h"

namespace glk {

// The device is held by reference and must outlive the pipeline.
GlkPipeline::GlkPipeline(GlkDevice& device, const std::string& vertPath, const std::string& fragPath,
                         PipelineConfigInfo& config)
    : device_{device} {
    buildGraphicsPipeline(vertPath, fragPath, config, Vertex::bindingDescriptions(), Vertex::attributeDescriptions());
}

GlkPipeline::GlkPipeline(GlkDevice& device, const std::string& vertPath, const std::string& fragPath,
                         const std::string& compPath, PipelineConfigInfo& config,
                         const std::vector<VkDescriptorSetLayout>& computeSetLayouts)
    : device_{device} {
    buildGraphicsPipeline(vertPath, fragPath, config, Particle::bindingDescriptions(),
                          Particle::attributeDescriptions());
    buildComputePipeline(compPath, computeSetLayouts);
    // Two null entries let callers index storageBuffers() by frame slot before any buffer has been
    // adopted.
    storageHandles_.assign(2, VK_NULL_HANDLE);
}

// Takes over the buffers and rebuilds the handle list to match, one handle per buffer in the same
// order. Buffers held from an earlier call are destroyed by the assignment, so the GPU must be
// done with them.
void GlkPipeline::adoptStorageBuffers(std::vector<GpuBuffer> buffers) {
    storageBuffers_ = std::move(buffers);
    storageHandles_.clear();
    for (const GpuBuffer& buffer : storageBuffers_) {
        storageHandles_.push_back(buffer.buffer());
    }
}

std::vector<char> GlkPipeline::readBinaryFile(const std::string& path) {
    // Opening at the end makes tellg return the file size; binary mode keeps the bytes from being
    // translated.
    std::ifstream file{path, std::ios::ate | std::ios::binary};
    if (!file.is_open()) {
        throw std::runtime_error("failed to open file: " + path);
    }
    const auto size = static_cast<size_t>(file.tellg());
    std::vector<char> bytes(size);
    // The position is still at the end after the size query, so without this the read would get
    // nothing.
    file.seekg(0);
    file.read(bytes.data(), static_cast<std::streamsize>(size));
    return bytes;
}

// Leaves the pipeline layout, render pass and subpass for the caller to set. Two of the states
// point back into the config itself (blendAttachment and dynamicStates), so the config has to stay
// in place until the pipeline is built; a copy would still point at the original.
void GlkPipeline::fillDefaultConfig(PipelineConfigInfo& config, bool pointTopology) {
    auto& assembly = config.inputAssemblyState;
    assembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    assembly.topology = pointTopology ? VK_PRIMITIVE_TOPOLOGY_POINT_LIST : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    assembly.primitiveRestartEnable = VK_FALSE;

    // Viewport and scissor are dynamic: only their counts are fixed here.
    auto& viewport = config.viewportState;
    // The null pointers are allowed because both states are dynamic. A command buffer must set
    // viewport and scissor before it draws.
    viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    viewport.viewportCount = 1;
    viewport.pViewports = nullptr;
    viewport.scissorCount = 1;
    viewport.pScissors = nullptr;

    auto& raster = config.rasterizationState;
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.depthClampEnable = VK_FALSE;
    raster.rasterizerDiscardEnable = VK_FALSE;
    raster.polygonMode = VK_POLYGON_MODE_FILL;
    // Widths other than 1.0 need the wideLines device feature.
    raster.lineWidth = 1.0f;
    // With culling off, both sides of a triangle are drawn and the winding below discards nothing;
    // it starts to matter once a caller sets a cull mode.
    raster.cullMode = VK_CULL_MODE_NONE;
    raster.frontFace = VK_FRONT_FACE_CLOCKWISE;
    raster.depthBiasEnable = VK_FALSE;
    raster.depthBiasConstantFactor = 0.0f;
    raster.depthBiasClamp = 0.0f;
    raster.depthBiasSlopeFactor = 0.0f;

    auto& multisample = config.multisampleState;
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    // Has to match the sample count of the subpass's attachments, so a multisampled render pass
    // needs this changed.
    multisample.rasterizationSamples = VK_SAMPLE_COUNT_1_BIT;
    multisample.sampleShadingEnable = VK_FALSE;
    multisample.minSampleShading = 1.0f;
    multisample.pSampleMask = nullptr;
    multisample.alphaToCoverageEnable = VK_FALSE;
    multisample.alphaToOneEnable = VK_FALSE;

    auto& attachment = config.blendAttachment;
    attachment.colorWriteMask =
        VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
    // The factors give source * 1 + destination * 0, so turning on blendEnable alone still
    // overwrites the target. Transparency needs the factors changed as well.
    attachment.blendEnable = VK_FALSE;
    attachment.srcColorBlendFactor = VK_BLEND_FACTOR_ONE;
    attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ZERO;
    attachment.colorBlendOp = VK_BLEND_OP_ADD;
    attachment.srcAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
    attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ZERO;
    attachment.alphaBlendOp = VK_BLEND_OP_ADD;

    auto& blend = config.colorBlendState;
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    blend.logicOpEnable = VK_FALSE;
    blend.logicOp = VK_LOGIC_OP_COPY;
    // Must equal the number of color attachments in the subpass; a caller with more or none has to
    // replace the count and the pointer.
    blend.attachmentCount = 1;
    blend.pAttachments = &config.blendAttachment;
    for (float& constant : blend.blendConstants) {
        constant = 0.0f;
    }

    auto& depth = config.depthStencilState;
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    depth.depthTestEnable = VK_TRUE;
    depth.depthWriteEnable = VK_TRUE;
    // Strictly less, so a fragment at the depth already stored, such as 0.5 against 0.5, is
    // rejected and the first one drawn stays.
    depth.depthCompareOp = VK_COMPARE_OP_LESS;
    depth.depthBoundsTestEnable = VK_FALSE;
    // The bounds have no effect while the bounds test is off.
    depth.minDepthBounds = 0.0f;
    depth.maxDepthBounds = 1.0f;
    depth.stencilTestEnable = VK_FALSE;
    depth.front = {};
    depth.back = {};

    config.dynamicStates = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    auto& dynamic = config.dynamicState;
    dynamic.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    dynamic.flags = 0;
    // Count and pointer are taken from the vector as it is now. A caller that adds a dynamic state
    // later must set both again, since growth can move the storage.
    dynamic.dynamicStateCount = static_cast<uint32_t>(config.dynamicStates.size());
    dynamic.pDynamicStates = config.dynamicStates.data();
}

VkPipelineVertexInputStateCreateInfo GlkPipeline::vertexInputFor(
    const PipelineConfigInfo& config, const std::vector<VkVertexInputBindingDescription>& defaultBindings,
    const std::vector<VkVertexInputAttributeDescription>& defaultAttributes) {
    // The two lists are judged together: if a config fills only the bindings, the default
    // attributes are not added and the attribute count is 0. With noVertexInput and both lists
    // empty, both counts are 0, which suits shaders that make their own vertices.
    const bool useDefaults = !config.noVertexInput && config.vertexBindings.empty() && config.vertexAttributes.empty();
    // These must remain references, because the returned struct carries their data pointers out of
    // the function. The chosen lists have to live until the pipeline is created.
    const auto& bindings = useDefaults ? defaultBindings : config.vertexBindings;
    const auto& attributes = useDefaults ? defaultAttributes : config.vertexAttributes;
    VkPipelineVertexInputStateCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    info.vertexBindingDescriptionCount = static_cast<uint32_t>(bindings.size());
    info.pVertexBindingDescriptions = bindings.data();
    info.vertexAttributeDescriptionCount = static_cast<uint32_t>(attributes.size());
    info.pVertexAttributeDescriptions = attributes.data();
    return info;
}

// Binds the graphics pipeline only; the compute pipeline is bound where its dispatch is recorded.
void GlkPipeline::bind(VkCommandBuffer commandBuffer) const {
    vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, graphicsPipeline_.get());
}

Owned<VkShaderModule> GlkPipeline::createShaderModule(const std::vector<char>& code) const {
    VkShaderModuleCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // The size is in bytes, though pCode points to 32-bit words, and Vulkan requires it to be a
    // multiple of 4.
    info.codeSize = code.size();
    // std::vector's allocator hands out storage aligned for any fundamental type.
    info.pCode = reinterpret_cast<const uint32_t*>(code.data());
    return device_.create(info, "failed to create shader module!");
}

namespace {

// Each shader must name its entry point main. No specialization constants are passed.
VkPipelineShaderStageCreateInfo shaderStage(VkShaderStageFlagBits stage, VkShaderModule module) {
    VkPipelineShaderStageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    info.stage = stage;
    info.module = module;
    info.pName = "main";
    return info;
}

}  // namespace

void GlkPipeline::buildGraphicsPipeline(const std::string& vertPath, const std::string& fragPath,
                                        PipelineConfigInfo& config,
                                        const std::vector<VkVertexInputBindingDescription>& defaultBindings,
                                        const std::vector<VkVertexInputAttributeDescription>& defaultAttributes) {
    // Both files are read before any module is created, so a missing file throws before there are
    // GPU objects to undo.
    const std::vector<char> vertCode = readBinaryFile(vertPath);
    const std::vector<char> fragCode = readBinaryFile(fragPath);
    vertexModule_ = createShaderModule(vertCode);
    device_.nameObject(vertexModule_, "shader", vertPath);
    fragmentModule_ = createShaderModule(fragCode);
    device_.nameObject(fragmentModule_, "shader", fragPath);

    const VkPipelineShaderStageCreateInfo stages[2] = {
        shaderStage(VK_SHADER_STAGE_VERTEX_BIT, vertexModule_.get()),
        shaderStage(VK_SHADER_STAGE_FRAGMENT_BIT, fragmentModule_.get()),
    };
    // Kept in a local because the create info stores only its address, which must stay valid until
    // the create call below.
    const VkPipelineVertexInputStateCreateInfo vertexInput = vertexInputFor(config, defaultBindings, defaultAttributes);

    VkGraphicsPipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.stageCount = 2;
    info.pStages = stages;
    info.pVertexInputState = &vertexInput;
    info.pInputAssemblyState = &config.inputAssemblyState;
    info.pTessellationState = nullptr;
    info.pViewportState = &config.viewportState;
    info.pRasterizationState = &config.rasterizationState;
    info.pMultisampleState = &config.multisampleState;
    info.pDepthStencilState = &config.depthStencilState;
    info.pColorBlendState = &config.colorBlendState;
    info.pDynamicState = &config.dynamicState;
    // Layout, render pass and subpass come unchecked from the config. The layout has to cover the
    // resources both shaders use, and the pipeline can only be used in render passes compatible
    // with this one.
    info.layout = config.pipelineLayout;
    info.renderPass = config.renderPass;
    info.subpass = config.subpass;
    info.basePipelineHandle = VK_NULL_HANDLE;
    // Ignored, like the handle above, because no derivative flag is set.
    info.basePipelineIndex = -1;
    graphicsPipeline_ = device_.create(info, "failed to create graphics pipeline!");
}

// Creates the module, then the layout, then the pipeline, since the pipeline's create info needs
// the handles of the other two.
void GlkPipeline::buildComputePipeline(const std::string& compPath,
                                       const std::vector<VkDescriptorSetLayout>& setLayouts) {
    const std::vector<char> compCode = readBinaryFile(compPath);
    computeModule_ = createShaderModule(compCode);
    device_.nameObject(computeModule_, "shader", compPath);

    VkPipelineLayoutCreateInfo layoutInfo{};
    layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    // With three layouts passed in, the count is still 1 and the shader can use set 0 only; with
    // none, the pointer is ignored. No push constant range is declared, so the compute shader has
    // to get its parameters through descriptors.
    layoutInfo.setLayoutCount = setLayouts.empty() ? 0 : 1;
    layoutInfo.pSetLayouts = setLayouts.data();
    computeLayout_ = device_.create(layoutInfo, "failed to create compute pipeline layout!");

    VkComputePipelineCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    info.stage = shaderStage(VK_SHADER_STAGE_COMPUTE_BIT, computeModule_.get());
    info.layout = computeLayout_.get();
    info.basePipelineHandle = VK_NULL_HANDLE;
    info.basePipelineIndex = 0;
    computePipeline_ = device_.create(info, "failed to create compute pipeline!");
}

}  // namespace glk
