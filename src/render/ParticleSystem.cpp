#include "render/ParticleSystem.h"

#include <cstring>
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
    transform_.translation = glm::vec3{emitter};
    particles_ = generateParticles(rng_, particleCount_, transform_.translation);
    uploadToStaging();
}

ParticleSystem::~ParticleSystem() {
    vkDestroyBuffer(device_.logicalDevice(), stagingBuffer_, nullptr);
    vkFreeMemory(device_.logicalDevice(), stagingMemory_, nullptr);
}

uint32_t ParticleSystem::timeSeed() {
    return static_cast<uint32_t>(std::time(nullptr));
}

void ParticleSystem::uploadToStaging() {
    device_.makeBuffer(bufferSize_, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                       VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, stagingBuffer_,
                       stagingMemory_);
    void* mapped = nullptr;
    vkMapMemory(device_.logicalDevice(), stagingMemory_, 0, bufferSize_, 0, &mapped);
    std::memcpy(mapped, particles_.data(), static_cast<size_t>(bufferSize_));
    vkUnmapMemory(device_.logicalDevice(), stagingMemory_);
}

void ParticleSystem::createStorageBuffers(std::vector<VkBuffer>& buffers, std::vector<VkDeviceMemory>& memory) const {
    const VkBufferUsageFlags usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                                     VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    for (size_t i = 0; i < buffers.size(); ++i) {
        device_.makeBuffer(bufferSize_, usage, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, buffers[i], memory[i]);
        device_.copyBufferToBuffer(stagingBuffer_, buffers[i], bufferSize_);
    }
}

}  // namespace glk
