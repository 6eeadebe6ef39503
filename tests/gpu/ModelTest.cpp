#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "FixtureFiles.h"
#include "GltfFiles.h"
#include "GpuFixture.h"
#include "assets/GlkModel.h"
#include "assets/MaterialTextures.h"
#include "assets/TextureLoadError.h"

namespace glk::test {
namespace {

// Three meshes: fully textured with uvs and normals, one without normals or uvs that shares the
// diffuse file, and an untextured quad with normals but no uvs (so no tangent space).
const char* MIXED_OBJ = R"(mtllib mixed.mtl
o textured
v 0 0 0
v 1 0 0
v 0 1 0
vt 0 0
vt 1 0
vt 0 0.25
vn 0 0 1
usemtl full
f 1/1/1 2/2/1 3/3/1
o bare
v 0 0 2
v 2 0 2
v 0 2 2
usemtl shared
f 4 5 6
o quad
v 5 0 0
v 6 0 0
v 6 1 0
v 5 1 0
usemtl plain
f 7//1 8//1 9//1 10//1
)";

// "norm" is the MTL keyword that the importer maps to normal maps ("map_Bump" is a height map).
const char* MIXED_MTL = R"(newmtl full
map_Kd diffuse.png
map_Ks specular.png
norm normal.png
newmtl shared
map_Kd diffuse.png
newmtl plain
Kd 1 1 1
)";

const char* TRIANGLE_OBJ = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

bool sameVertex(const Vertex& a, const Vertex& b) {
    return a.position == b.position && a.normal == b.normal && a.uv == b.uv && a.tangent == b.tangent;
}

class ModelTest : public GpuTest {
protected:
    void writeTexture(const std::string& name) { writePng8(dir.file(name), 1, 1, 3, {1, 2, 3}); }

    void writeMixedModel() {
        writeTextFile(dir.file("mixed.obj"), MIXED_OBJ);
        writeTextFile(dir.file("mixed.mtl"), MIXED_MTL);
        for (const char* name : {"diffuse.png", "specular.png", "normal.png"}) {
            writeTexture(name);
        }
    }

    std::vector<Vertex> mappedVertices(const GlkMesh& mesh) {
        std::vector<Vertex> vertices(mesh.vertices().size());
        void* mapped = nullptr;
        vkMapMemory(device().logicalDevice(), mesh.vertexMemory(), 0, VK_WHOLE_SIZE, 0, &mapped);
        std::memcpy(vertices.data(), mapped, vertices.size() * sizeof(Vertex));
        vkUnmapMemory(device().logicalDevice(), mesh.vertexMemory());
        return vertices;
    }

    std::vector<uint32_t> uploadedIndices(const GlkMesh& mesh) {
        const auto bytes = readBuffer(device(), mesh.indexBuffer(), mesh.indices().size() * sizeof(uint32_t));
        std::vector<uint32_t> indices(mesh.indices().size());
        std::memcpy(indices.data(), bytes.data(), bytes.size());
        return indices;
    }

    void expectVertices(const GlkMesh& mesh, const std::vector<Vertex>& expected) {
        ASSERT_EQ(mesh.vertices().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const Vertex& v = mesh.vertices()[i];
            EXPECT_TRUE(sameVertex(v, expected[i]))
                << "vertex " << i << ": position (" << v.position.x << "," << v.position.y << "," << v.position.z
                << ") normal (" << v.normal.x << "," << v.normal.y << "," << v.normal.z << ") uv (" << v.uv.x << ","
                << v.uv.y << ") tangent (" << v.tangent.x << "," << v.tangent.y << "," << v.tangent.z << ")";
        }
    }

    void expectImportError(const std::string& path) {
        Assimp::Importer importer;
        importer.ReadFile(path, aiProcess_CalcTangentSpace | aiProcess_Triangulate | aiProcess_PreTransformVertices |
                                     aiProcess_SortByPType | aiProcess_ConvertToLeftHanded);
        const std::string expected = importer.GetErrorString();
        ASSERT_FALSE(expected.empty());
        try {
            GlkModel model{device(), path};
            ADD_FAILURE() << path << " was imported";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string{error.what()}, expected);
        }
    }

    TempDir dir;
};

