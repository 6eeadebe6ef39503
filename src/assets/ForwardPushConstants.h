#pragma once

#include <cstddef>
#include <cstdint>

#include <glm/glm.hpp>

namespace glk {

// Push-constant block of the forward object and particle pipelines; pushed whole (244 bytes)
// at offset 0 to the vertex and fragment stages.
struct ForwardPushConstants {
    glm::mat4 mvp{1.0f};
    glm::mat4 model{1.0f};
    glm::mat4 normalMatrix{1.0f};
    glm::vec4 lightPosition{0.0f, 0.0f, 0.0f, 1.0f};
    glm::vec4 lightColor{1.0f, 1.0f, 1.0f, 1.0f};  // rgb and intensity in w
    glm::vec2 screenSize{800.0f, 600.0f};
    uint32_t textureIndex = 0;
    uint32_t textureFlags = 0;  // 0 untextured, 10 textured, 11 textured with normal map, 12 normal map only
    int32_t debugMode = 0;
};

static_assert(sizeof(ForwardPushConstants) == 244);
static_assert(offsetof(ForwardPushConstants, mvp) == 0);
static_assert(offsetof(ForwardPushConstants, model) == 64);
static_assert(offsetof(ForwardPushConstants, normalMatrix) == 128);
static_assert(offsetof(ForwardPushConstants, lightPosition) == 192);
static_assert(offsetof(ForwardPushConstants, lightColor) == 208);
static_assert(offsetof(ForwardPushConstants, screenSize) == 224);
static_assert(offsetof(ForwardPushConstants, textureIndex) == 232);
static_assert(offsetof(ForwardPushConstants, textureFlags) == 236);
static_assert(offsetof(ForwardPushConstants, debugMode) == 240);

}  // namespace glk
