// The scenes the scaling measurements run: each must grow in its own dimension only, place the
// delivered courtyard first, and load as the renderer loads it (scene reader, model import,
// texture ids by path).
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>
#include <stb_image.h>
#include <assimp/Importer.hpp>
#include <glm/glm.hpp>

#include "FixtureFiles.h"
#include "GridScenes.h"
#include "SceneProps.h"
#include "assets/SceneDescription.h"

namespace glk {
namespace {

using scenegen::GridScenes;
using test::TempDir;
namespace fs = std::filesystem;

// PreTransformVertices bakes the node transforms into the meshes, so importModel can walk the mesh
// array without following nodes. SortByPType can split a mesh that mixes primitive types, which
// changes the mesh numbering the texture tests count by.
constexpr unsigned IMPORT_FLAGS = aiProcess_CalcTangentSpace | aiProcess_Triangulate | aiProcess_PreTransformVertices |
                                  aiProcess_SortByPType | aiProcess_ConvertToLeftHanded;

// Model paths in a scene are read from the renderer's working directory, the repository root.
fs::path fromRoot(const std::string& path) {
    const fs::path given{path};
    return given.is_absolute() ? given : fs::path{GLK_SOURCE_DIR} / given;
}

// What the renderer makes of one model's textures: each texture path exactly as it forms it
// (the model's folder as written, a slash, the material's file name), by mesh.
struct ImportedModel {
    // Tells a failed import apart from a model that has no textures, since the lists are empty
    // after a failure too.
    bool imported = false;
    std::vector<std::vector<std::string>> diffuseMaps;
    std::vector<std::vector<std::string>> normalMaps;
};

// The importer owns the scene and frees it on return, so the result holds copied strings and no
// pointers into it.
ImportedModel importModel(const std::string& model) {
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(fromRoot(model).string(), IMPORT_FLAGS);
    ImportedModel result;
    if (scene == nullptr || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0) {
        return result;
    }
    result.imported = true;
    // Cut from the path as the scene wrote it, not from the resolved one, because the texture
    // paths are compared as strings.
    const std::string directory = model.substr(0, model.rfind('/'));
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMaterial& material = *scene->mMaterials[scene->mMeshes[m]->mMaterialIndex];
        for (auto [type, list] : {std::pair{aiTextureType_DIFFUSE, &result.diffuseMaps},
                                  std::pair{aiTextureType_NORMALS, &result.normalMaps}}) {
            // Every mesh gets an entry, even without textures of this type, so that index m means
            // the same mesh in both lists.
            list->emplace_back();
            for (unsigned t = 0; t < material.GetTextureCount(type); ++t) {
                aiString name;
                material.GetTexture(type, t, &name);
                list->back().push_back(directory + "/" + name.C_Str());
            }
        }
    }
    return result;
}

TEST(GridScenesTest, CellsGoOutwardsFromTheCentreWithoutRepeats) {
    // 1 and 9 fill a whole square around the centre; 26 and 125 stop partway through the outer
    // cells, where a wrong order or a repeat would show.
    for (const std::size_t count : {1u, 9u, 26u, 125u}) {
        const std::vector<glm::ivec2> cells = GridScenes::cellsNearestFirst(count);
        ASSERT_EQ(cells.size(), count);
        EXPECT_EQ(cells.front(), glm::ivec2(0, 0));
        std::set<std::pair<int, int>> distinct;
        for (std::size_t i = 0; i < count; ++i) {
            distinct.insert({cells[i].x, cells[i].y});
            if (i > 0) {
                // Squared distances may be equal but never shrink. The first nine run 0, then four
                // times 1, then four times 2; the next possible value is 4.
                EXPECT_GE(glm::dot(glm::vec2(cells[i]), glm::vec2(cells[i])),
                          glm::dot(glm::vec2(cells[i - 1]), glm::vec2(cells[i - 1])))
                    << "cell " << i << " of " << count;
            }
        }
        EXPECT_EQ(distinct.size(), count);
    }
    // Nine cells are the centre and its eight neighbours.
    for (const glm::ivec2 cell : GridScenes::cellsNearestFirst(9)) {
        // The larger coordinate is at most 1, which leaves just nine possible cells. As the loop
        // above found nine distinct ones, the 3 by 3 block is full.
        EXPECT_LE(std::max(std::abs(cell.x), std::abs(cell.y)), 1);
    }
}

TEST(GridScenesTest, LayoutStartsWithTheDeliveredCourtyardAndRepeatsItTileByTile) {
    const std::vector<scenegen::Prop> props = scenegen::buildProps();
    // The count need not be a multiple of the number of props, so the last tile may be only partly
    // filled.
    const std::vector<GridScenes::Placement> placements = GridScenes::layout(props, 1000);
    ASSERT_EQ(placements.size(), 1000u);
    std::set<std::tuple<int, int, int>> tiles;
    for (std::size_t i = 0; i < placements.size(); ++i) {
        const scenegen::Prop& prop = props[i % props.size()];
        ASSERT_EQ(placements[i].prop, i % props.size());
        EXPECT_EQ(placements[i].yaw, prop.yaw);
        // Taking away the prop's own position leaves the shift of its tile, which must be a whole
        // number of TILE_SPACING steps in x and z and nothing in height.
        const glm::vec3 offset = placements[i].translation - prop.translation;
        EXPECT_EQ(offset.y, 0.0f);
        const glm::vec2 cell = glm::vec2{offset.x, offset.z} / GridScenes::TILE_SPACING;
        EXPECT_LT(glm::distance(cell, glm::round(cell)), 1e-4f) << "object " << i << " is off the tile grid";
        if (i < props.size()) {
            EXPECT_EQ(offset, glm::vec3{0.0f}) << "the first tile is the delivered scene";
        }
        // Rounding first keeps float noise from making one tile look like two. The prop index is
        // part of the key because all props of a tile share its cell.
        tiles.insert({static_cast<int>(std::lround(cell.x)), static_cast<int>(std::lround(cell.y)),
                      static_cast<int>(i % props.size())});
    }
    EXPECT_EQ(tiles.size(), 1000u) << "two objects share a tile and a prop";
}

// Shares one output folder and one scene writer among the tests of this suite, set up once before
// the first and released after the last. Tests must not rely on files another test wrote, as each
// may run alone.
class GridSceneFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        out_ = new TempDir;
        scenes_ = new GridScenes{GLK_SOURCE_DIR, out_->path() / "scenes"};
    }
    static void TearDownTestSuite() {
        // The writer works inside the folder out_ stands for, so it goes first, in reverse order
        // of creation.
        delete scenes_;
        delete out_;
    }
    static TempDir* out_;
    static GridScenes* scenes_;
};

