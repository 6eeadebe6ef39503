#include "assets/GlkMesh.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "gpu/VkCheck.h"

namespace glk {

namespace {

constexpr VkMemoryPropertyFlags HOST_MEMORY =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

void fillHostMemory(VkDevice device, VkDeviceMemory memory, const void* data, VkDeviceSize size) {
    void* mapped = nullptr;
    vkCheck(vkMapMemory(device, memory, 0, size, 0, &mapped), "failed to map buffer memory!");
    std::memcpy(mapped, data, static_cast<size_t>(size));
    vkUnmapMemory(device, memory);
}

}  // namespace

GlkMesh::GlkMesh(GlkDevice& device, const std::vector<Vertex>& vertices, const std::vector<uint32_t>& indices,
                 std::vector<std::unique_ptr<GlkTexture>> textures)
    : vertices_{vertices}, indices_{indices}, textures_{std::move(textures)}, device_{&device} {
    createVertexBuffer();
    if (!indices_.empty()) {
        createIndexBuffer();
    }
}

GlkMesh::~GlkMesh() {
    const VkDevice logical = device_->logicalDevice();
    vkDestroyBuffer(logical, vertexBuffer_, nullptr);
    vkFreeMemory(logical, vertexMemory_, nullptr);
    if (!indices_.empty()) {
        vkDestroyBuffer(logical, indexBuffer_, nullptr);
        vkFreeMemory(logical, indexMemory_, nullptr);
    }
}

// Vertices are written straight into host-visible memory: no staging copy, one mapping.
void GlkMesh::createVertexBuffer() {
    const VkDeviceSize size = sizeof(Vertex) * vertices_.size();
    device_->makeBuffer(size, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, HOST_MEMORY, vertexBuffer_, vertexMemory_);
    fillHostMemory(device_->logicalDevice(), vertexMemory_, vertices_.data(), size);
}

void GlkMesh::createIndexBuffer() {
    const VkDevice logical = device_->logicalDevice();
    const VkDeviceSize size = sizeof(uint32_t) * indices_.size();
    VkBuffer staging = VK_NULL_HANDLE;
    VkDeviceMemory stagingMemory = VK_NULL_HANDLE;
    device_->makeBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, HOST_MEMORY, staging, stagingMemory);
    fillHostMemory(logical, stagingMemory, indices_.data(), size);
    // Transfer source as well, so that the uploaded indices can be read back and checked.
    device_->makeBuffer(size,
                        VK_BUFFER_USAGE_INDEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                            VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                        VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, indexBuffer_, indexMemory_);
    device_->copyBufferToBuffer(staging, indexBuffer_, size);
    vkDestroyBuffer(logical, staging, nullptr);
    vkFreeMemory(logical, stagingMemory, nullptr);
}

void GlkMesh::bind(VkCommandBuffer commandBuffer) const {
    const VkDeviceSize offset = 0;
    vkCmdBindVertexBuffers(commandBuffer, 0, 1, &vertexBuffer_, &offset);
    if (!indices_.empty()) {
        vkCmdBindIndexBuffer(commandBuffer, indexBuffer_, 0, VK_INDEX_TYPE_UINT32);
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

MeshTextureWords GlkMesh::textureWords() const {
    if (textures_.empty()) {
        return {};
    }
    return {textures_.front()->textureId(), hasNormalMap() ? FLAGS_TEXTURED_NORMAL_MAPPED : FLAGS_TEXTURED};
}

}  // namespace glk
