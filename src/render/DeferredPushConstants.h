#pragma once

#include <cstddef>
#include <cstdint>

#include <glm/glm.hpp>
#include <vulkan/vulkan.h>

namespace glk {

// Pushed once per object to the geometry pass's vertex stage (192 bytes at offset 0).
struct GeometryPushConstants {
    glm::mat4 modelView{0.0f};
    glm::mat4 projection{0.0f};
    glm::mat4 normalMatrix{0.0f};  // transpose(inverse(modelView)), general 4x4 inverse
};

static_assert(sizeof(GeometryPushConstants) == 192);
static_assert(offsetof(GeometryPushConstants, modelView) == 0);
static_assert(offsetof(GeometryPushConstants, projection) == 64);
static_assert(offsetof(GeometryPushConstants, normalMatrix) == 128);

// Pushed once per SSAO pass to the fragment stage (84 bytes at offset 0).
struct SsaoPushConstants {
    glm::mat4 projection{0.0f};
    glm::vec2 noiseScale{0.0f};  // repeats of the 4x4 noise tile across the target
    float radius = 0.0f;
    float bias = 0.0f;
    int32_t kernelSize = 0;
};

static_assert(sizeof(SsaoPushConstants) == 84);
static_assert(offsetof(SsaoPushConstants, projection) == 0);
static_assert(offsetof(SsaoPushConstants, noiseScale) == 64);
static_assert(offsetof(SsaoPushConstants, radius) == 72);
static_assert(offsetof(SsaoPushConstants, bias) == 76);
static_assert(offsetof(SsaoPushConstants, kernelSize) == 80);

// Pushed once per blur pass to the fragment stage (4 bytes at offset 0).
struct BlurPushConstants {
    // The depth-buffer value of a point infinitely far away (the projection's m22): the blur
    // compares depths relative to their distance from it, which is proportional to 1 / view z.
    float depthAtInfinity = 0.0f;
};

static_assert(sizeof(BlurPushConstants) == 4);

inline constexpr float SSAO_RADIUS = 0.5f;
inline constexpr float SSAO_BIAS = 0.025f;

GeometryPushConstants makeGeometryPushConstants(const glm::mat4& view, const glm::mat4& model,
                                                const glm::mat4& projection);

SsaoPushConstants makeSsaoPushConstants(const glm::mat4& projection, VkExtent2D targetExtent);

BlurPushConstants makeBlurPushConstants(const glm::mat4& projection);

}  // namespace glk
