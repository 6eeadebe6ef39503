#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "pipeline/GlkPipeline.h"

namespace glk {
namespace {

// ------------------------------------------------------------------ default configuration

class DefaultConfigTest : public ::testing::TestWithParam<bool> {};

TEST_P(DefaultConfigTest, WritesEveryFixedFunctionDefault) {
    const bool pointTopology = GetParam();
    PipelineConfigInfo config{};
    GlkPipeline::fillDefaultConfig(config, pointTopology);

    const auto& assembly = config.inputAssemblyState;
    EXPECT_EQ(assembly.sType, VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO);
    EXPECT_EQ(assembly.topology,
              pointTopology ? VK_PRIMITIVE_TOPOLOGY_POINT_LIST : VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    EXPECT_EQ(assembly.primitiveRestartEnable, VK_FALSE);

    const auto& viewport = config.viewportState;
    EXPECT_EQ(viewport.sType, VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO);
    EXPECT_EQ(viewport.viewportCount, 1u);
    EXPECT_EQ(viewport.pViewports, nullptr);
    EXPECT_EQ(viewport.scissorCount, 1u);
    EXPECT_EQ(viewport.pScissors, nullptr);

    const auto& raster = config.rasterizationState;
    EXPECT_EQ(raster.sType, VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO);
    EXPECT_EQ(raster.depthClampEnable, VK_FALSE);
    EXPECT_EQ(raster.rasterizerDiscardEnable, VK_FALSE);
    EXPECT_EQ(raster.polygonMode, VK_POLYGON_MODE_FILL);
    EXPECT_EQ(raster.lineWidth, 1.0f);
    EXPECT_EQ(raster.cullMode, VK_CULL_MODE_NONE);
    EXPECT_EQ(raster.frontFace, VK_FRONT_FACE_CLOCKWISE);
    EXPECT_EQ(raster.depthBiasEnable, VK_FALSE);

    const auto& multisample = config.multisampleState;
    EXPECT_EQ(multisample.sType, VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO);
    EXPECT_EQ(multisample.rasterizationSamples, VK_SAMPLE_COUNT_1_BIT);
    EXPECT_EQ(multisample.sampleShadingEnable, VK_FALSE);
    EXPECT_EQ(multisample.minSampleShading, 1.0f);
    EXPECT_EQ(multisample.pSampleMask, nullptr);

    const auto& attachment = config.blendAttachment;
    EXPECT_EQ(attachment.colorWriteMask, 0xFu);
    EXPECT_EQ(attachment.blendEnable, VK_FALSE);
    EXPECT_EQ(attachment.srcColorBlendFactor, VK_BLEND_FACTOR_ONE);
    EXPECT_EQ(attachment.dstColorBlendFactor, VK_BLEND_FACTOR_ZERO);
    EXPECT_EQ(attachment.colorBlendOp, VK_BLEND_OP_ADD);
    EXPECT_EQ(attachment.srcAlphaBlendFactor, VK_BLEND_FACTOR_ONE);
    EXPECT_EQ(attachment.dstAlphaBlendFactor, VK_BLEND_FACTOR_ZERO);
    EXPECT_EQ(attachment.alphaBlendOp, VK_BLEND_OP_ADD);

    const auto& blend = config.colorBlendState;
    EXPECT_EQ(blend.sType, VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO);
    EXPECT_EQ(blend.logicOpEnable, VK_FALSE);
    EXPECT_EQ(blend.logicOp, VK_LOGIC_OP_COPY);
    EXPECT_EQ(blend.attachmentCount, 1u);
    EXPECT_EQ(blend.pAttachments, &config.blendAttachment) << "must point into the record itself";

    const auto& depth = config.depthStencilState;
    EXPECT_EQ(depth.sType, VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO);
    EXPECT_EQ(depth.depthTestEnable, VK_TRUE);
    EXPECT_EQ(depth.depthWriteEnable, VK_TRUE);
    EXPECT_EQ(depth.depthCompareOp, VK_COMPARE_OP_LESS);
    EXPECT_EQ(depth.depthBoundsTestEnable, VK_FALSE);
    EXPECT_EQ(depth.minDepthBounds, 0.0f);
    EXPECT_EQ(depth.maxDepthBounds, 1.0f);
    EXPECT_EQ(depth.stencilTestEnable, VK_FALSE);

    const std::vector<VkDynamicState> dynamicStates{VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR};
    EXPECT_EQ(config.dynamicStates, dynamicStates);
    EXPECT_EQ(config.dynamicState.sType, VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO);
    EXPECT_EQ(config.dynamicState.flags, 0u);
    EXPECT_EQ(config.dynamicState.dynamicStateCount, 2u);
    EXPECT_EQ(config.dynamicState.pDynamicStates, config.dynamicStates.data());
}

INSTANTIATE_TEST_SUITE_P(Topologies, DefaultConfigTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string{"Points"} : std::string{"Triangles"};
                         });

template <typename T>
bool sameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST(DefaultConfigOptionsTest, PointTopologyChangesNothingButTheTopology) {
    PipelineConfigInfo triangles{};
    PipelineConfigInfo points{};
    GlkPipeline::fillDefaultConfig(triangles, false);
    GlkPipeline::fillDefaultConfig(points, true);

    points.inputAssemblyState.topology = triangles.inputAssemblyState.topology;
    EXPECT_TRUE(sameBytes(points.inputAssemblyState, triangles.inputAssemblyState));
    EXPECT_TRUE(sameBytes(points.viewportState, triangles.viewportState));
    EXPECT_TRUE(sameBytes(points.rasterizationState, triangles.rasterizationState));
    EXPECT_TRUE(sameBytes(points.multisampleState, triangles.multisampleState));
    EXPECT_TRUE(sameBytes(points.blendAttachment, triangles.blendAttachment));
    EXPECT_TRUE(sameBytes(points.depthStencilState, triangles.depthStencilState));
    EXPECT_EQ(points.dynamicStates, triangles.dynamicStates);
    // The two self-referencing records differ only in where they point.
    points.colorBlendState.pAttachments = triangles.colorBlendState.pAttachments;
    points.dynamicState.pDynamicStates = triangles.dynamicState.pDynamicStates;
    EXPECT_TRUE(sameBytes(points.colorBlendState, triangles.colorBlendState));
    EXPECT_TRUE(sameBytes(points.dynamicState, triangles.dynamicState));
}

TEST(DefaultConfigOptionsTest, LeavesTheCallersFieldsAlone) {
    PipelineConfigInfo config{};
    config.vertexBindings = {{3, 12, VK_VERTEX_INPUT_RATE_INSTANCE}};
    config.vertexAttributes = {{5, 3, VK_FORMAT_R32_SFLOAT, 4}};
    config.blendAttachments.resize(2);
    config.pipelineLayout = reinterpret_cast<VkPipelineLayout>(uintptr_t{0x1234});
    config.renderPass = reinterpret_cast<VkRenderPass>(uintptr_t{0x5678});
    config.subpass = 7;

    GlkPipeline::fillDefaultConfig(config, false);

    ASSERT_EQ(config.vertexBindings.size(), 1u);
    EXPECT_EQ(config.vertexBindings[0].binding, 3u);
    ASSERT_EQ(config.vertexAttributes.size(), 1u);
    EXPECT_EQ(config.vertexAttributes[0].location, 5u);
    EXPECT_EQ(config.blendAttachments.size(), 2u);
    EXPECT_EQ(config.pipelineLayout, reinterpret_cast<VkPipelineLayout>(uintptr_t{0x1234}));
    EXPECT_EQ(config.renderPass, reinterpret_cast<VkRenderPass>(uintptr_t{0x5678}));
    EXPECT_EQ(config.subpass, 7u);
    EXPECT_EQ(config.colorBlendState.pAttachments, &config.blendAttachment)
        << "the default builder does not switch to the multi-attachment list";
}

// ------------------------------------------------------------------ vertex input choice

TEST(VertexInputChoiceTest, DefaultsOnlyWhenBothListsAreEmpty) {
    const std::vector<VkVertexInputBindingDescription> defaultBindings{{0, 44, VK_VERTEX_INPUT_RATE_VERTEX}};
    const std::vector<VkVertexInputAttributeDescription> defaultAttributes{
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0}, {1, 0, VK_FORMAT_R32G32B32_SFLOAT, 12}};

