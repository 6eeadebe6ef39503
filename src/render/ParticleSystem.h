#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include <vulkan/vulkan.h>
#include <glm/glm.hpp>

#include "gpu/GlkDevice.h"
#include "pipeline/Particle.h"
#include "scene/TransformComponent.h"

namespace glk {

// The initial particle cloud around an emitter, generated on the CPU. The device-local
// buffers that the GPU simulates in alternation belong to the particle pipeline;
// createStorageBuffers makes them, each holding the initial cloud.
class ParticleSystem {
public:
    // Seeded from the calendar time, so every run starts with a different cloud.
    ParticleSystem(GlkDevice& device, uint32_t particleCount, glm::vec4 emitter);
    // A fixed seed makes the cloud reproducible.
    ParticleSystem(GlkDevice& device, uint32_t particleCount, glm::vec4 emitter, uint32_t seed);

    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // `count` device-local buffers, each holding the initial particles, so all slots start
    // identical. Beside storage and vertex use the buffers allow transfers in both directions,
    // which lets them be read back.
    std::vector<GpuBuffer> createStorageBuffers(size_t count) const;

    uint32_t particleCount() const { return particleCount_; }
    VkDeviceSize bufferSize() const { return bufferSize_; }
    const TransformComponent& transform() const { return transform_; }
    const std::vector<Particle>& particles() const { return particles_; }

    static uint32_t timeSeed();

private:
    TransformComponent transform_{};
    std::mt19937 rng_;
    GlkDevice& device_;
    uint32_t particleCount_;
    VkDeviceSize bufferSize_;
    std::vector<Particle> particles_;
};

}  // namespace glk
