/*
 * Walks an imported Assimp scene and throws std::runtime_error at the first thing it finds wrong,
 * so returning normally is the only sign of success. The structure pass goes first, from the
 * top-level arrays through meshes and nodes to animations. The face and placement passes then
 * follow the same pointers and indices with no tests of their own, so they depend on it having
 * passed. Nothing is kept between calls, and the scene is only read.
 */
#include "assets/ImportedSceneCheck.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <assimp/scene.h>

namespace glk {

namespace {

// Being noreturn, it lets the checks below go on to use a pointer or index straight after the test
// that would have called this.
[[noreturn]] void broken(const std::string& what) {
    throw std::runtime_error("the file's data is inconsistent: " + what);
}

// Compares against the room left above b, so the test itself cannot wrap. A total that hits the
// ceiling stays there and still exceeds any limit it is later compared with, where a wrapped one
// could look small.
uint64_t saturatingAdd(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

std::string meshName(unsigned int index) { return "mesh " + std::to_string(index); }

// Stops at the first bad face. A face with no indices is refused too, not skipped.
void checkFaceIndices(const aiMesh& mesh, unsigned int index) {
    if (mesh.mNumFaces > 0 && mesh.mFaces == nullptr) {
        broken(meshName(index) + " has no faces to go with its face count");
    }
    for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices == 0 || face.mIndices == nullptr) {
            broken("a face of " + meshName(index) + " has no vertices");
        }
        for (unsigned int i = 0; i < face.mNumIndices; ++i) {
            // Valid indices run from 0 to mNumVertices - 1: with 4 vertices, 3 passes and 4 is
            // refused. In a mesh without vertices every index fails.
            if (face.mIndices[i] >= mesh.mNumVertices) {
                broken("a face of " + meshName(index) + " names vertex " + std::to_string(face.mIndices[i]) +
                       " of " + std::to_string(mesh.mNumVertices));
            }
        }
    }
}

// A bone with no weights passes, even with a null weight array; a null bone does not.
void checkBones(const aiMesh& mesh, unsigned int index) {
    if (mesh.mNumBones > 0 && mesh.mBones == nullptr) {
        broken(meshName(index) + " has no bones to go with its bone count");
    }
    for (unsigned int b = 0; b < mesh.mNumBones; ++b) {
        const aiBone* bone = mesh.mBones[b];
        if (bone == nullptr || (bone->mNumWeights > 0 && bone->mWeights == nullptr)) {
            broken("a bone of " + meshName(index) + " is missing");
        }
        for (unsigned int w = 0; w < bone->mNumWeights; ++w) {
            if (bone->mWeights[w].mVertexId >= mesh.mNumVertices) {
                broken("a bone of " + meshName(index) + " weighs a vertex the mesh does not have");
            }
        }
    }
}

void checkMesh(const aiScene& scene, const aiMesh* mesh, unsigned int index) {
    if (mesh == nullptr) {
        broken(meshName(index) + " is missing");
    }
    if (mesh->mNumVertices > 0 && mesh->mVertices == nullptr) {
        broken(meshName(index) + " has no vertex positions");
    }
    // With no materials in the scene this refuses every mesh, since even index 0 is not below 0.
    if (mesh->mMaterialIndex >= scene.mNumMaterials) {
        broken(meshName(index) + " names material " + std::to_string(mesh->mMaterialIndex) + " of " +
               std::to_string(scene.mNumMaterials));
    }
    checkFaceIndices(*mesh, index);
    checkBones(*mesh, index);
    if (mesh->mNumAnimMeshes > 0 && mesh->mAnimMeshes == nullptr) {
        broken(meshName(index) + " has no morph targets to go with their count");
    }
    for (unsigned int a = 0; a < mesh->mNumAnimMeshes; ++a) {
        const aiAnimMesh* target = mesh->mAnimMeshes[a];
        if (target == nullptr || (target->mNumVertices > 0 && target->mVertices == nullptr)) {
            broken("a morph target of " + meshName(index) + " is missing");
        }
    }
}

// Keeps the nodes still to visit in a vector instead of recursing, so a deep hierarchy uses heap
// rather than call stack. A null root or child is pushed like any other node and refused when it
// is popped, before anything reads it.
void checkNodes(const aiScene& scene) {
    std::vector<const aiNode*> pending{scene.mRootNode};
    while (!pending.empty()) {
        const aiNode* node = pending.back();
        pending.pop_back();
        if (node == nullptr || (node->mNumMeshes > 0 && node->mMeshes == nullptr) ||
            (node->mNumChildren > 0 && node->mChildren == nullptr)) {
            broken("a node of the scene graph is missing");
        }
        for (unsigned int i = 0; i < node->mNumMeshes; ++i) {
            if (node->mMeshes[i] >= scene.mNumMeshes) {
                broken("a node names mesh " + std::to_string(node->mMeshes[i]) + " of " +
                       std::to_string(scene.mNumMeshes));
            }
        }
        // The test above has ruled out a null child array with a nonzero count; with a count of
        // zero the range is empty.
        pending.insert(pending.end(), node->mChildren, node->mChildren + node->mNumChildren);
    }
}

// Each of the three key arrays may be null only while its own count is zero.
void checkAnimations(const aiScene& scene) {
    if (scene.mNumAnimations > 0 && scene.mAnimations == nullptr) {
        broken("the animations are missing");
    }
    for (unsigned int a = 0; a < scene.mNumAnimations; ++a) {
        const aiAnimation* animation = scene.mAnimations[a];
        if (animation == nullptr || (animation->mNumChannels > 0 && animation->mChannels == nullptr)) {
            broken("an animation is missing");
        }
        for (unsigned int c = 0; c < animation->mNumChannels; ++c) {
            const aiNodeAnim* channel = animation->mChannels[c];
            if (channel == nullptr || (channel->mNumPositionKeys > 0 && channel->mPositionKeys == nullptr) ||
                (channel->mNumRotationKeys > 0 && channel->mRotationKeys == nullptr) ||
                (channel->mNumScalingKeys > 0 && channel->mScalingKeys == nullptr)) {
                broken("an animation channel is missing its keys");
            }
        }
    }
}

}  // namespace

