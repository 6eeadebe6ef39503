#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include <glm/glm.hpp>
#include <vulkan/vulkan.h>

#include "gpu/GlkDevice.h"
#include "render/Particle.h"
#include "scene/TransformComponent.h"

namespace glk {

// The initial particle cloud around an emitter, generated on the CPU and kept in a staging
// buffer. The two device-local buffers that the GPU simulates in alternation belong to the
// particle pipeline; createStorageBuffers fills them from the staging copy.
class ParticleSystem {
public:
    // Seeded from the calendar time, so every run starts with a different cloud.
    ParticleSystem(GlkDevice& device, uint32_t particleCount, glm::vec4 emitter);
    // A fixed seed makes the cloud reproducible.
    ParticleSystem(GlkDevice& device, uint32_t particleCount, glm::vec4 emitter, uint32_t seed);
    ~ParticleSystem();

    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // Creates a device-local buffer into every slot of the lists and copies the initial
    // particles into each, so all slots start identical. Beside storage and vertex use the
    // buffers allow transfers in both directions, which lets them be read back.
    void createStorageBuffers(std::vector<VkBuffer>& buffers, std::vector<VkDeviceMemory>& memory) const;

    uint32_t particleCount() const { return particleCount_; }
    VkDeviceSize bufferSize() const { return bufferSize_; }
    const TransformComponent& transform() const { return transform_; }
    const std::vector<Particle>& particles() const { return particles_; }
    VkBuffer stagingBuffer() const { return stagingBuffer_; }

    static uint32_t timeSeed();

private:
    void uploadToStaging();

    TransformComponent transform_{};
    std::mt19937 rng_;
    GlkDevice& device_;
    uint32_t particleCount_;
    VkBuffer stagingBuffer_ = VK_NULL_HANDLE;
    VkDeviceMemory stagingMemory_ = VK_NULL_HANDLE;
    VkDeviceSize bufferSize_;
    std::vector<Particle> particles_;
};

}  // namespace glk
