#pragma once

#include <cstddef>
#include <vector>

#include <glm/glm.hpp>
#include <vulkan/vulkan.h>

namespace glk {

// The model vertex as the vertex shaders read it: 44 bytes, no padding, no colour.
struct Vertex {
    glm::vec3 position{0.0f};
    glm::vec3 normal{0.0f};
    glm::vec2 uv{0.0f};
    glm::vec3 tangent{0.0f};

    static std::vector<VkVertexInputBindingDescription> bindingDescriptions();
    static std::vector<VkVertexInputAttributeDescription> attributeDescriptions();
};

static_assert(sizeof(Vertex) == 44);
static_assert(offsetof(Vertex, position) == 0);
static_assert(offsetof(Vertex, normal) == 12);
static_assert(offsetof(Vertex, uv) == 24);
static_assert(offsetof(Vertex, tangent) == 32);

}  // namespace glk