// Positions and normals arrive in left-handed space (z negated), uvs flipped (v' = 1 - v) and
// triangles with reversed winding.
TEST_F(ModelTest, ImportsVerticesNormalsTangentsAndUvsPerMesh) {
    writeMixedModel();
    GlkModel model{device(), dir.file("mixed.obj")};
    ASSERT_EQ(model.meshes().size(), 3u);
    const GlkMesh& textured = *model.meshes()[0];
    const GlkMesh& bare = *model.meshes()[1];
    const GlkMesh& quad = *model.meshes()[2];
    const glm::vec3 n{0, 0, -1};
    const glm::vec3 t{1, 0, 0};
    const glm::vec3 zero{0.0f};

    expectVertices(textured, {{{0, 0, 0}, n, {0, 1}, t}, {{1, 0, 0}, n, {1, 1}, t}, {{0, 1, 0}, n, {0, 0.75f}, t}});
    EXPECT_EQ(textured.indices(), (std::vector<uint32_t>{2, 1, 0}));

    // Without normals each triangle gets its face's normal, the way the file's own normal
    // faces; without uvs there is no tangent.
    expectVertices(bare, {{{0, 2, -2}, n, {0, 0}, zero}, {{2, 0, -2}, n, {0, 0}, zero}, {{0, 0, -2}, n, {0, 0}, zero}});
    EXPECT_EQ(bare.indices(), (std::vector<uint32_t>{0, 1, 2}));

    ASSERT_EQ(quad.vertices().size(), 4u);
    for (const Vertex& v : quad.vertices()) {
        EXPECT_EQ(v.normal, n);
        EXPECT_EQ(v.uv, glm::vec2(0.0f));
        EXPECT_EQ(v.tangent, zero) << "normals without uvs must not get tangents";
    }
    EXPECT_EQ(quad.indices().size(), 6u) << "the quad is triangulated";
}

TEST_F(ModelTest, UploadsVerticesToHostMemoryAndIndicesToTheDeviceLocalBuffer) {
    writeMixedModel();
    GlkModel model{device(), dir.file("mixed.obj")};
    for (const auto& mesh : model.meshes()) {
        const auto mapped = mappedVertices(*mesh);
        ASSERT_EQ(mapped.size(), mesh->vertices().size());
        EXPECT_EQ(std::memcmp(mapped.data(), mesh->vertices().data(), mapped.size() * sizeof(Vertex)), 0);
        ASSERT_NE(mesh->indexBuffer(), VK_NULL_HANDLE);
        EXPECT_EQ(uploadedIndices(*mesh), mesh->indices());
    }
}

// Ids follow the loading order (diffuse, specular, normal); the list is diffuse, normal, specular.
TEST_F(ModelTest, OrdersMaterialTexturesDiffuseNormalSpecularWithIdsInLoadingOrder) {
    writeMixedModel();
    GlkModel model{device(), dir.file("mixed.obj")};
    EXPECT_EQ(model.directory(), dir.path().string());
    const auto& textures = model.meshes()[0]->textures();
    ASSERT_EQ(textures.size(), 3u);
    const uint32_t diffuseId = textures[0]->textureId();
    const struct {
        const char* tag;
        const char* file;
        uint32_t id;
    } expected[] = {{"texture_diffuse", "diffuse.png", diffuseId},
                    {"texture_normal", "normal.png", diffuseId + 2},
                    {"texture_specular", "specular.png", diffuseId + 1}};
    for (size_t i = 0; i < textures.size(); ++i) {
        EXPECT_EQ(textures[i]->typeTag(), expected[i].tag);
        EXPECT_EQ(textures[i]->filePath(), dir.path().string() + "/" + expected[i].file);
        EXPECT_EQ(textures[i]->textureId(), expected[i].id) << expected[i].tag;
    }
}

