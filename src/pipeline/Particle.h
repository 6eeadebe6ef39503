#pragma once

#include <cstddef>
#include <vector>

#include <glm/glm.hpp>
#include <vulkan/vulkan.h>

namespace glk {

// One particle as the compute shader (std430) and the point pipeline's vertex input see it.
struct Particle {
    glm::vec4 position{0.0f};   // w unused (0)
    glm::vec4 scalars{0.0f};    // x random in [0, 0.1), the rest 0; for the simulation
    glm::ivec4 counters{0};     // (remaining life, 0, 0, initial life)
    glm::vec4 direction{0.0f};  // unit vector, w 0

    // Point pipeline input: position at location 0, counters at location 1.
    static std::vector<VkVertexInputBindingDescription> bindingDescriptions();
    static std::vector<VkVertexInputAttributeDescription> attributeDescriptions();
};

static_assert(sizeof(Particle) == 64);
static_assert(offsetof(Particle, position) == 0);
static_assert(offsetof(Particle, scalars) == 16);
static_assert(offsetof(Particle, counters) == 32);
static_assert(offsetof(Particle, direction) == 48);

// Per-frame uniform block of the particle compute shader, read there as five floats because
// std140 would not let a vec3 start at byte 4.
struct ParticleComputeParams {
    float deltaTime = 0.0f;
    float emitterPosition[3] = {0.0f, 0.0f, 0.0f};
    float factor = 0.6f;
};

static_assert(sizeof(ParticleComputeParams) == 20);
static_assert(offsetof(ParticleComputeParams, deltaTime) == 0);
static_assert(offsetof(ParticleComputeParams, emitterPosition) == 4);
static_assert(offsetof(ParticleComputeParams, factor) == 16);

}  // namespace glk
