#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <assimp/mesh.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include "FixtureFiles.h"
#include "assets/MeshGeometry.h"
#include "assets/ModelImport.h"

namespace glk::test {
namespace {

// An imported mesh as the importer hands it over, built by hand: triangles only.
struct MeshSpec {
    std::vector<glm::vec3> positions;
    std::optional<std::vector<glm::vec3>> normals;
    std::optional<std::vector<glm::vec2>> uvs;
    std::vector<glm::uvec3> triangles;
};

aiVector3D toAi(const glm::vec3& v) { return {v.x, v.y, v.z}; }

// The mesh frees its arrays itself.
void fill(aiMesh& mesh, const MeshSpec& spec) {
    mesh.mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh.mNumVertices = static_cast<unsigned int>(spec.positions.size());
    mesh.mVertices = new aiVector3D[mesh.mNumVertices];
    for (unsigned int i = 0; i < mesh.mNumVertices; ++i) {
        mesh.mVertices[i] = toAi(spec.positions[i]);
    }
    if (spec.normals) {
        mesh.mNormals = new aiVector3D[mesh.mNumVertices];
        for (unsigned int i = 0; i < mesh.mNumVertices; ++i) {
            mesh.mNormals[i] = toAi((*spec.normals)[i]);
        }
    }
    if (spec.uvs) {
        mesh.mNumUVComponents[0] = 2;
        mesh.mTextureCoords[0] = new aiVector3D[mesh.mNumVertices];
        for (unsigned int i = 0; i < mesh.mNumVertices; ++i) {
            mesh.mTextureCoords[0][i] = {(*spec.uvs)[i].x, (*spec.uvs)[i].y, 0.0f};
        }
    }
    mesh.mNumFaces = static_cast<unsigned int>(spec.triangles.size());
    mesh.mFaces = new aiFace[mesh.mNumFaces];
    for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
        mesh.mFaces[f].mNumIndices = 3;
        mesh.mFaces[f].mIndices = new unsigned int[3]{spec.triangles[f].x, spec.triangles[f].y, spec.triangles[f].z};
    }
}

MeshGeometry geometryOf(const MeshSpec& spec) {
    aiMesh mesh;
    fill(mesh, spec);
    return MeshGeometry::fromImported(mesh);
}

void expectNear(const glm::vec3& actual, const glm::vec3& expected, const std::string& what) {
    EXPECT_LT(glm::length(actual - expected), 1e-5f)
        << what << ": (" << actual.x << ", " << actual.y << ", " << actual.z << ") instead of (" << expected.x
        << ", " << expected.y << ", " << expected.z << ")";
}

// Two triangles folded along a shared edge (x = 0): one in the z = 0 plane, one in the x = 0
// plane. Their face normals, for the importer's winding, are -z and -x.
const std::vector<glm::vec3> FOLD{{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}};
const std::vector<glm::uvec3> FOLD_TRIANGLES{{0, 1, 2}, {0, 3, 1}};
const glm::vec3 FLAT_FRONT{0, 0, -1};
const glm::vec3 FLAT_SIDE{-1, 0, 0};

TEST(MeshGeometryTest, MeshesWithoutUsableNormalsGetTheNormalsOfTheirFaces) {
    const float nan = std::nanf("");
    const struct {
        const char* name;
        std::optional<std::vector<glm::vec3>> normals;
        std::vector<glm::vec3> expected;  // per corner, triangle by triangle
    } cases[] = {
        {"no normals", std::nullopt, {FLAT_FRONT, FLAT_FRONT, FLAT_FRONT, FLAT_SIDE, FLAT_SIDE, FLAT_SIDE}},
        {"all normals zero",
         std::vector<glm::vec3>(4, glm::vec3{0.0f}),
         {FLAT_FRONT, FLAT_FRONT, FLAT_FRONT, FLAT_SIDE, FLAT_SIDE, FLAT_SIDE}},
        // Corners with a normal the shaders can use keep it; only the others take the face's.
        {"one normal zero, one not a number",
         std::vector<glm::vec3>{{0, 0, 0}, {0, 0.6f, -0.8f}, {nan, 0, 0}, {0.6f, 0, 0.8f}},
         {FLAT_FRONT, {0, 0.6f, -0.8f}, FLAT_FRONT, FLAT_SIDE, {0.6f, 0, 0.8f}, {0, 0.6f, -0.8f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshGeometry geometry = geometryOf({FOLD, c.normals, std::nullopt, FOLD_TRIANGLES});
        // Each triangle has corners of its own, in the order of its indices.
        ASSERT_EQ(geometry.vertices.size(), 6u);
        EXPECT_EQ(geometry.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
        for (size_t corner = 0; corner < 6; ++corner) {
            const glm::uvec3& triangle = FOLD_TRIANGLES[corner / 3];
            const Vertex& vertex = geometry.vertices[corner];
            expectNear(vertex.position, FOLD[triangle[corner % 3]], "position " + std::to_string(corner));
            expectNear(vertex.normal, c.expected[corner], "normal " + std::to_string(corner));
            expectNear(vertex.tangent, glm::vec3{0.0f}, "tangent without texture coordinates");
        }
    }
}

TEST(MeshGeometryTest, MeshesWithUsableNormalsAreTakenAsImported) {
    const std::vector<glm::vec3> normals{{0, 0, -1}, {0, 0.6f, -0.8f}, {0, 0, -1}, {1, 0, 0}};
    const std::vector<glm::vec2> uvs{{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    const MeshGeometry geometry = geometryOf({FOLD, normals, uvs, FOLD_TRIANGLES});
    ASSERT_EQ(geometry.vertices.size(), 4u);
    EXPECT_EQ(geometry.indices, (std::vector<uint32_t>{0, 1, 2, 0, 3, 1}));
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(geometry.vertices[i].position, FOLD[i]);
        EXPECT_EQ(geometry.vertices[i].normal, normals[i]);
        EXPECT_EQ(geometry.vertices[i].uv, uvs[i]);
        EXPECT_EQ(geometry.vertices[i].tangent, glm::vec3{0.0f}) << "the importer gave no tangents";
    }
}

TEST(MeshGeometryTest, ATriangleWithoutAreaStillGetsAUnitNormal) {
    const MeshGeometry geometry = geometryOf({{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}, std::nullopt, std::nullopt, {{0, 1, 2}}});
    ASSERT_EQ(geometry.vertices.size(), 3u);
    for (const Vertex& vertex : geometry.vertices) {
        EXPECT_NEAR(glm::length(vertex.normal), 1.0f, 1e-6f);
    }
}

// A flat mesh drawn from a file without normals must shade exactly as the same mesh whose file
// carries its normals: the same normal at every corner and, for normal maps, the same tangent
// as the importer computes. The quad (a parallelogram, textured without distortion so that both
// its triangles have one tangent) lies tilted, with texture axes that are neither its edges nor
// each other's mirror, so a wrong sign or a swapped axis shows.
TEST(MeshGeometryTest, FlatNormalsAndTangentsAgreeWithTheImportersForTheSameFlatFaces) {
    TempDir dir;
    const std::string corners =
        "v 0 0 0\nv 2 1 0.5\nv 1.5 2 2\nv -0.5 1 1.5\n"
        "vt 0.1 0.2\nvt 0.9 0.3\nvt 1.0 0.8\nvt 0.2 0.7\n";
    // The plane's normal, for the counter-clockwise order of the faces.
    const glm::vec3 n = glm::normalize(glm::cross(glm::vec3{2, 1, 0.5f}, glm::vec3{-0.5f, 1, 1.5f}));
    writeTextFile(dir.path() / "with.obj", corners + "vn " + std::to_string(n.x) + " " + std::to_string(n.y) + " " +
                                               std::to_string(n.z) + "\nf 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n");
    writeTextFile(dir.path() / "without.obj", corners + "f 1/1 2/2 3/3\nf 1/1 3/3 4/4\n");
    const ModelImport with{dir.file("with.obj")};
    const ModelImport without{dir.file("without.obj")};
    ASSERT_EQ(with.scene().mNumMeshes, 1u);
    ASSERT_EQ(without.scene().mNumMeshes, 1u);
    const MeshGeometry stored = MeshGeometry::fromImported(*with.scene().mMeshes[0]);
    const MeshGeometry flat = MeshGeometry::fromImported(*without.scene().mMeshes[0]);
    ASSERT_FALSE(flat.vertices.empty());
    for (const Vertex& vertex : flat.vertices) {
        const auto same = std::find_if(stored.vertices.begin(), stored.vertices.end(), [&](const Vertex& other) {
            return glm::length(other.position - vertex.position) < 1e-6f;
        });
        ASSERT_NE(same, stored.vertices.end());
        ASSERT_GT(glm::length(same->tangent), 0.5f) << "the importer computed no tangent";
        expectNear(vertex.normal, same->normal, "normal");
        expectNear(vertex.tangent, same->tangent, "tangent");
        EXPECT_EQ(vertex.uv, same->uv);
    }
}

}  // namespace
}  // namespace glk::test
