/*
 * Pins the byte layout of the records shared with the GPU: vertices, particles and the particle
 * compute parameters. Strides, offsets and formats are compared with literal numbers, and raw
 * bytes are read back to show where the fields really lie. Reordering or resizing a field
 * therefore fails here.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "assets/Vertex.h"
#include "pipeline/Particle.h"

namespace glk {
namespace {

// Copies the bytes out instead of casting the pointer, which avoids alignment and aliasing
// trouble. T must be trivially copyable, and offset + sizeof(T) must stay inside the record.
template <typename T>
T readAt(const void* record, std::size_t offset) {
    T value;
    std::memcpy(&value, static_cast<const char*>(record) + offset, sizeof(T));
    return value;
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
    // Stops the helper on a size mismatch, before the loop indexes both lists. Attributes are
    // matched by position, so their order counts.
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
    // The fields take 12 + 12 + 8 + 12 = 44 bytes, which puts the last one at 32.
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
    // Byte 84 is the second vertex (44), its tangent (32), then z (8): the last float of the 88
    // bytes.
    EXPECT_EQ(readAt<float>(vertices, 44 + 32 + 8), 9.0f);
}

TEST(ParticleTest, PointInputReadsPositionAndCounters) {
    expectVertexInput(Particle::bindingDescriptions(), Particle::attributeDescriptions(), 64,
                      {{0, VK_FORMAT_R32G32B32A32_SFLOAT, 0}, {1, VK_FORMAT_R32G32B32A32_SINT, 32}});
}

TEST(ParticleComputeParamsTest, FiveConsecutiveFloats) {
    // The fifth float is not assigned below, so the expected 0.6 has to come from the struct's own
    // default.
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
