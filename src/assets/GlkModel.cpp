/*
 * Turns a model file into a list of GPU meshes while the constructor runs; afterwards the const
 * methods only read that list. Import walks the node tree, builds a mesh with its material's
 * textures for each reference that has vertices, then measures the finished list. One texture
 * loader is passed down the whole walk. The drawing methods record into the caller's command
 * buffer, and the collecting methods give the caller the image infos for its descriptors.
 */
#include "assets/GlkModel.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <stdexcept>

#include <assimp/scene.h>

#include "assets/MeshGeometry.h"
#include "assets/ModelImport.h"

namespace glk {

namespace {

template <typename T>
void appendMoved(std::vector<T>& target, std::vector<T>& source) {
    // The source keeps its length but its pointers are left empty, so it must not be read
    // afterwards.
    target.insert(target.end(), std::make_move_iterator(source.begin()), std::make_move_iterator(source.end()));
}

}  // namespace

GlkModel::GlkModel(GlkDevice& device, const std::string& path) : device_{device} { importScene(path); }

void GlkModel::importScene(const std::string& path) {
    const ModelImport import{path};
    const aiScene* scene = &import.scene();
    // A model named without a folder lies in the working directory, and so do its textures.
    const size_t slash = path.find_last_of('/');
    directory_ = slash == std::string::npos ? std::string{"."} : path.substr(0, slash);
    // Needs directory_ set first. The loader ends with this function; the textures live on through
    // the shared pointers the meshes hold.
    MaterialTextures textures{device_, *scene, path, directory_};
    visitNode(scene->mRootNode, scene, textures);
    findBounds();
}

void GlkModel::findBounds() {
    // The box starts inside out, so the first vertex replaces both corners. lowest() is needed
    // because min() is the smallest positive float.
    glm::vec3 low{std::numeric_limits<float>::max()};
    glm::vec3 high{std::numeric_limits<float>::lowest()};
    for (const auto& mesh : meshes_) {
        for (const Vertex& vertex : mesh->vertices()) {
            low = glm::min(low, vertex.position);
            high = glm::max(high, vertex.position);
        }
    }
    // Without vertices low.x is still above high.x, and the defaults stay. Corners (0,0,0) and
    // (2,4,4) give centre (1,2,2), diagonal 6 and radius 3.
    if (low.x <= high.x) {
        boundsCentre_ = 0.5f * (low + high);
        boundsRadius_ = 0.5f * glm::length(high - low);
    }
}

// A node holds indices into the scene's mesh array, so a mesh named by two nodes is built twice.
// The node's transform is not read here.
void GlkModel::visitNode(const aiNode* node, const aiScene* scene, MaterialTextures& textures) {
    for (unsigned int i = 0; i < node->mNumMeshes; ++i) {
        // A mesh without vertices has nothing to draw and cannot have a (zero-sized) vertex buffer.
        if (auto mesh = buildMesh(scene->mMeshes[node->mMeshes[i]], scene, textures)) {
            meshes_.push_back(std::move(mesh));
        }
    }
    for (unsigned int i = 0; i < node->mNumChildren; ++i) {
        visitNode(node->mChildren[i], scene, textures);
    }
}

std::unique_ptr<GlkMesh> GlkModel::buildMesh(const aiMesh* mesh, const aiScene* scene, MaterialTextures& textures) {
    const MeshGeometry geometry = MeshGeometry::fromImported(*mesh);
    // Checked before any texture is loaded, so an empty mesh takes no texture ids.
    if (geometry.vertices.empty()) {
        return nullptr;
    }

    // Ids follow this loading order, while the list is ordered diffuse, normal, specular.
    const aiMaterial* material = scene->mMaterials[mesh->mMaterialIndex];
    // With new paths and ids starting at 0, one map of each type gets diffuse 0, specular 1,
    // normal 2: slot 1 is no normal map, so the mesh draws with flags 10. Without the specular map
    // the normal map gets 1, and the flags are 11.
    auto maps = loadTexturesOfType(material, aiTextureType_DIFFUSE, "texture_diffuse", textures);
    auto specular = loadTexturesOfType(material, aiTextureType_SPECULAR, "texture_specular", textures);
    auto normal = loadTexturesOfType(material, aiTextureType_NORMALS, "texture_normal", textures);
    appendMoved(maps, normal);
    appendMoved(maps, specular);

    return std::make_unique<GlkMesh>(device_, geometry.vertices, geometry.indices, std::move(maps));
}

std::vector<std::shared_ptr<GlkTexture>> GlkModel::loadTexturesOfType(const aiMaterial* material, aiTextureType type,
                                                                      const std::string& typeTag,
                                                                      MaterialTextures& textures) {
    std::vector<std::shared_ptr<GlkTexture>> maps;
    const unsigned int count = material->GetTextureCount(type);
    for (unsigned int i = 0; i < count; ++i) {
        aiString fileName;
        material->GetTexture(type, i, &fileName);
        if (!MaterialTextures::namesNoTexture(fileName.C_Str())) {
            maps.push_back(textures.load(fileName.C_Str(), typeTag));
        }
    }
    return maps;
}

std::vector<VkDescriptorImageInfo> GlkModel::collectTextureInfos() const {
    std::vector<VkDescriptorImageInfo> infos;
    std::vector<uint32_t> seen;
    for (const auto& mesh : meshes_) {
        for (const auto& texture : mesh->textures()) {
            // Ids 4, 2, 4 give two infos, so a position in the result is not a texture id.
            if (std::find(seen.begin(), seen.end(), texture->textureId()) == seen.end()) {
                seen.push_back(texture->textureId());
                infos.push_back(texture->imageInfo());
            }
        }
    }
    return infos;
}

std::map<uint32_t, VkDescriptorImageInfo> GlkModel::collectTextureSlots() const {
    std::map<uint32_t, VkDescriptorImageInfo> slots;
    for (const auto& mesh : meshes_) {
        for (const auto& texture : mesh->textures()) {
            slots.try_emplace(texture->textureId(), texture->imageInfo());
        }
    }
    return slots;
}

// Each bind replaces the vertex buffer of the one before, so the last mesh's stays bound. The
// drawing methods bind for themselves.
void GlkModel::bindMeshes(VkCommandBuffer commandBuffer) const {
    for (const auto& mesh : meshes_) {
        mesh->bind(commandBuffer);
    }
}

void GlkModel::drawMeshes(VkCommandBuffer commandBuffer) const {
    for (const auto& mesh : meshes_) {
        mesh->bind(commandBuffer);
        mesh->draw(commandBuffer);
    }
}

// The record is taken by value, so the caller's copy keeps its own texture words.
void GlkModel::drawMeshesTextured(VkCommandBuffer commandBuffer, VkPipelineLayout layout,
                                  ForwardPushConstants push) const {
    for (const auto& mesh : meshes_) {
        const MeshTextureWords words = mesh->textureWords();
        push.textureIndex = words.textureIndex;
        push.textureFlags = words.textureFlags;
        vkCmdPushConstants(commandBuffer, layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                           sizeof(ForwardPushConstants), &push);
        mesh->bind(commandBuffer);
        mesh->draw(commandBuffer);
    }
}

}  // namespace glk
