#include "assets/GlkMesh.h"

#include <algorithm>
#include <utility>

namespace glk {

GlkMesh::GlkMesh(GlkDevice& device, const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
                 std::vector<std::shared_ptr<GlkTexture>> textures)
    : vertices_{vertices}, indices_{indices}, textures_{std::move(textures)}, device_{&device} {
    // Vertices are written straight into host-visible memory: no staging copy, one mapping.
    const VkDeviceSize vertexBytes = sizeof(Vertex) * vertices_.size();
    vertexBuffer_ = device_->makeBuffer(vertexBytes, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                                        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    device_->nameObject(vertexBuffer_, "mesh vertex buffer of", vertices_.size(), "vertices");
    vertexBuffer_.write(vertices_.data(), vertexBytes, "failed to map vertex buffer memory!");
    if (!indices_.empty()) {
        // Transfer source as well, so that the uploaded indices can be read back and checked.
        indexBuffer_ = device_->uploadBuffer(indices_.data(), sizeof(uint32_t) * indices_.size(),
                                             VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
        device_->nameObject(indexBuffer_, "mesh index buffer of", indices_.size(), "indices");
    }
}

void GlkMesh::bind(VkCommandBuffer commandBuffer) const {
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, vertexBuffer_.address(), &offset);
    if (!indices_.empty()) {
        vkCmdBindIndexBuffer(commandBuffer, indexBuffer_.buffer(), 0, VK_INDEX_TYPE_UINT32);
    }
}

void GlkMesh::draw(VkCommandBuffer commandBuffer) const {
    if (indices_.empty()) {
        vkCmdDraw(commandBuffer, static_cast<uint32_t>(vertices_.size()), 1, 0, 0);
    } else {
        vkCmdDrawIndexed(commandBuffer, static_cast<uint32_t>(indices_.size()), 1, 0, 0, 0);
    }
}

bool GlkMesh::hasNormalMap() const {
    return std::any_of(textures_.begin(), textures_.end(),
                       [](const auto& texture) { return texture->typeTag() == "texture_normal"; });
}

bool GlkMesh::normalMapFollowsFirstTexture() const {
    // Every texture sits in the slot its id names, and the shader reads the normal map from
    // the slot after the first texture. Ids follow loading order, so that slot holds one of
    // this mesh's normal maps only when the ids happen to be adjacent; anything else there
    // (another texture, or nothing at all) must not be read as this mesh's normal map.
    const uint32_t next = textures_.front()->textureId() + 1;
    return std::any_of(textures_.begin(), textures_.end(), [next](const auto& texture) {
        return texture->typeTag() == "texture_normal" && texture->textureId() == next;
    });
}

const GlkTexture* GlkMesh::firstOfType(const char* typeTag) const {
    const auto found = std::find_if(textures_.begin(), textures_.end(),
                                    [typeTag](const auto& texture) { return texture->typeTag() == typeTag; });
    return found == textures_.end() ? nullptr : found->get();
}

MeshTextureWords GlkMesh::textureWords() const {
    // The list starts with the diffuse maps, so a diffuse map, when there is one, is first.
    if (firstOfType("texture_diffuse") != nullptr) {
        return {textures_.front()->textureId(),
                normalMapFollowsFirstTexture() ? FLAGS_TEXTURED_NORMAL_MAPPED : FLAGS_TEXTURED};
    }
    // A specular map or a normal map gives no colour: painting the mesh with it would show the
    // map itself (a normal map's purple) where the material meant a plain surface.
    if (const GlkTexture* normalMap = firstOfType("texture_normal")) {
        return {normalMap->textureId(), FLAGS_NORMAL_MAPPED};
    }
    return {};
}

}  // namespace glk
