/*
 * Tells Vulkan how to read a vertex buffer filled with Vertex structs, with one binding for the
 * whole struct and one attribute for each field.
 */
#include "assets/Vertex.h"

namespace glk {

std::vector<VkVertexInputBindingDescription> Vertex::bindingDescriptions() {
    std::vector<VkVertexInputBindingDescription> bindings(1);
    bindings[0].binding = 0;
    bindings[0].stride = sizeof(Vertex);
    bindings[0].inputRate = VK_VERTEX_INPUT_RATE_VERTEX;
    return bindings;
}

std::vector<VkVertexInputAttributeDescription> Vertex::attributeDescriptions() {
    // Each entry is location, binding, format, offset; the locations must match the vertex
    // shaders' inputs.
    return {
        {0, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(Vertex, position)},
        {1, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(Vertex, normal)},
        {2, 0, VK_FORMAT_R32G32_SFLOAT, offsetof(Vertex, uv)},
        {3, 0, VK_FORMAT_R32G32B32_SFLOAT, offsetof(Vertex, tangent)},
    };
}

}  // namespace glk