void ImportedSceneCheck::checkStructure(const aiScene& scene) {
    if ((scene.mNumMeshes > 0 && scene.mMeshes == nullptr) ||
        (scene.mNumMaterials > 0 && scene.mMaterials == nullptr)) {
        broken("the meshes or materials are missing");
    }
    // Material entries are tested here because checkMesh compares a mesh's material index with the
    // count alone.
    for (unsigned int m = 0; m < scene.mNumMaterials; ++m) {
        const aiMaterial* material = scene.mMaterials[m];
        if (material == nullptr || (material->mNumProperties > 0 && material->mProperties == nullptr)) {
            broken("material " + std::to_string(m) + " is missing");
        }
    }
    for (unsigned int m = 0; m < scene.mNumMeshes; ++m) {
        checkMesh(scene, scene.mMeshes[m], m);
    }
    checkNodes(scene);
    checkAnimations(scene);
}

// Makes one pass over all faces: an oversized face throws at once, while the work total and the
// search for a triangle are judged after the loop.
void ImportedSceneCheck::checkFaces(const aiScene& scene) {
    uint64_t work = 0;
    bool anyTriangle = false;
    for (unsigned int m = 0; m < scene.mNumMeshes; ++m) {
        const aiMesh& mesh = *scene.mMeshes[m];
        for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
            const uint64_t corners = mesh.mFaces[f].mNumIndices;
            if (corners > MAX_FACE_VERTICES) {
                throw std::runtime_error("a face has " + std::to_string(corners) + " vertices, more than the " +
                                         std::to_string(MAX_FACE_VERTICES) + " a face may have");
            }
            anyTriangle = anyTriangle || corners >= 3;
            // Triangles and quads add nothing to the total. A face of 5 corners adds 25 and one of
            // 4096 adds 16,777,216; the size test above keeps the square far from overflowing.
            if (corners > 4) {
                work = saturatingAdd(work, corners * corners);
            }
        }
    }
    // The bound itself is allowed: 16 faces of 4096 corners come to exactly 2^28 and pass, and one
    // more face of 5 corners is refused.
    if (work > MAX_TRIANGULATION_WORK) {
        throw std::runtime_error("the file's large faces are too many to triangulate in reasonable time");
    }
    if (!anyTriangle) {
        throw std::runtime_error("the file holds no triangles to draw");
    }
}

// Adds a mesh's vertex count each time a node names it: 1000 vertices named by three nodes count
// as 3000, and a mesh no node names counts as nothing.
void ImportedSceneCheck::checkPlacedVertices(const aiScene& scene) {
    uint64_t placed = 0;
    std::vector<const aiNode*> pending{scene.mRootNode};
    while (!pending.empty()) {
        const aiNode* node = pending.back();
        pending.pop_back();
        for (unsigned int i = 0; i < node->mNumMeshes; ++i) {
            placed = saturatingAdd(placed, scene.mMeshes[node->mMeshes[i]]->mNumVertices);
        }
        // Tested after each node rather than at the end, so the walk stops as soon as the limit is
        // passed.
        if (placed > MAX_PLACED_VERTICES) {
            throw std::runtime_error("the file's meshes, placed by its nodes, hold more than " +
                                     std::to_string(MAX_PLACED_VERTICES) + " vertices");
        }
        pending.insert(pending.end(), node->mChildren, node->mChildren + node->mNumChildren);
    }
}

}  // namespace glk
