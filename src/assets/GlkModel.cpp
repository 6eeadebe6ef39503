#include "assets/GlkModel.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <stdexcept>

#include <assimp/scene.h>

#include "assets/ModelImport.h"

namespace glk {

namespace {

glm::vec3 toVec3(const aiVector3D& v) { return {v.x, v.y, v.z}; }

std::vector<Vertex> convertVertices(const aiMesh* mesh) {
    std::vector<Vertex> vertices(mesh->mNumVertices);
    const aiVector3D* uvs = mesh->mTextureCoords[0];
    for (unsigned int i = 0; i < mesh->mNumVertices; ++i) {
        Vertex& vertex = vertices[i];
        vertex.position = toVec3(mesh->mVertices[i]);
        // Without normals the position stands in: the shaders then shade by direction from the origin.
        vertex.normal = mesh->HasNormals() ? toVec3(mesh->mNormals[i]) : vertex.position;
        if (mesh->HasNormals() && mesh->HasTangentsAndBitangents()) {
            vertex.tangent = toVec3(mesh->mTangents[i]);
        }
        if (uvs != nullptr) {
            vertex.uv = {uvs[i].x, uvs[i].y};
        }
    }
    return vertices;
}

std::vector<uint32_t> collectIndices(const aiMesh* mesh) {
    std::vector<uint32_t> indices;
    for (unsigned int f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        indices.insert(indices.end(), face.mIndices, face.mIndices + face.mNumIndices);
    }
    return indices;
}

template <typename T>
void appendMoved(std::vector<T>& target, std::vector<T>& source) {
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
    visitNode(scene->mRootNode, scene);
    findBounds();
}

void GlkModel::findBounds() {
    glm::vec3 low{std::numeric_limits<float>::max()};
    glm::vec3 high{std::numeric_limits<float>::lowest()};
    for (const auto& mesh : meshes_) {
        for (const Vertex& vertex : mesh->vertices()) {
            low = glm::min(low, vertex.position);
            high = glm::max(high, vertex.position);
        }
    }
    if (low.x <= high.x) {
        boundsCentre_ = 0.5f * (low + high);
        boundsRadius_ = 0.5f * glm::length(high - low);
    }
}

void GlkModel::visitNode(const aiNode* node, const aiScene* scene) {
    for (unsigned int i = 0; i < node->mNumMeshes; ++i) {
        const aiMesh* mesh = scene->mMeshes[node->mMeshes[i]];
        // A mesh without vertices has nothing to draw and cannot have a (zero-sized) vertex buffer.
        if (mesh->mNumVertices > 0) {
            meshes_.push_back(buildMesh(mesh, scene));
        }
    }
    for (unsigned int i = 0; i < node->mNumChildren; ++i) {
        visitNode(node->mChildren[i], scene);
    }
}

std::unique_ptr<GlkMesh> GlkModel::buildMesh(const aiMesh* mesh, const aiScene* scene) {
    const std::vector<Vertex> vertices = convertVertices(mesh);
    const std::vector<uint32_t> indices = collectIndices(mesh);

    // Ids follow this loading order, while the list is ordered diffuse, normal, specular.
    const aiMaterial* material = scene->mMaterials[mesh->mMaterialIndex];
    auto textures = loadTexturesOfType(material, aiTextureType_DIFFUSE, "texture_diffuse");
    auto specular = loadTexturesOfType(material, aiTextureType_SPECULAR, "texture_specular");
    auto normal = loadTexturesOfType(material, aiTextureType_NORMALS, "texture_normal");
    appendMoved(textures, normal);
    appendMoved(textures, specular);

    return std::make_unique<GlkMesh>(device_, vertices, indices, std::move(textures));
}

std::vector<std::unique_ptr<GlkTexture>> GlkModel::loadTexturesOfType(const aiMaterial* material, aiTextureType type,
                                                                      const std::string& typeTag) {
    std::vector<std::unique_ptr<GlkTexture>> textures;
    const unsigned int count = material->GetTextureCount(type);
    for (unsigned int i = 0; i < count; ++i) {
        aiString fileName;
        material->GetTexture(type, i, &fileName);
        textures.push_back(std::make_unique<GlkTexture>(device_, typeTag, directory_ + "/" + fileName.C_Str()));
    }
    return textures;
}

std::vector<VkDescriptorImageInfo> GlkModel::collectTextureInfos() const {
    std::vector<VkDescriptorImageInfo> infos;
    std::vector<uint32_t> seen;
    for (const auto& mesh : meshes_) {
        for (const auto& texture : mesh->textures()) {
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
