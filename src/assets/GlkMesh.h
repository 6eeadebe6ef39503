#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <vulkan/vulkan.h>

#include "assets/GlkTexture.h"
#include "assets/Vertex.h"
#include "gpu/GlkDevice.h"

namespace glk {

// The two per-mesh words of the forward push record.
struct MeshTextureWords {
    uint32_t textureIndex = 0;
    uint32_t textureFlags = 0;
};

// One imported mesh on the GPU: vertices in a host-visible buffer, indices (if any) in a
// device-local buffer, and the material's textures ordered diffuse, normal, specular.
class GlkMesh {
public:
    static constexpr uint32_t FLAGS_TEXTURED = 10;
    static constexpr uint32_t FLAGS_TEXTURED_NORMAL_MAPPED = 11;

    GlkMesh(GlkDevice& device, const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
            std::vector<std::unique_ptr<GlkTexture>> textures);

    GlkMesh(const GlkMesh&) = delete;
    GlkMesh& operator=(const GlkMesh&) = delete;

    void bind(VkCommandBuffer commandBuffer) const;
    void draw(VkCommandBuffer commandBuffer) const;

    bool hasNormalMap() const;
    // The first texture's id with flags 10, or 11 when one of its normal maps has the next id
    // (the slot the shader reads it from); zeros without textures.
    MeshTextureWords textureWords() const;

    const std::vector<Vertex>& vertices() const { return vertices_; }
    const std::vector<uint32_t>& indices() const { return indices_; }
    const std::vector<std::unique_ptr<GlkTexture>>& textures() const { return textures_; }
    VkBuffer vertexBuffer() const { return vertexBuffer_.buffer(); }
    VkDeviceMemory vertexMemory() const { return vertexBuffer_.memory(); }
    VkBuffer indexBuffer() const { return indexBuffer_.buffer(); }

private:
    bool normalMapFollowsFirstTexture() const;

    // Destroyed in reverse: the vertex buffer, the index buffer, the textures, the CPU copies.
    std::vector<Vertex> vertices_;
    std::vector<uint32_t> indices_;
    std::vector<std::unique_ptr<GlkTexture>> textures_;
    GlkDevice* device_;
    GpuBuffer indexBuffer_;
    GpuBuffer vertexBuffer_;
};

}  // namespace glk