// Plain pointers stay null until SetUpTestSuite runs, so no folder is made during static
// initialisation.
TempDir* GridSceneFilesTest::out_ = nullptr;
GridScenes* GridSceneFilesTest::scenes_ = nullptr;

TEST_F(GridSceneFilesTest, ObjectScenesPlaceTheDeliveredModelsAndKeepTheirTextures) {
    const SceneDescription delivered = SceneDescription::readFile(fromRoot("resources/scenes/scene0.xml").string());
    // The objects are used as a divisor and as the reference below, so a scene that could not be
    // read ends the test here.
    ASSERT_EQ(delivered.problem, SceneDescription::Problem::NONE);
    for (const std::size_t count : GridScenes::OBJECT_COUNTS) {
        const fs::path path = scenes_->writeObjectScene(count);
        EXPECT_EQ(path.filename(), "objects-" + std::to_string(count) + ".xml");
        const SceneDescription scene = SceneDescription::readFile(path.string());
        ASSERT_EQ(scene.problem, SceneDescription::Problem::NONE) << path;
        ASSERT_EQ(scene.objects.size(), count) << path;
        EXPECT_EQ(scene.lights.size(), delivered.lights.size());
        EXPECT_EQ(scene.settings.ssaoEnabled, delivered.settings.ssaoEnabled);
        for (std::size_t i = 0; i < count; ++i) {
            // Object i repeats delivered object i modulo their number: with 3 delivered objects,
            // object 4 would be compared with object 1. An unchanged model path also leaves the
            // model's folder, and so its texture paths, as delivered.
            const SceneDescription::Object& expected = delivered.objects[i % delivered.objects.size()];
            EXPECT_EQ(scene.objects[i].modelPath, expected.modelPath) << "object " << i;
            // Only the first tile keeps the delivered positions; later tiles are shifted.
            if (i < delivered.objects.size()) {
                EXPECT_EQ(scene.objects[i].translation, expected.translation) << "object " << i;
            }
        }
    }
}