TEST_F(ModelTest, MeshesSharingATextureFileGetOneIdAndItIsCollectedOnce) {
    writeMixedModel();
    GlkModel model{device(), dir.file("mixed.obj")};
    const auto& first = model.meshes()[0]->textures();
    const auto& second = model.meshes()[1]->textures();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0]->textureId(), first[0]->textureId());
    EXPECT_EQ(second[0].get(), first[0].get()) << "one file is decoded and uploaded once per model";

    for (int call = 0; call < 2; ++call) {
        const auto infos = model.collectTextureInfos();
        ASSERT_EQ(infos.size(), 3u) << "call " << call;
        for (size_t i = 0; i < infos.size(); ++i) {
            EXPECT_EQ(infos[i].imageView, first[i]->imageView()) << "entry " << i;
            EXPECT_EQ(infos[i].sampler, device().sharedSampler());
            EXPECT_EQ(infos[i].imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
        }
    }
    EXPECT_TRUE(model.meshes()[2]->textures().empty());
}

TEST_F(ModelTest, TextureWordsComeFromTheFirstTextureAndTheNormalMap) {
    writeTextFile(dir.file("words.mtl"), R"(newmtl none
Kd 1 1 1
newmtl diffuse
map_Kd d.png
newmtl diffuseNormal
map_Kd d.png
map_Kn n.png
newmtl normalOnly
norm n.png
newmtl specularOnly
map_Ks s.png
newmtl dotted
map_Kd ./d.png
newmtl allThree
map_Kd a.png
map_Ks b.png
norm c.png
newmtl placeholder
map_Kd $texture_dummy.bmp
)");
    std::string obj = "mtllib words.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 0 1\nvn 0 0 1\n";
    // The importers' placeholder for a model that names no skin is no texture.
    const char* materials[] = {"none",   "diffuse",  "diffuseNormal", "normalOnly", "specularOnly",
                               "dotted", "allThree", "placeholder"};
    for (const char* material : materials) {
        obj += std::string{"o "} + material + "\nusemtl " + material + "\nf 1/1/1 2/2/1 3/3/1\n";
    }
    writeTextFile(dir.file("words.obj"), obj);
    for (const char* name : {"d.png", "n.png", "s.png", "a.png", "b.png", "c.png"}) {
        writeTexture(name);
    }
    GlkModel model{device(), dir.file("words.obj")};
    ASSERT_EQ(model.meshes().size(), std::size(materials));

    const uint32_t d = textureIdForPath(dir.file("d.png"));
    const uint32_t n = textureIdForPath(dir.file("n.png"));
    const uint32_t dotted = textureIdForPath(dir.file("./d.png"));
    const uint32_t a = textureIdForPath(dir.file("a.png"));
    EXPECT_NE(dotted, d) << "texture paths are not normalised";
    // The normal map is read from the slot after the diffuse map: only a normal map with the
    // next id counts; after a specular map (which loads before it) it sits two slots on.
    // Without a diffuse map the mesh has no colour map: a normal map alone is read from its
    // own slot (flags 12), a specular map alone leaves the mesh untextured.
    ASSERT_EQ(n, d + 1) << "the normal map loads right after the diffuse map";
    const struct {
        bool normalMap;
        MeshTextureWords words;
    } expected[] = {{false, {0, 0}}, {false, {d, 10}}, {true, {d, 11}},
                    {true, {n, 12}}, {false, {0, 0}},  {false, {dotted, 10}}, {true, {a, 10}},
                    {false, {0, 0}}};
    for (size_t i = 0; i < std::size(materials); ++i) {
        SCOPED_TRACE(materials[i]);
        const GlkMesh& mesh = *model.meshes()[i];
        EXPECT_EQ(mesh.hasNormalMap(), expected[i].normalMap);
        EXPECT_EQ(mesh.textureWords().textureIndex, expected[i].words.textureIndex);
        EXPECT_EQ(mesh.textureWords().textureFlags, expected[i].words.textureFlags);
    }
}

