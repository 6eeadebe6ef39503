/*
 * Fills the push constant blocks of the geometry, SSAO and blur passes from the camera matrices
 * and the target size.
 */
#include "render/DeferredPushConstants.h"

#include "render/SsaoResources.h"

namespace glk {

GeometryPushConstants makeGeometryPushConstants(const glm::mat4& view, const glm::mat4& model,
                                                const glm::mat4& projection) {
    GeometryPushConstants push{};
    push.modelView = view * model;
    push.projection = projection;
    push.normalMatrix = glm::transpose(glm::inverse(push.modelView));
    return push;
}

SsaoPushConstants makeSsaoPushConstants(const glm::mat4& projection, VkExtent2D targetExtent) {
    SsaoPushConstants push{};
    push.projection = projection;
    // A quarter of the size in pixels: 1920 x 1080 gives 480 x 270 repeats, one noise texel per
    // pixel.
    push.noiseScale = {static_cast<float>(targetExtent.width) * 0.25f,
                       static_cast<float>(targetExtent.height) * 0.25f};
    push.radius = SSAO_RADIUS;
    push.bias = SSAO_BIAS;
    push.kernelSize = static_cast<int32_t>(SsaoResources::KERNEL_SIZE);
    return push;
}

BlurPushConstants makeBlurPushConstants(const glm::mat4& projection) {
    BlurPushConstants push{};
    // Where clip w equals view z, depth is m22 + m32 / z, and the second term vanishes with
    // distance.
    push.depthAtInfinity = projection[2][2];
    return push;
}

}  // namespace glk
