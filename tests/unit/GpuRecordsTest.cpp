#include <cstring>

#include <gtest/gtest.h>

#include "assets/ForwardPushConstants.h"
#include "assets/Vertex.h"
#include "pipeline/Particle.h"

namespace glk {
namespace {

template <typename T>
T readAt(const void* record, std::size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof(T));
    return value;
}

TEST(ForwardPushConstantsTest, FreshRecordHoldsTheDefaults) {
    const ForwardPushConstants push;
    EXPECT_EQ(push.mvp, glm::mat4{1.0f});
    EXPECT_EQ(push.model, glm::mat4{1.0f});
    EXPECT_EQ(push.normalMatrix, glm::mat4{1.0f});
    EXPECT_EQ(push.lightPosition, glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(push.lightColor, glm::vec4(1.0f));
    EXPECT_EQ(push.textureIndex, 0u);
    EXPECT_EQ(push.textureFlags, 0u);
    EXPECT_EQ(push.debugMode, 0);
    // Whatever the real target size: the caller must fill it in.
    EXPECT_EQ(readAt<float>(&push, 224), 800.0f);
    EXPECT_EQ(readAt<float>(&push, 228), 600.0f);
}

TEST(ForwardPushConstantsTest, BytesLandWhereTheShadersReadThem) {
    ForwardPushConstants push;
    push.mvp[3][0] = 5.0f;
    push.normalMatrix[2][1] = 7.0f;
    push.lightColor.w = 3.5f;
    push.textureIndex = 17;
    push.textureFlags = 11;
    push.debugMode = -2;
    EXPECT_EQ(sizeof(push), 244u);
    EXPECT_EQ(readAt<float>(&push, 48), 5.0f);              // column 3, row 0
    EXPECT_EQ(readAt<float>(&push, 128 + 2 * 16 + 4), 7.0f);  // column 2, row 1
    EXPECT_EQ(readAt<float>(&push, 208 + 12), 3.5f);
    EXPECT_EQ(readAt<uint32_t>(&push, 232), 17u);
    EXPECT_EQ(readAt<uint32_t>(&push, 236), 11u);
    EXPECT_EQ(readAt<int32_t>(&push, 240), -2);
}

struct AttributeCase {
    uint32_t location;
    VkFormat format;
    uint32_t offset;
};

void expectVertexInput(const std::vector<VkVertexInputBindingDescription>& bindings,
                       const std::vector<VkVertexInputAttributeDescription>& attributes, uint32_t stride,
                       const std::vector<AttributeCase>& expected) {
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].binding, 0u);
    EXPECT_EQ(bindings[0].stride, stride);
    EXPECT_EQ(bindings[0].inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
    ASSERT_EQ(attributes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(attributes[i].location, expected[i].location);
        EXPECT_EQ(attributes[i].binding, 0u);
        EXPECT_EQ(attributes[i].format, expected[i].format);
        EXPECT_EQ(attributes[i].offset, expected[i].offset);
    }
}

TEST(VertexTest, InputDescriptionsMatchTheRecord) {
    expectVertexInput(Vertex::bindingDescriptions(), Vertex::attributeDescriptions(), 44,
                      {{0, VK_FORMAT_R32G32B32_SFLOAT, 0},
                       {1, VK_FORMAT_R32G32B32_SFLOAT, 12},
                       {2, VK_FORMAT_R32G32_SFLOAT, 24},
                       {3, VK_FORMAT_R32G32B32_SFLOAT, 32}});
}

TEST(VertexTest, ArrayIsTightlyPacked) {
    Vertex vertices[2];
    vertices[1].tangent.z = 9.0f;
    EXPECT_EQ(sizeof(vertices), 88u);
    EXPECT_EQ(readAt<float>(vertices, 44 + 32 + 8), 9.0f);
}

TEST(ParticleTest, PointInputReadsPositionAndCounters) {
    expectVertexInput(Particle::bindingDescriptions(), Particle::attributeDescriptions(), 64,
                      {{0, VK_FORMAT_R32G32B32A32_SFLOAT, 0}, {1, VK_FORMAT_R32G32B32A32_SINT, 32}});
}

TEST(ParticleComputeParamsTest, FiveConsecutiveFloats) {
    ParticleComputeParams params;
    params.deltaTime = 0.25f;
    params.emitterPosition[0] = 1.3f;
    params.emitterPosition[1] = -0.2f;
    params.emitterPosition[2] = -1.8f;
    const float expected[5] = {0.25f, 1.3f, -0.2f, -1.8f, 0.6f};
    EXPECT_EQ(sizeof(params), sizeof(expected));
    EXPECT_EQ(std::memcmp(&params, expected, sizeof(expected)), 0);
}

}  // namespace
}  // namespace glk
