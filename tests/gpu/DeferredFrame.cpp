/*
 * Renders the geometry, SSAO and blur passes off screen and copies their results back to the CPU
 * for tests to inspect. The render system draws into the G-buffer and SSAO targets held beside it.
 * A render must come before any read, because the reads name the shader-read-only layout for the
 * images.
 */
#include "DeferredFrame.h"

#include <glm/gtc/packing.hpp>

#include "GpuFixture.h"

namespace glk::test {
namespace {

// Each texel is 8 bytes: four 16-bit floats, low byte first. Channel 1 of texel 2 starts at byte 2
// * 8 + 1 * 2 = 18, and the bytes 00 3C there give 0x3C00, which unpacks to 1.0.
std::vector<glm::vec4> decodeHalfTexels(const std::vector<uint8_t>& bytes) {
    std::vector<glm::vec4> texels(bytes.size() / 8);
    for (size_t i = 0; i < texels.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
            const size_t at = i * 8 + size_t(c) * 2;
            const auto half = static_cast<uint16_t>(bytes[at] | (bytes[at + 1] << 8));
            texels[i][c] = glm::unpackHalf1x16(half);
        }
    }
    return texels;
}

}  // namespace

// Members are initialised in the order the class declares them, so system_ must be declared after
// gbuffer_ and ssao_, which it dereferences here.
DeferredFrame::DeferredFrame(GlkDevice& device, VkExtent2D extent)
    : device_{device},
      extent_{extent},
      gbuffer_{std::make_unique<GBuffer>(device, extent)},
      ssao_{std::make_unique<SsaoResources>(device, extent)},
      system_{std::make_unique<DeferredRenderSystem>(device, *gbuffer_, *ssao_)} {}

DeferredFrame::~DeferredFrame() {
    // Vulkan objects may not be destroyed while submitted work still uses them. The system goes
    // first because it was built on the other two.
    vkDeviceWaitIdle(device_.logicalDevice());
    system_.reset();
    ssao_.reset();
    gbuffer_.reset();
}

// Only records: the caller begins and submits the command buffer.
void DeferredFrame::recordGeometryPass(VkCommandBuffer commandBuffer, const std::vector<GlkGameObject>& objects,
                                       const GlkCamera& camera) const {
    system_->beginGeometryPass(commandBuffer);
    system_->renderGeometry(commandBuffer, objects, camera);
    system_->endPass(commandBuffer);
}

void DeferredFrame::render(const std::vector<GlkGameObject>& objects, const GlkCamera& camera) const {
    VkCommandBuffer commandBuffer = device_.beginOneTimeCommands();
    recordGeometryPass(commandBuffer, objects, camera);
    system_->beginSsaoPass(commandBuffer);
    system_->renderSsao(commandBuffer, camera);
    system_->endPass(commandBuffer);
    system_->beginBlurPass(commandBuffer);
    system_->renderBlur(commandBuffer, camera);
    system_->endPass(commandBuffer);
    device_.submitOneTimeCommands(commandBuffer);
}

// Leaves the gbuffer list empty; readAll starts from this result and fills it.
DeferredImages DeferredFrame::readOcclusion() const {
    const VkImageLayout layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    DeferredImages images{extent_.width, extent_.height, {}, {}, {}};
    images.raw = readImage(device_, ssao_->ssaoImage(), layout, extent_.width, extent_.height, 1);
    images.blurred = readImage(device_, ssao_->blurImage(), layout, extent_.width, extent_.height, 1);
    return images;
}

DeferredImages DeferredFrame::readAll() const {
    const VkImageLayout layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    const uint32_t w = extent_.width;
    const uint32_t h = extent_.height;
    DeferredImages images = readOcclusion();
    const auto positions = decodeHalfTexels(readImage(device_, gbuffer_->positionImage(), layout, w, h, 8));
    const auto normals = decodeHalfTexels(readImage(device_, gbuffer_->normalImage(), layout, w, h, 8));
    // Both images were read at the same extent, so one index names the same pixel in each.
    for (size_t i = 0; i < positions.size(); ++i) {
        images.gbuffer.push_back({positions[i], normals[i]});
    }
    return images;
}

}  // namespace glk::test
