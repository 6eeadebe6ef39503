/*
 * Builds the G-buffer and the SSAO resources on a real device and compares their handles, layouts,
 * formats and contents with values worked out separately. The G-buffer tests look at what it
 * reports about itself and check its depth format against a direct driver query. The kernel and
 * noise tests generate the expected data again on the CPU, read the GPU copy back and compare the
 * raw bytes. Each test builds its own objects from the fixture's device, so the tests share no
 * targets and can run in any order.
 */
#include <cstring>

#include "GpuFixture.h"
#include "render/GBuffer.h"
#include "render/SsaoResources.h"
#include "render/SsaoSamples.h"

namespace glk::test {
namespace {

using GBufferTest = GpuTest;
using SsaoResourcesTest = GpuTest;

// The first candidate whose optimal tiling supports depth attachments that shaders may sample,
// asked of the driver directly rather than through the device helper the G-buffer uses.
VkFormat firstDepthAttachmentFormat(VkPhysicalDevice gpu) {
    // Candidates are tried in list order and the first match wins, so the order of the list
    // decides the result.
    for (VkFormat format : GBuffer::depthCandidates()) {
        VkFormatProperties properties{};
        vkGetPhysicalDeviceFormatProperties(gpu, format, &properties);
        const VkFormatFeatureFlags needed =
            VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
        // Both bits must be present: a format that can be a depth attachment but not be sampled is
        // passed over.
        if ((properties.optimalTilingFeatures & needed) == needed) {
            return format;
        }
    }
    return VK_FORMAT_UNDEFINED;
}

TEST_F(GBufferTest, BuildsTargetsOfTheRequestedExtent) {
    // Width and height differ, so swapping them would fail the checks below.
    const VkExtent2D extent{72, 40};
    GBuffer gbuffer{device(), extent};
    EXPECT_EQ(gbuffer.extent().width, extent.width);
    EXPECT_EQ(gbuffer.extent().height, extent.height);
    EXPECT_NE(gbuffer.renderPass(), VK_NULL_HANDLE);
    EXPECT_NE(gbuffer.framebuffer(), VK_NULL_HANDLE);

    const VkDescriptorImageInfo position = gbuffer.positionImageInfo();
    const VkDescriptorImageInfo normal = gbuffer.normalImageInfo();
    EXPECT_EQ(position.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(normal.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(position.sampler, normal.sampler) << "one sampler serves both images";
    EXPECT_NE(position.imageView, normal.imageView);

    // The occlusion passes sample depth in the layout the geometry pass leaves it in.
    const VkDescriptorImageInfo depth = gbuffer.depthImageInfo();
    EXPECT_EQ(depth.imageLayout, VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL);
    EXPECT_EQ(depth.sampler, position.sampler);
    EXPECT_NE(depth.imageView, VK_NULL_HANDLE);
    EXPECT_NE(depth.imageView, position.imageView);
}

TEST_F(GBufferTest, DepthFormatIsTheFirstSupportedCandidate) {
    const std::vector<VkFormat> expectedOrder{VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT,
                                              VK_FORMAT_D24_UNORM_S8_UINT};
    EXPECT_EQ(GBuffer::depthCandidates(), expectedOrder);
    GBuffer gbuffer{device(), {16, 16}};
    EXPECT_EQ(gbuffer.depthFormat(), firstDepthAttachmentFormat(device().physicalDevice()));
    // Without this, a device supporting none of the candidates could pass, with both sides
    // VK_FORMAT_UNDEFINED.
    EXPECT_NE(gbuffer.depthFormat(), VK_FORMAT_UNDEFINED);
}

TEST_F(SsaoResourcesTest, KernelBufferHoldsTheGeneratedSamples) {
    SsaoResources ssao{device(), {64, 48}};
    const std::vector<glm::vec4> expected = makeSsaoKernel();
    ASSERT_EQ(ssao.kernel().size(), SsaoResources::KERNEL_SIZE);
    EXPECT_EQ(ssao.kernel(), expected);

    const VkDescriptorBufferInfo info = ssao.kernelBufferInfo();
    EXPECT_EQ(info.buffer, ssao.kernelBuffer());
    EXPECT_EQ(info.offset, 0u);
    // 64 samples of one vec4 each: 64 * 16 bytes = 1024.
    EXPECT_EQ(info.range, 1024u);

    const std::vector<uint8_t> bytes = readBuffer(device(), ssao.kernelBuffer(), 1024);
    // Fatal on mismatch, because memcmp would otherwise read past the end of a short result.
    ASSERT_EQ(bytes.size(), 1024u);
    EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), 1024), 0);
}

TEST_F(SsaoResourcesTest, NoiseImageHoldsTheGeneratedTexelsRowByRow) {
    SsaoResources ssao{device(), {64, 48}};
    const std::vector<glm::vec4> expected = makeSsaoNoise();
    // One vec4 per texel of a 4 x 4 image, so the read below uses 16 bytes per texel and returns
    // 16 * 16 = 256 bytes.
    ASSERT_EQ(expected.size(), 16u);
    const std::vector<uint8_t> bytes = readImage(device(), ssao.noiseImage(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                                 SsaoResources::NOISE_SIZE, SsaoResources::NOISE_SIZE, 16);
    ASSERT_EQ(bytes.size(), 256u);
    EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), 256), 0);
    const VkDescriptorImageInfo info = ssao.noiseImageInfo();
    EXPECT_EQ(info.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

TEST_F(SsaoResourcesTest, OcclusionTargetsShareTheClampedSamplerButNotTheNoiseOne) {
    const VkExtent2D extent{40, 24};
    SsaoResources ssao{device(), extent};
    EXPECT_EQ(ssao.extent().width, extent.width);
    EXPECT_EQ(ssao.extent().height, extent.height);
    EXPECT_EQ(ssao.ssaoImageInfo().sampler, ssao.blurredImageInfo().sampler);
    EXPECT_NE(ssao.ssaoImageInfo().imageView, ssao.blurredImageInfo().imageView);
    // The noise must keep a sampler of its own, apart from the clamped one the two occlusion
    // targets share.
    EXPECT_NE(ssao.noiseImageInfo().sampler, ssao.ssaoImageInfo().sampler);
    EXPECT_NE(ssao.ssaoRenderPass(), ssao.blurRenderPass());
    EXPECT_NE(ssao.ssaoFramebuffer(), ssao.blurFramebuffer());
}

}  // namespace
}  // namespace glk::test