    struct Case {
        const char* name;
        bool withBindings;
        bool withAttributes;
        bool noVertexInput;
    };
    const Case cases[] = {
        {"both empty", false, false, false},
        {"bindings only", true, false, false},
        {"attributes only", false, true, false},
        {"both given", true, true, false},
        {"both empty, no vertex input wanted", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PipelineConfigInfo config{};
        GlkPipeline::fillDefaultConfig(config, false);
        config.noVertexInput = c.noVertexInput;
        if (c.withBindings) {
            config.vertexBindings = {{0, 16, VK_VERTEX_INPUT_RATE_VERTEX}, {1, 8, VK_VERTEX_INPUT_RATE_INSTANCE}};
        }
        if (c.withAttributes) {
            config.vertexAttributes = {{2, 1, VK_FORMAT_R32G32_SFLOAT, 0}};
        }
        const VkPipelineVertexInputStateCreateInfo info =
            GlkPipeline::vertexInputFor(config, defaultBindings, defaultAttributes);
        EXPECT_EQ(info.sType, VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO);
        const bool defaults = !c.withBindings && !c.withAttributes && !c.noVertexInput;
        const auto& bindings = defaults ? defaultBindings : config.vertexBindings;
        const auto& attributes = defaults ? defaultAttributes : config.vertexAttributes;
        EXPECT_EQ(info.vertexBindingDescriptionCount, bindings.size());
        EXPECT_EQ(info.pVertexBindingDescriptions, bindings.data());
        EXPECT_EQ(info.vertexAttributeDescriptionCount, attributes.size());
        EXPECT_EQ(info.pVertexAttributeDescriptions, attributes.data());
    }
}

// ------------------------------------------------------------------ shader file reading

TEST(ReadBinaryFileTest, MissingFileNamesThePathExactlyAsGiven) {
    const std::string paths[] = {"shaders/missing.vert.spv", "./shaders/../shaders/missing.frag.spv",
                                 "no such dir/file with spaces.comp.spv"};
    for (const std::string& path : paths) {
        try {
            GlkPipeline::readBinaryFile(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string{error.what()}, "failed to open file: " + path);
        }
    }
}

TEST(ReadBinaryFileTest, ReturnsEveryByteIncludingZerosAndHighBytes) {
    const auto path = std::filesystem::temp_directory_path() / "glk_read_binary_file_test.bin";
    std::string bytes;
    for (int i = 0; i < 1000; ++i) {
        bytes.push_back(static_cast<char>(i * 37 % 256));  // contains 0x00, 0x0A, 0x1A, 0xFF
    }
    struct Case {
        const char* name;
        std::string contents;
    };
    const Case cases[] = {{"empty", ""}, {"binary", bytes}, {"single newline", "\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::ofstream out{path, std::ios::binary | std::ios::trunc};
            out.write(c.contents.data(), static_cast<std::streamsize>(c.contents.size()));
        }
        const std::vector<char> read = GlkPipeline::readBinaryFile(path.string());
        EXPECT_EQ(std::string(read.begin(), read.end()), c.contents);
    }
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace glk
