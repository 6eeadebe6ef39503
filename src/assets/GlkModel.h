#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <assimp/material.h>
#include <glm/glm.hpp>
#include <vulkan/vulkan.h>

#include "assets/ForwardPushConstants.h"
#include "assets/GlkMesh.h"
#include "assets/MaterialTextures.h"
#include "gpu/GlkDevice.h"

struct aiMesh;
struct aiNode;
struct aiScene;

namespace glk {

// One model file imported into GPU meshes, in the pre-order of the file's node tree. Shared by
// the game objects that place it.
class GlkModel {
public:
    // Imports at once; an import failure throws std::runtime_error with the importer's own text.
    GlkModel(GlkDevice& device, const std::string& path);

    GlkModel(const GlkModel&) = delete;
    GlkModel& operator=(const GlkModel&) = delete;

    // One image info per distinct texture id, in order of first appearance.
    std::vector<VkDescriptorImageInfo> collectTextureInfos() const;
    // The same, keyed by texture id: the array slot each texture is drawn from.
    std::map<uint32_t, VkDescriptorImageInfo> collectTextureSlots() const;

    void bindMeshes(VkCommandBuffer commandBuffer) const;
    void drawMeshes(VkCommandBuffer commandBuffer) const;
    // Pushes the record once per mesh, with that mesh's texture words filled in.
    void drawMeshesTextured(VkCommandBuffer commandBuffer, VkPipelineLayout layout,
                            ForwardPushConstants push) const;

    const std::vector<std::unique_ptr<GlkMesh>>& meshes() const { return meshes_; }
    // Centre and half diagonal of the box around every vertex, in the model's own space; the
    // origin and 0 when there are no vertices.
    glm::vec3 boundsCentre() const { return boundsCentre_; }
    float boundsRadius() const { return boundsRadius_; }
    const std::string& directory() const { return directory_; }

private:
    void importScene(const std::string& path);
    void visitNode(const aiNode* node, const aiScene* scene, MaterialTextures& textures);
    void findBounds();
    // Nothing for a mesh that leaves no vertex to draw.
    std::unique_ptr<GlkMesh> buildMesh(const aiMesh* mesh, const aiScene* scene, MaterialTextures& textures);
    static std::vector<std::shared_ptr<GlkTexture>> loadTexturesOfType(const aiMaterial* material, aiTextureType type,
                                                                       const std::string& typeTag,
                                                                       MaterialTextures& textures);

    std::vector<std::unique_ptr<GlkMesh>> meshes_;
    glm::vec3 boundsCentre_{0.0f};
    float boundsRadius_ = 0.0f;
    std::string directory_;
    GlkDevice& device_;
};

}  // namespace glk
