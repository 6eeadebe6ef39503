/*
 * Generates the particle array once, during construction, and uploads copies of it on request. The
 * array is not changed afterwards, so later uploads carry the same initial state however far the
 * GPU copies have moved on.
 */
#include "render/ParticleSystem.h"

#include <ctime>

#include "render/ParticleGenerator.h"

namespace glk {

ParticleSystem::ParticleSystem(GlkDevice& device, uint32_t particleCount, glm::vec4 emitter)
    : ParticleSystem(device, particleCount, emitter, timeSeed()) {}

ParticleSystem::ParticleSystem(GlkDevice& device, uint32_t particleCount, glm::vec4 emitter, uint32_t seed)
    : rng_(seed),
      device_(device),
      particleCount_(particleCount),
      bufferSize_(static_cast<VkDeviceSize>(particleCount) * sizeof(Particle)) {
    // Drops the emitter's w. The translation must be set before the next line, which uses it as
    // the cloud's centre.
    transform_.translation = glm::vec3{emitter};
    particles_ = generateParticles(rng_, particleCount_, transform_.translation);
}

// The clock counts in whole seconds, so two systems made within the same second get the same seed.
uint32_t ParticleSystem::timeSeed() { return static_cast<uint32_t>(std::time(nullptr)); }

std::vector<GpuBuffer> ParticleSystem::createStorageBuffers(size_t count) const {
    const VkBufferUsageFlags usage =
        VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    std::vector<GpuBuffer> buffers;
    for (size_t i = 0; i < count; ++i) {
        buffers.push_back(device_.uploadBuffer(particles_.data(), bufferSize_, usage));
        device_.nameObject(buffers.back(), "particle buffer", i);
    }
    return buffers;
}

}  // namespace glk
