#include "assets/MeshGeometry.h"

#include <cmath>

#include <assimp/mesh.h>

namespace glk {

namespace {

glm::vec3 toVec3(const aiVector3D& v) { return {v.x, v.y, v.z}; }

bool usable(const glm::vec3& normal) {
    const float lengthSquared = glm::dot(normal, normal);
    return std::isfinite(lengthSquared) && lengthSquared > 0.0f;
}

bool hasUsableNormals(const aiMesh& mesh) {
    if (!mesh.HasNormals()) {
        return false;
    }
    for (unsigned int i = 0; i < mesh.mNumVertices; ++i) {
        if (!usable(toVec3(mesh.mNormals[i]))) {
            return false;
        }
    }
    return true;
}

// The importer's vertex as it stands. Without normals it would have nothing to shade with,
// so this is only used for meshes whose normals are all usable.
Vertex importedVertex(const aiMesh& mesh, unsigned int i) {
    Vertex vertex;
    vertex.position = toVec3(mesh.mVertices[i]);
    vertex.normal = toVec3(mesh.mNormals[i]);
    if (mesh.HasTangentsAndBitangents()) {
        vertex.tangent = toVec3(mesh.mTangents[i]);
    }
    if (mesh.HasTextureCoords(0)) {
        vertex.uv = {mesh.mTextureCoords[0][i].x, mesh.mTextureCoords[0][i].y};
    }
    return vertex;
}

MeshGeometry indexedAsImported(const aiMesh& mesh) {
    MeshGeometry geometry;
    geometry.vertices.reserve(mesh.mNumVertices);
    for (unsigned int i = 0; i < mesh.mNumVertices; ++i) {
        geometry.vertices.push_back(importedVertex(mesh, i));
    }
    for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        geometry.indices.insert(geometry.indices.end(), face.mIndices, face.mIndices + face.mNumIndices);
    }
    return geometry;
}

// The face normal in the importer's frame: its triangles wind so that (b - a) x (c - a) points
// the way the file's own normals point after the conversion to a left-handed frame. A
// triangle without area has no direction; it covers no pixel, so any unit vector will do.
glm::vec3 faceNormal(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
    const glm::vec3 normal = glm::cross(b - a, c - a);
    return usable(normal) ? glm::normalize(normal) : glm::vec3{0.0f, -1.0f, 0.0f};
}

// The direction in which u grows across the triangle, as the importer's tangent step computes
// it (including its fallback for triangles whose texture coordinates coincide).
glm::vec3 faceTangent(const Vertex& a, const Vertex& b, const Vertex& c) {
    const glm::vec3 v = b.position - a.position;
    const glm::vec3 w = c.position - a.position;
    float sx = b.uv.x - a.uv.x;
    float sy = b.uv.y - a.uv.y;
    float tx = c.uv.x - a.uv.x;
    float ty = c.uv.y - a.uv.y;
    const float direction = (tx * sy - ty * sx) < 0.0f ? -1.0f : 1.0f;
    if (sx * ty == sy * tx) {
        sx = 0.0f;
        sy = 1.0f;
        tx = 1.0f;
        ty = 0.0f;
    }
    return (w * sy - v * ty) * direction;
}

// The tangent at one corner: the face's, made perpendicular to the corner's normal.
glm::vec3 cornerTangent(const glm::vec3& tangent, const glm::vec3& normal) {
    const glm::vec3 perpendicular = tangent - normal * glm::dot(tangent, normal);
    return usable(perpendicular) ? glm::normalize(perpendicular) : glm::vec3{0.0f};
}

MeshGeometry flatFaces(const aiMesh& mesh) {
    const bool hasUvs = mesh.HasTextureCoords(0);
    MeshGeometry geometry;
    geometry.vertices.reserve(size_t{mesh.mNumFaces} * 3);
    for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        // Only triangles reach here: points and lines are dropped at import.
        if (face.mNumIndices != 3) {
            continue;
        }
        Vertex corners[3];
        for (int k = 0; k < 3; ++k) {
            const unsigned int i = face.mIndices[k];
            corners[k].position = toVec3(mesh.mVertices[i]);
            if (hasUvs) {
                corners[k].uv = {mesh.mTextureCoords[0][i].x, mesh.mTextureCoords[0][i].y};
            }
        }
        const glm::vec3 flat = faceNormal(corners[0].position, corners[1].position, corners[2].position);
        const glm::vec3 tangent = hasUvs ? faceTangent(corners[0], corners[1], corners[2]) : glm::vec3{0.0f};
        for (int k = 0; k < 3; ++k) {
            const glm::vec3 stored = mesh.HasNormals() ? toVec3(mesh.mNormals[face.mIndices[k]]) : glm::vec3{0.0f};
            corners[k].normal = usable(stored) ? stored : flat;
            corners[k].tangent = hasUvs ? cornerTangent(tangent, corners[k].normal) : glm::vec3{0.0f};
            geometry.indices.push_back(static_cast<uint32_t>(geometry.vertices.size()));
            geometry.vertices.push_back(corners[k]);
        }
    }
    return geometry;
}

}  // namespace

MeshGeometry MeshGeometry::fromImported(const aiMesh& mesh) {
    return hasUsableNormals(mesh) ? indexedAsImported(mesh) : flatFaces(mesh);
}

}  // namespace glk
