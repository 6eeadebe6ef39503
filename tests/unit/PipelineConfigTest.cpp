/*
 * Checks the parts of GlkPipeline that work without a Vulkan device: the default configuration
 * record, the choice of vertex input lists and the reading of shader files. The record holds
 * create-info structs that point into the record itself, so many checks compare addresses as well
 * as values. Handles are made-up numbers that are only compared, and the file tests use a
 * temporary file and paths expected not to exist.
 */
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

// What the defaults must give every pipeline built on them: viewport and scissor set per
// recording, so one pipeline serves any extent; whole triangles of either winding, one sample,
// opaque writes of every channel. The depth state shows in what the geometry pass draws.
TEST(DefaultConfigTest, DrawsOpaqueTrianglesOfEitherWindingAtAnyExtent) {
    PipelineConfigInfo config{};
    GlkPipeline::fillDefaultConfig(config, false);

    EXPECT_EQ(config.inputAssemblyState.topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    EXPECT_EQ(config.dynamicStates, (std::vector<VkDynamicState>{VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR}));
    EXPECT_EQ(config.dynamicState.dynamicStateCount, config.dynamicStates.size());
    // The create-info only borrows the array, so the record's own vector has to stay alive and
    // unresized for as long as the pointer is used.
    EXPECT_EQ(config.dynamicState.pDynamicStates, config.dynamicStates.data());
    // Null is valid here because viewport and scissor are dynamic states: Vulkan ignores these
    // pointers and takes the values recorded in the command buffer.
    EXPECT_EQ(config.viewportState.pViewports, nullptr);
    EXPECT_EQ(config.viewportState.pScissors, nullptr);

    EXPECT_EQ(config.rasterizationState.polygonMode, VK_POLYGON_MODE_FILL);
    EXPECT_EQ(config.rasterizationState.cullMode, VK_CULL_MODE_NONE);
    EXPECT_EQ(config.rasterizationState.rasterizerDiscardEnable, VK_FALSE);
    EXPECT_EQ(config.multisampleState.rasterizationSamples, VK_SAMPLE_COUNT_1_BIT);

    EXPECT_EQ(config.blendAttachment.blendEnable, VK_FALSE);
    // 0xF is the red, green, blue and alpha bits together: 1 + 2 + 4 + 8.
    EXPECT_EQ(config.blendAttachment.colorWriteMask, VkColorComponentFlags{0xF});
    EXPECT_EQ(config.colorBlendState.attachmentCount, 1u);
    EXPECT_EQ(config.colorBlendState.pAttachments, &config.blendAttachment) << "must point into the record itself";
}

// Vulkan's C structs have no operator==, so whole structs are compared as bytes. Pointer members
// compare as addresses, not by what they point to, so pointers into two different records have to
// be made equal first.
template <typename T>
bool sameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

TEST(DefaultConfigOptionsTest, PointTopologyChangesNothingButTheTopology) {
    PipelineConfigInfo triangles{};
    PipelineConfigInfo points{};
    GlkPipeline::fillDefaultConfig(triangles, false);
    GlkPipeline::fillDefaultConfig(points, true);

    EXPECT_EQ(points.inputAssemblyState.topology, VK_PRIMITIVE_TOPOLOGY_POINT_LIST);
    // With the one expected difference evened out, the byte comparison below covers every other
    // field of the struct.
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

// The filled-in values differ from what an empty record holds, so a fill that reset any of them
// would show. A caller may therefore set these fields before or after taking the defaults.
TEST(DefaultConfigOptionsTest, LeavesTheCallersFieldsAlone) {
    PipelineConfigInfo config{};
    config.vertexBindings = {{3, 12, VK_VERTEX_INPUT_RATE_INSTANCE}};
    config.vertexAttributes = {{5, 3, VK_FORMAT_R32_SFLOAT, 4}};
    config.blendAttachments.resize(2);
    // Arbitrary non-null handles: they are compared below and never passed to a Vulkan call.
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
    // The defaults have one binding and two attributes, the lists given below two bindings and one
    // attribute. Taking a list from the wrong side therefore shows in the counts as well as in the
    // pointers.
    const std::vector<VkVertexInputBindingDescription> defaultBindings{{0, 44, VK_VERTEX_INPUT_RATE_VERTEX}};
    const std::vector<VkVertexInputAttributeDescription> defaultAttributes{{0, 0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                                                                           {1, 0, VK_FORMAT_R32G32B32_SFLOAT, 12}};

    struct Case {
        const char* name;
        bool withBindings;
        bool withAttributes;
        bool noVertexInput;
    };
    // Only the first case takes the defaults. When just one list is given, the other stays empty
    // and is not filled from the defaults, since mixed lists could describe buffers that do not
    // belong together.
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
        // Set after the fill, so the defaults cannot overwrite it.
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
        // These must be references: the pointer checks below expect info to point into the
        // original vectors, and a copy would have another address. It also means that the config
        // and the default lists must outlive the returned info.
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
    // The second path would change if it were normalized, and the third has spaces and a missing
    // folder. The message must repeat each one unchanged.
    const std::string paths[] = {"shaders/missing.vert.spv", "./shaders/../shaders/missing.frag.spv",
                                 "no such dir/file with spaces.comp.spv"};
    for (const std::string& path : paths) {
        try {
            GlkPipeline::readBinaryFile(path);
            // Reached only when nothing was thrown. The failure is not fatal, so the remaining
            // paths are still tried.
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
        // 37 is odd, so i * 37 % 256 runs through all 256 byte values before it repeats; i = 7
        // gives 259 % 256 = 3. A thousand bytes hold every value at least three times.
        bytes.push_back(static_cast<char>(i * 37 % 256));  // contains 0x00, 0x0A, 0x1A, 0xFF
    }
    struct Case {
        const char* name;
        std::string contents;
    };
    // An empty file is a valid result, not an error. The newline and binary cases would catch a
    // reader that translates line ends or stops at a zero byte.
    const Case cases[] = {{"empty", ""}, {"binary", bytes}, {"single newline", "\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block destroys the stream, which flushes and closes the file before it is
            // read back. Truncating removes the bytes of the case before.
            std::ofstream out{path, std::ios::binary | std::ios::trunc};
            out.write(c.contents.data(), static_cast<std::streamsize>(c.contents.size()));
        }
        const std::vector<char> read = GlkPipeline::readBinaryFile(path.string());
        // Building the string from iterators keeps zero bytes; building it from the bare pointer
        // would stop at the first one.
        EXPECT_EQ(std::string(read.begin(), read.end()), c.contents);
    }
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace glk