TEST_F(ModelTest, AModelNamedWithoutAFolderFindsItsTexturesBesideIt) {
    writeTextFile(dir.file("plain.obj"), TRIANGLE_OBJ);
    writeTextFile(dir.file("textured.obj"), std::string{"mtllib textured.mtl\nusemtl t\n"} + TRIANGLE_OBJ);
    writeTextFile(dir.file("textured.mtl"), "newmtl t\nmap_Kd beside.png\n");
    writeTexture("beside.png");
    const ScopedWorkingDirectory inDir{dir.path()};

    GlkModel plain{device(), "plain.obj"};
    EXPECT_EQ(plain.directory(), ".");
    GlkModel textured{device(), "textured.obj"};
    ASSERT_EQ(textured.meshes().size(), 1u);
    ASSERT_EQ(textured.meshes()[0]->textures().size(), 1u);
    EXPECT_EQ(textured.meshes()[0]->textures()[0]->filePath(), "./beside.png");
}

// Material files name textures as their exporters wrote them. A path that opens as written is
// kept; one that does not is tried with forward slashes (Windows), then with its file name in
// another letter case, then by its file name alone in the model's folder (a folder or an
// absolute path of the author's machine). The texture keeps the path it was read from.
TEST_F(ModelTest, TexturePathsAreTriedAsExportersWriteThem) {
    std::filesystem::create_directories(dir.path() / "maps");
    writeTexture("maps/stone.png");
    writeTexture("plain.png");
    writeTexture("beside.png");
    writeTexture("maps/beside.png");
    const struct {
        const char* name;
        const char* written;   // as the material file has it
        const char* readFrom;  // relative to the model's folder
    } cases[] = {
        {"dot-backslash", ".\\plain.png", "./plain.png"},
        {"backslashed folder", "maps\\stone.png", "maps/stone.png"},
        {"forward", "maps/stone.png", "maps/stone.png"},
        {"file name in capitals", "PLAIN.PNG", "plain.png"},
        {"folder and file in another case", "maps\\Stone.PNG", "maps/stone.png"},
        {"another machine's absolute path", "/home/author/textures/plain.png", "plain.png"},
        {"another machine's drive", "C:\\Users\\author\\Desktop\\PLAIN.png", "plain.png"},
        {"a folder not shipped", "textures/plain.png", "plain.png"},
        // Opens as written, so the copy beside the model is not looked at.
        {"opens as written", "maps/beside.png", "maps/beside.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stem = std::string{"paths-"} + std::to_string(&c - cases);
        writeTextFile(dir.file(stem + ".obj"), "mtllib " + stem + ".mtl\nusemtl t\n" + TRIANGLE_OBJ);
        writeTextFile(dir.file(stem + ".mtl"), std::string{"newmtl t\nmap_Kd "} + c.written + "\n");
        GlkModel model{device(), dir.file(stem + ".obj")};
        ASSERT_EQ(model.meshes().size(), 1u);
        ASSERT_EQ(model.meshes()[0]->textures().size(), 1u);
        const GlkTexture& texture = *model.meshes()[0]->textures()[0];
        EXPECT_EQ(texture.filePath(), dir.path().string() + "/" + c.readFrom);
        EXPECT_EQ(texture.textureId(), textureIdForPath(texture.filePath()));
    }
}

// A texture that cannot be loaded fails the model with the fixed message; the error's detail
// names the texture as the material wrote it, the paths tried and why.
TEST_F(ModelTest, ATextureThatCannotBeLoadedIsNamedWithThePathsTriedAndWhy) {
    std::filesystem::create_directories(dir.path() / "maps");
    writeTextFile(dir.file("broken.png"), "not an image at all");
    const std::string base = dir.path().string() + "/";
    const struct {
        const char* name;
        const char* written;
        std::string detail;
    } cases[] = {
        {"missing", "maps\\Nowhere.png",
         "texture \"maps\\Nowhere.png\" not loaded: tried \"" + base + "maps\\Nowhere.png\", \"" + base +
             "maps/Nowhere.png\", \"" + base + "Nowhere.png\": no such file"},
        {"undecodable", "BROKEN.png",
         "texture \"BROKEN.png\" not loaded: \"" + base + "broken.png\": the decoder refused it: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stem = std::string{"failing-"} + c.name;
        writeTextFile(dir.file(stem + ".obj"), "mtllib " + stem + ".mtl\nusemtl t\n" + TRIANGLE_OBJ);
        writeTextFile(dir.file(stem + ".mtl"), std::string{"newmtl t\nmap_Kd "} + c.written + "\n");
        try {
            GlkModel model{device(), dir.file(stem + ".obj")};
            ADD_FAILURE() << "a model with a texture that cannot be loaded was built";
        } catch (const TextureLoadError& error) {
            EXPECT_STREQ(error.what(), "failed to load texture image!");
            // The decoder's own words follow its prefix.
            EXPECT_EQ(error.detail().substr(0, c.detail.size()), c.detail);
            EXPECT_EQ(error.detail().find('\n'), std::string::npos) << "one line";
        }
    }
}

// glTF files carry their images inside: as data: URIs in a .gltf, in the binary chunk of a
// .glb. Such an image is decoded from the file, gets an id of its own like any texture, and
// meshes that share it share one texture.
TEST_F(ModelTest, TexturesEmbeddedInTheModelFileAreReadFromIt) {
    const std::vector<uint8_t> rgb{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    writePng8(dir.file("image.png"), 2, 2, 3, rgb);
    const std::vector<uint8_t> png = readFileBytes(dir.file("image.png"));
    const struct {
        const char* file;
        GltfImage where;
        int meshes;
    } cases[] = {{"uri.gltf", GltfImage::DATA_URI, 1}, {"binary.glb", GltfImage::BINARY, 1},
                 {"shared.glb", GltfImage::BINARY, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        writeTexturedQuadsGltf(dir.file(c.file), c.where, png, "image/png", c.meshes);
        GlkModel model{device(), dir.file(c.file)};
        ASSERT_EQ(model.meshes().size(), static_cast<size_t>(c.meshes));
        const auto& first = model.meshes()[0]->textures();
        ASSERT_EQ(first.size(), 1u);
        for (const auto& mesh : model.meshes()) {
            ASSERT_EQ(mesh->textures().size(), 1u);
            EXPECT_EQ(mesh->textures()[0].get(), first[0].get()) << "one embedded image, one texture";
        }
        const GlkTexture& texture = *first[0];
        EXPECT_EQ(texture.filePath(), MaterialTextures::embeddedKey(dir.file(c.file), 0));
        EXPECT_EQ(texture.textureId(), textureIdForPath(texture.filePath()));
        EXPECT_EQ(model.collectTextureInfos().size(), 1u);
        ASSERT_EQ(texture.width(), 2u);
        const auto texels = readImage(device(), texture.image(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 2, 2, 4);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_EQ((std::vector<uint8_t>{texels.begin() + i * 4, texels.begin() + i * 4 + 3}),
                      (std::vector<uint8_t>{rgb.begin() + i * 3, rgb.begin() + i * 3 + 3}))
                << "pixel " << i;
            EXPECT_EQ(texels[i * 4 + 3], 255);
        }
    }
}

// Some formats (Quake's MDL and MD2 skins, some FBX) embed raw texels, not an image file. They
// arrive in the importer's BGRA order and are taken as RGBA. References name an embedded
// texture by "*N" or by the name it carries, with or without a folder.
TEST_F(ModelTest, EmbeddedTexturesAreFoundByNumberOrNameAndRawTexelsAreTakenAsTheyAre) {
    aiScene scene;
    scene.mNumTextures = 2;
    scene.mTextures = new aiTexture*[2];
    for (unsigned int t = 0; t < 2; ++t) {
        aiTexture* texture = new aiTexture;
        texture->mWidth = 2;
        texture->mHeight = 1;
        texture->pcData = new aiTexel[2]{{10, 20, 30, 40}, {50, 60, 70, 80}};  // b, g, r, a
        texture->mFilename = t == 0 ? "first.tga" : "skins/second.tga";
        scene.mTextures[t] = texture;
    }
    MaterialTextures textures{device(), scene, dir.file("raw.mdl"), dir.path().string()};
    const auto byNumber = textures.load("*1", "texture_diffuse");
    EXPECT_EQ(byNumber->filePath(), MaterialTextures::embeddedKey(dir.file("raw.mdl"), 1));
    EXPECT_EQ(textures.load("C:\\art\\second.tga", "texture_diffuse").get(), byNumber.get());
    EXPECT_EQ(textures.load("first.tga", "texture_diffuse")->filePath(),
              MaterialTextures::embeddedKey(dir.file("raw.mdl"), 0));
    const auto texels = readImage(device(), byNumber->image(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, 2, 1, 4);
    EXPECT_EQ(texels, (std::vector<uint8_t>{30, 20, 10, 40, 70, 60, 50, 80}));

    for (const char* reference : {"*2", "*", "*1x", "*-1"}) {
        SCOPED_TRACE(reference);
        try {
            textures.load(reference, "texture_diffuse");
            ADD_FAILURE() << "an embedded texture the file does not hold was loaded";
        } catch (const TextureLoadError& error) {
            EXPECT_NE(error.detail().find("holds no embedded texture"), std::string::npos) << error.detail();
        }
    }
}

TEST_F(ModelTest, ImportFailuresCarryTheImportersOwnText) {
    writeTextFile(dir.file("garbage.obj"), "x");
    writeTextFile(dir.file("unknown.qqq"), "nothing the importer knows");
    for (const char* name : {"missing.obj", "garbage.obj", "unknown.qqq"}) {
        SCOPED_TRACE(name);
        expectImportError(dir.file(name));
    }
}

// Points and lines have no surface: they are dropped at import, and a file of nothing else is
// refused.
TEST_F(ModelTest, PointAndLinePrimitivesAreDroppedAndAFileOfNothingElseIsRefused) {
    writeTextFile(dir.file("mixed.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\nl 1 2\nf 1 2 3\n");
    GlkModel model{device(), dir.file("mixed.obj")};
    ASSERT_EQ(model.meshes().size(), 1u);
    const GlkMesh& mesh = *model.meshes()[0];
    EXPECT_EQ(mesh.vertices().size(), 3u);
    EXPECT_EQ(mesh.indices().size(), 3u) << "one triangle, no point or line indices";
    EXPECT_EQ(uploadedIndices(mesh), mesh.indices());

    writeTextFile(dir.file("points.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\nl 1 2\n");
    try {
        GlkModel refused{device(), dir.file("points.obj")};
        ADD_FAILURE() << "a file of points and lines was imported";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "the file holds no triangles to draw");
    }
}

// The importer's steps drop meshes without faces, so the non-indexed path is built directly.
TEST_F(ModelTest, AMeshWithoutIndicesHasNoIndexBuffer) {
    const std::vector<Vertex> vertices{{{1, 2, 3}, {0, 1, 0}, {0.5f, 0.5f}, {1, 0, 0}},
                                       {{4, 5, 6}, {0, 0, 1}, {1, 0}, {0, 1, 0}}};
    GlkMesh mesh{device(), vertices, {}, {}};
    EXPECT_EQ(mesh.indexBuffer(), VK_NULL_HANDLE);
    EXPECT_TRUE(mesh.indices().empty());
    const auto mapped = mappedVertices(mesh);
    ASSERT_EQ(mapped.size(), 2u);
    EXPECT_EQ(std::memcmp(mapped.data(), vertices.data(), 2 * sizeof(Vertex)), 0);
    EXPECT_EQ(mesh.textureWords().textureIndex, 0u);
    EXPECT_EQ(mesh.textureWords().textureFlags, 0u);
}

}  // namespace
}  // namespace glk::test
