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
// device-local buffer, and the material's textures ordered diffuse, normal, specular. Meshes of
// one model share the textures they have in common.
class GlkMesh {
public:
    // The texture flags the forward shader reads: its colour from the diffuse map at the
    // texture index (and with 11 its normal map from the slot after it), or, with 12, the
    // untextured colour and the normal map at the texture index itself.
    static constexpr uint32_t FLAGS_TEXTURED = 10;
    static constexpr uint32_t FLAGS_TEXTURED_NORMAL_MAPPED = 11;
    static constexpr uint32_t FLAGS_NORMAL_MAPPED = 12;

    GlkMesh(GlkDevice& device, const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
            std::vector<std::shared_ptr<GlkTexture>> textures);

    GlkMesh(const GlkMesh&) = delete;
    GlkMesh& operator=(const GlkMesh&) = delete;

    void bind(VkCommandBuffer commandBuffer) const;
    void draw(VkCommandBuffer commandBuffer) const;

    bool hasNormalMap() const;
    // With a diffuse map: its id with flags 10, or 11 when one of the normal maps has the next
    // id (the slot the shader reads it from). Without one, a normal map's id with flags 12.
    // Otherwise (no textures, or only maps that give no colour) zeros: drawn untextured.
    MeshTextureWords textureWords() const;

    const std::vector<Vertex>& vertices() const { return vertices_; }
    const std::vector<uint32_t>& indices() const { return indices_; }
    const std::vector<std::shared_ptr<GlkTexture>>& textures() const { return textures_; }
    VkBuffer vertexBuffer() const { return vertexBuffer_.buffer(); }
    VkDeviceMemory vertexMemory() const { return vertexBuffer_.memory(); }
    VkBuffer indexBuffer() const { return indexBuffer_.buffer(); }

private:
    bool normalMapFollowsFirstTexture() const;
    const GlkTexture* firstOfType(const char* typeTag) const;

    // Destroyed in reverse: the vertex buffer, the index buffer, the textures, the CPU copies.
    std::vector<Vertex> vertices_;
    std::vector<uint32_t> indices_;
    std::vector<std::shared_ptr<GlkTexture>> textures_;
    GlkDevice* device_;
    GpuBuffer indexBuffer_;
    GpuBuffer vertexBuffer_;
};

}  // namespace glk
