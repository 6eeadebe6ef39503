#include "pipeline/Particle.h"

namespace glk {

std::vector<VkVertexInputBindingDescription> Particle::bindingDescriptions() {
    std::vector<VkVertexInputBindingDescription> bindings(1);
    bindings[0].binding = 0;
    bindings[0].stride = sizeof(Particle);
    bindings[0].inputRate = VK_VERTEX_INPUT_RATE_VERTEX;
    return bindings;
}

std::vector<VkVertexInputAttributeDescription> Particle::attributeDescriptions() {
    // scalars and direction belong to the simulation only; the point shaders never see them.
    return {
        {0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, offsetof(Particle, position)},
        {1, 0, VK_FORMAT_R32G32B32A32_SINT, offsetof(Particle, counters)},
    };
}

}  // namespace glk