// Mesh m names texture m % T, so T distinct files reach the descriptor array whatever the
// geometry; without normal maps the shading stays the same from one scene to the next.
TEST_F(GridSceneFilesTest, TextureScenesHaveTheirNumberOfDistinctTexturesAndNothingElseChanges) {
    std::vector<std::size_t> meshCounts;
    for (const std::size_t textures : GridScenes::TEXTURE_COUNTS) {
        const fs::path path = scenes_->writeTextureScene(GridScenes::TEXTURE_SCENE_OBJECTS, textures);
        EXPECT_EQ(path.filename(), "textures-" + std::to_string(textures) + ".xml");
        const SceneDescription scene = SceneDescription::readFile(path.string());
        ASSERT_EQ(scene.problem, SceneDescription::Problem::NONE) << path;
        ASSERT_EQ(scene.objects.size(), GridScenes::TEXTURE_SCENE_OBJECTS) << path;
        std::set<std::string> distinct;
        std::size_t meshes = 0;
        for (const SceneDescription::Object& object : scene.objects) {
            const ImportedModel model = importModel(object.modelPath);
            ASSERT_TRUE(model.imported) << object.modelPath;
            // m restarts for each object while meshes runs on over the whole scene, so a model
            // placed twice counts twice.
            for (std::size_t m = 0; m < model.diffuseMaps.size(); ++m, ++meshes) {
                // Exactly one diffuse map per mesh also makes front() below valid. It means a
                // scene needs at least as many meshes as the distinct textures it promises.
                ASSERT_EQ(model.diffuseMaps[m].size(), 1u) << object.modelPath;
                EXPECT_TRUE(model.normalMaps[m].empty()) << object.modelPath;
                distinct.insert(model.diffuseMaps[m].front());
            }
        }
        EXPECT_EQ(distinct.size(), textures) << path;
        meshCounts.push_back(meshes);
        for (const std::string& texture : distinct) {
            int width = 0;
            int height = 0;
            int channels = 0;
            // stbi_info reads the size from the image header without decoding the pixels, and
            // returns 1 on success. A missing file stops the test instead of comparing zeros.
            ASSERT_EQ(stbi_info(fromRoot(texture).c_str(), &width, &height, &channels), 1) << texture;
            EXPECT_EQ(width, GridScenes::TEXTURE_SIZE) << texture;
            EXPECT_EQ(height, GridScenes::TEXTURE_SIZE) << texture;
        }
    }
    // The same mesh total for every texture count shows that the geometry load did not grow along
    // with the textures.
    EXPECT_TRUE(std::all_of(meshCounts.begin(), meshCounts.end(), [&](std::size_t n) { return n == meshCounts[0]; }));
}

// The scenes are made in the build folder but read from the repository root, so their model
// paths are relative to it there, and absolute when the scenes lie elsewhere.
TEST(GridScenesPathTest, ModelPathsAreRelativeToTheRootWhenTheScenesLieBelowIt) {
    const TempDir root;
    const TempDir elsewhere;
    struct Case {
        fs::path out;
        std::string expectedStart;
    };
    // In the first case the output lies below the given root, so the model path drops that root
    // and starts with build/scenes/models/. In the second the output is in an unrelated folder and
    // the full path is expected.
    for (const Case& testCase : {Case{root.path() / "build" / "scenes", "build/scenes/models/"},
                                 Case{elsewhere.path(), (elsewhere.path() / "models").string() + "/"}}) {
        GridScenes scenes{root.path(), testCase.out};
        const SceneDescription scene = SceneDescription::readFile(scenes.writeTextureScene(8, 1).string());
        // Without this, a scene that failed to load would have no objects and the loop would pass
        // without checking anything.
        ASSERT_EQ(scene.objects.size(), 8u);
        for (const SceneDescription::Object& object : scene.objects) {
            EXPECT_TRUE(object.modelPath.starts_with(testCase.expectedStart)) << object.modelPath;
        }
    }
}

}  // namespace
}  // namespace glk
