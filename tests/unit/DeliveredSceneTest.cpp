// Checks the scene the program ships with against what the renderer relies on: settings, lights,
// models that import with the renderer's own import steps, texture files that the descriptor
// array can address by load order, and geometry that stays inside the camera's orbit.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <glm/glm.hpp>
#include <gtest/gtest.h>
#include <stb_image.h>
#include <tinyxml2.h>

#include "scene/TransformComponent.h"

namespace glk {
namespace {

// PreTransformVertices bakes the node transforms into the vertices, so toWorld has only the
// object's own transform left to apply. Triangulate cuts polygons into triangles, and SortByPType
// keeps points and lines in meshes of their own, which lets solidsOf read the indices in threes.
// ConvertToLeftHanded stands for three steps: mirrored axes, flipped UVs and flipped winding.
constexpr unsigned IMPORT_FLAGS = aiProcess_CalcTangentSpace | aiProcess_Triangulate | aiProcess_PreTransformVertices |
                                  aiProcess_SortByPType | aiProcess_ConvertToLeftHanded;
// Pins the combined bits, so adding or dropping an import step stops the build here until this
// number is changed as well.
static_assert(IMPORT_FLAGS == 0x180810D);

const std::string SCENE_PATH = "resources/scenes/scene0.xml";
// Up is -y, so this point lies 0.2 above the floor plane y = 0.
const glm::vec3 PARTICLE_EMITTER{1.3f, -0.2f, -1.8f};

// Scene paths are relative to the program's working directory, the repository root.
std::string fromRoot(const std::string& path) {
    return std::string{GLK_SOURCE_DIR} + "/" + path;
}

// One mesh as the renderer builds it: vertices in world space after the object's transform,
// textures as the full paths the renderer forms from the model's directory.
struct WorldMesh {
    // Path as written in the scene file, without the source root; EveryModelIsPlacedOnceAndImports
    // matches meshes to objects by this text.
    std::string model;
    std::vector<glm::vec3> positions;
    // Either one unit normal for each position or empty, when the imported mesh has none.
    std::vector<glm::vec3> normals;
    // Flat list of corners: triangle t uses entries 3t, 3t + 1 and 3t + 2.
    std::vector<unsigned> indices;
    bool hasTangents = false;
    bool hasUvs = false;
    // These paths are still relative to the repository root, so they go through fromRoot before a
    // file is opened.
    std::vector<std::string> diffuseMaps;
    std::vector<std::string> normalMaps;
    std::vector<std::string> specularMaps;
};

// A missing element gives the fallback in all three components, a missing attribute only in its
// own: a Scale with just x="2" and fallback 1 reads as (2, 1, 1).
glm::vec3 readVector(const tinyxml2::XMLElement* element, const char* x, const char* y, const char* z, float fallback) {
    if (element == nullptr) {
        return glm::vec3{fallback};
    }
    return {element->FloatAttribute(x, fallback), element->FloatAttribute(y, fallback), element->FloatAttribute(z, fallback)};
}

// Without a Transform element the component keeps its own defaults. With one, absent children read
// as no move, no turn and scale 1, which is why the scale has a different fallback.
TransformComponent readTransform(const tinyxml2::XMLElement* object) {
    TransformComponent transform;
    const tinyxml2::XMLElement* placement = object->FirstChildElement("Transform");
    if (placement != nullptr) {
        transform.translation = readVector(placement->FirstChildElement("Translation"), "x", "y", "z", 0.0f);
        transform.rotation = readVector(placement->FirstChildElement("Rotation"), "x", "y", "z", 0.0f);
        transform.scale = readVector(placement->FirstChildElement("Scale"), "x", "y", "z", 1.0f);
    }
    return transform;
}

std::vector<std::string> texturePaths(const aiMaterial& material, aiTextureType type, const std::string& directory) {
    std::vector<std::string> paths;
    for (unsigned i = 0; i < material.GetTextureCount(type); ++i) {
        aiString name;
        material.GetTexture(type, i, &name);
        paths.push_back(directory + "/" + name.C_Str());
    }
    return paths;
}

// Copies everything the tests need out of the Assimp data, because the importer that owns the mesh
// and the material is gone once importModel returns.
WorldMesh toWorld(const aiMesh& mesh, const aiMaterial& material, const std::string& model, const TransformComponent& transform) {
    const glm::mat4 place = transform.modelMatrix();
    const glm::mat3 turn = transform.normalMatrix();
    // Cuts at the last slash, so "a/b/c.obj" gives "a/b". The path needs a slash: without one the
    // whole file name would be taken as the directory.
    const std::string directory = model.substr(0, model.rfind('/'));
    WorldMesh world;
    world.model = model;
    for (unsigned i = 0; i < mesh.mNumVertices; ++i) {
        const aiVector3D& p = mesh.mVertices[i];
        // w = 1 makes the translation count; normals go through a 3x3 matrix instead, so moving an
        // object does not bend them.
        world.positions.push_back(glm::vec3{place * glm::vec4{p.x, p.y, p.z, 1.0f}});
        if (mesh.HasNormals()) {
            const aiVector3D& n = mesh.mNormals[i];
            // The matrix may carry the object's scale, so the length is brought back to 1.
            // NormalsPointOutOfTheSolids relies on this when it adds up the three corner normals
            // with equal weight.
            world.normals.push_back(glm::normalize(turn * glm::vec3{n.x, n.y, n.z}));
        }
    }
    for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
        // No offset is added to the indices, since each WorldMesh holds the vertices of a single
        // imported mesh.
        world.indices.insert(world.indices.end(), mesh.mFaces[f].mIndices, mesh.mFaces[f].mIndices + mesh.mFaces[f].mNumIndices);
    }
    world.hasTangents = mesh.HasTangentsAndBitangents();
    world.hasUvs = mesh.HasTextureCoords(0);
    world.diffuseMaps = texturePaths(material, aiTextureType_DIFFUSE, directory);
    world.normalMaps = texturePaths(material, aiTextureType_NORMALS, directory);
    world.specularMaps = texturePaths(material, aiTextureType_SPECULAR, directory);
    return world;
}

// Splits a mesh into its solids: triangles sharing an edge belong to the same solid.
std::vector<std::vector<std::size_t>> solidsOf(const WorldMesh& mesh) {
    const std::size_t count = mesh.indices.size() / 3;
    std::vector<std::size_t> parent(count);
    for (std::size_t i = 0; i < count; ++i) {
        parent[i] = i;
    }
    // Finds the group's representative and shortens the path on the way: with parents 0, 0, 1,
    // root(2) follows 2 to 1 to 0 and then stores 0 as the parent of 2. It is a std::function
    // because the lambda calls itself.
    std::function<std::size_t(std::size_t)> root = [&](std::size_t i) { return parent[i] == i ? i : parent[i] = root(parent[i]); };
    // Compares corners by position, not index, because a hard edge or a UV seam repeats a vertex
    // with other attributes. By index a box would fall apart into its six sides. Rounding to steps
    // of 0.0001 absorbs float noise: 1.23456 becomes 12346.
    auto key = [&](unsigned index) {
        const glm::ivec3 cell{glm::round(mesh.positions[index] * 1e4f)};
        return std::tuple{cell.x, cell.y, cell.z};
    };
    // Maps each edge to the first triangle seen with it.
    std::map<std::pair<std::tuple<int, int, int>, std::tuple<int, int, int>>, std::size_t> firstUse;
    for (std::size_t t = 0; t < count; ++t) {
        for (int corner = 0; corner < 3; ++corner) {
            auto a = key(mesh.indices[3 * t + corner]);
            auto b = key(mesh.indices[3 * t + (corner + 1) % 3]);
            // The ends are put in order because two neighbours with the same winding run along
            // their shared edge in opposite directions; unsorted, the edge would look like two
            // different ones.
            const auto [entry, added] = firstUse.try_emplace({std::min(a, b), std::max(a, b)}, t);
            if (!added) {
                // Joins the representatives, not the triangles themselves, so everything merged
                // earlier comes along.
                parent[root(t)] = root(entry->second);
            }
        }
    }
    std::map<std::size_t, std::vector<std::size_t>> groups;
    for (std::size_t t = 0; t < count; ++t) {
        // Grouping has to wait until all edges are read, since a later edge can still merge two
        // groups.
        groups[root(t)].push_back(t);
    }
    std::vector<std::vector<std::size_t>> solids;
    for (auto& [first, triangles] : groups) {
        solids.push_back(std::move(triangles));
    }
    return solids;
}

// Parity of the crossings of an upward ray with a solid's surface: odd means inside. Solids may
// lack faces only in the floor plane, which a ray from above the floor going up never reaches.
// The ray leans a little so that it does not run exactly through shared edges.
bool isInside(glm::vec3 point, const WorldMesh& mesh, const std::vector<std::size_t>& solid) {
    // Up is -y, hence the negative y component.
    const glm::vec3 up = glm::normalize(glm::vec3{0.0137f, -1.0f, 0.0291f});
    int crossings = 0;
    for (std::size_t t : solid) {
        const glm::vec3 a = mesh.positions[mesh.indices[3 * t]];
        const glm::vec3 e1 = mesh.positions[mesh.indices[3 * t + 1]] - a;
        const glm::vec3 e2 = mesh.positions[mesh.indices[3 * t + 2]] - a;
        const glm::vec3 h = glm::cross(up, e2);
        const float det = glm::dot(e1, h);
        // A determinant near zero means that the ray runs parallel to the triangle's plane or that
        // the triangle has no area. There is no single crossing point then, and the divisions
        // below would blow up.
        if (std::abs(det) < 1e-12f) {
            continue;
        }
        const glm::vec3 s = point - a;
        const float u = glm::dot(s, h) / det;
        const glm::vec3 q = glm::cross(s, e1);
        const float v = glm::dot(up, q) / det;
        // u and v place the hit within the triangle, and the last term is the distance along the
        // ray, so surfaces behind the point do not count. Dividing by the signed determinant makes
        // hits from the front and the back count alike, whatever the winding.
        if (u >= 0.0f && v >= 0.0f && u + v <= 1.0f && glm::dot(e2, q) / det > 0.0f) {
            ++crossings;
        }
    }
    return crossings % 2 == 1;
}

class DeliveredSceneTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the models are imported a single time and the tests only
    // read the result. The three objects are created before the early return, so a scene that
    // fails to load leaves empty lists, not null pointers, for the tests and the teardown.
    static void SetUpTestSuite() {
        document_ = new tinyxml2::XMLDocument;
        meshes_ = new std::vector<WorldMesh>;
        importErrors_ = new std::vector<std::string>;
        if (document_->LoadFile(fromRoot(SCENE_PATH).c_str()) != tinyxml2::XML_SUCCESS) {
            return;
        }
        forEachObject([](const tinyxml2::XMLElement* object) {
            const char* model = object->Attribute("model");
            // Objects without a model are passed over here and reported by
            // EveryModelIsPlacedOnceAndImports.
            if (model != nullptr) {
                importModel(model, readTransform(object));
            }
        });
    }

    static void TearDownTestSuite() {
        delete importErrors_;
        delete meshes_;
        delete document_;
    }

    // Null when the file did not load or has no Scene element at the top, so tests assert on it
    // before going further.
    static const tinyxml2::XMLElement* scene() { return document_->FirstChildElement("Scene"); }

    // Visits the direct children of Scene in file order, and does nothing when there is no scene.
    static void forEachObject(const std::function<void(const tinyxml2::XMLElement*)>& visit) {
        if (scene() == nullptr) {
            return;
        }
        for (auto* object = scene()->FirstChildElement("GameObject"); object != nullptr;
             object = object->NextSiblingElement("GameObject")) {
            visit(object);
        }
    }

    // Needs a scene: callers must have asserted that scene() is not null. The lights come in file
    // order, so the front one is light 0.
    static std::vector<const tinyxml2::XMLElement*> pointLights() {
        std::vector<const tinyxml2::XMLElement*> lights;
        for (auto* light = scene()->FirstChildElement("Light"); light != nullptr; light = light->NextSiblingElement("Light")) {
            // With a second argument, Attribute returns null unless the value matches exactly, so
            // lights of another type or without a type are left out.
            if (light->Attribute("type", "Point") != nullptr) {
                lights.push_back(light);
            }
        }
        return lights;
    }

    static const std::vector<WorldMesh>& meshes() { return *meshes_; }

    static tinyxml2::XMLDocument* document_;
    static std::vector<WorldMesh>* meshes_;
    // One "model: reason" entry for each import that failed.
    static std::vector<std::string>* importErrors_;

private:
    // Walks the node tree as the renderer does, so a mesh named by two nodes counts twice.
    static void importModel(const std::string& model, const TransformComponent& transform) {
        // Owns the imported scene and frees it on return; no pointer into it may be kept in
        // meshes_.
        Assimp::Importer importer;
        const aiScene* imported = importer.ReadFile(fromRoot(model), IMPORT_FLAGS);
        // Assimp can return a scene that is only partly filled, so a non-null result is not
        // enough. The failure is noted and not raised here, which lets the remaining models import
        // and leaves the report to one test.
        if (imported == nullptr || (imported->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0 || imported->mRootNode == nullptr) {
            importErrors_->push_back(model + ": " + importer.GetErrorString());
            return;
        }
        std::function<void(const aiNode*)> visit = [&](const aiNode* node) {
            for (unsigned i = 0; i < node->mNumMeshes; ++i) {
                const aiMesh& mesh = *imported->mMeshes[node->mMeshes[i]];
                meshes_->push_back(toWorld(mesh, *imported->mMaterials[mesh.mMaterialIndex], model, transform));
            }
            for (unsigned i = 0; i < node->mNumChildren; ++i) {
                visit(node->mChildren[i]);
            }
        };
        visit(imported->mRootNode);
    }
};

tinyxml2::XMLDocument* DeliveredSceneTest::document_ = nullptr;
std::vector<WorldMesh>* DeliveredSceneTest::meshes_ = nullptr;
std::vector<std::string>* DeliveredSceneTest::importErrors_ = nullptr;

TEST_F(DeliveredSceneTest, StartsWithAutomaticCameraSsaoAndNormalShading) {
    ASSERT_EQ(document_->ErrorID(), tinyxml2::XML_SUCCESS) << document_->ErrorStr();
    ASSERT_NE(scene(), nullptr);
    const tinyxml2::XMLElement* settings = scene()->FirstChildElement("Settings");
    ASSERT_NE(settings, nullptr);
    struct Setting {
        const char* element;
        const char* attribute;
        const char* value;
    };
    for (const Setting& expected : {Setting{"AutoCamera", "enabled", "true"}, Setting{"SSAO", "enabled", "true"},
                                    Setting{"DebugMode", "value", "0"}}) {
        const tinyxml2::XMLElement* element = settings->FirstChildElement(expected.element);
        ASSERT_NE(element, nullptr) << expected.element;
        // Compares the text, so "1" does not pass for "true". A missing attribute yields null,
        // which EXPECT_STREQ reports as a mismatch.
        EXPECT_STREQ(element->Attribute(expected.attribute), expected.value) << expected.element;
    }
    const tinyxml2::XMLElement* camera = scene()->FirstChildElement("Camera");
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(camera->FirstChildElement("Transform"), nullptr);
    EXPECT_NE(camera->FirstChildElement("Transform")->FirstChildElement("Translation"), nullptr);
}

TEST_F(DeliveredSceneTest, CirclingLightIsWarmAndBackedByAFillLight) {
    ASSERT_NE(scene(), nullptr);
    const std::vector<const tinyxml2::XMLElement*> lights = pointLights();
    ASSERT_GE(lights.size(), 2u);
    EXPECT_LE(lights.size(), 10u) << "lights past the tenth are dropped";
    // The front light is the one that circles, so its colour decides the look of the moving light.
    const tinyxml2::XMLElement* colour = lights.front()->FirstChildElement("Color");
    ASSERT_NE(colour, nullptr);
    EXPECT_GE(colour->FloatAttribute("intensity", 1.0f), 1.0f);
    EXPECT_LE(colour->FloatAttribute("intensity", 1.0f), 2.0f);
    // Both channels fall back to 1, so a Color without r and b compares 1 > 1 and fails.
    EXPECT_GT(colour->FloatAttribute("r", 1.0f), colour->FloatAttribute("b", 1.0f)) << "the circling light is warm";
}

TEST_F(DeliveredSceneTest, EveryModelIsPlacedOnceAndImports) {
    std::map<std::string, int> uses;
    int objects = 0;
    forEachObject([&](const tinyxml2::XMLElement* object) {
        ++objects;
        const char* model = object->Attribute("model");
        // ASSERT leaves only this lambda, so the walk goes on with the next object and further
        // objects without a model are reported too.
        ASSERT_NE(model, nullptr) << "a GameObject without a model";
        ++uses[model];
    });
    EXPECT_GT(objects, 0);
    for (const auto& [model, count] : uses) {
        EXPECT_EQ(count, 1) << model << " is placed more than once: its textures would load twice";
    }
    // The message is built only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(importErrors_->empty()) << importErrors_->front();
    // Catches a model that imports without an error but whose nodes refer to no mesh.
    for (const auto& [model, count] : uses) {
        EXPECT_TRUE(std::any_of(meshes().begin(), meshes().end(), [&](const WorldMesh& mesh) { return mesh.model == model; }))
            << model << " has no meshes";
    }
}

// The forward pass picks the diffuse map by the id of a mesh's first texture and expects a normal
// map right after it, while the descriptor array holds textures in collection order. Both agree
// only when every texture file is loaded exactly once and every mesh has one diffuse map.
TEST_F(DeliveredSceneTest, TexturesFitTheLoadOrderAddressing) {
    ASSERT_FALSE(meshes().empty());
    std::map<std::string, int> uses;
    int normalMapped = 0;
    for (const WorldMesh& mesh : meshes()) {
        EXPECT_EQ(mesh.diffuseMaps.size(), 1u) << mesh.model;
        EXPECT_LE(mesh.normalMaps.size(), 1u) << mesh.model;
        EXPECT_TRUE(mesh.specularMaps.empty()) << mesh.model << ": a specular map would shift the texture ids";
        normalMapped += mesh.normalMaps.empty() ? 0 : 1;
        // All three kinds go into one count, so a file used as the diffuse map of one mesh and the
        // normal map of another is found as well.
        for (const std::vector<std::string>* list : {&mesh.diffuseMaps, &mesh.normalMaps, &mesh.specularMaps}) {
            for (const std::string& path : *list) {
                ++uses[path];
            }
        }
    }
    // Without this lower bound the test would also pass for a scene with no normal maps at all.
    EXPECT_GE(normalMapped, 2);
    for (const auto& [path, count] : uses) {
        EXPECT_EQ(count, 1) << path << " is referenced " << count << " times";
    }
}

TEST_F(DeliveredSceneTest, TextureFilesDecodeAtModestSizes) {
    ASSERT_FALSE(meshes().empty());
    for (const WorldMesh& mesh : meshes()) {
        for (const std::vector<std::string>* list : {&mesh.diffuseMaps, &mesh.normalMaps}) {
            for (const std::string& path : *list) {
                int width = 0;
                int height = 0;
                int channels = 0;
                // Asks for four channels whatever the file holds; channels receives the file's own
                // number and is not used further.
                stbi_uc* pixels = stbi_load(fromRoot(path).c_str(), &width, &height, &channels, STBI_rgb_alpha);
                EXPECT_NE(pixels, nullptr) << path << " does not decode";
                // Freeing null does nothing, so a failed decode can go through here and the
                // remaining files are still checked.
                stbi_image_free(pixels);
                EXPECT_GT(width, 0) << path;
                EXPECT_LE(width, 1024) << path;
                EXPECT_LE(height, 1024) << path;
            }
        }
    }
}

TEST_F(DeliveredSceneTest, MeshesCarryWhatNormalMappingNeedsAndStayFewInNumber) {
    ASSERT_FALSE(meshes().empty());
    // Every mesh is drawn twice per frame (geometry and forward pass), each draw with a push.
    EXPECT_LE(meshes().size(), 40u);
    for (const WorldMesh& mesh : meshes()) {
        EXPECT_FALSE(mesh.normals.empty()) << mesh.model;
        EXPECT_TRUE(mesh.hasUvs) << mesh.model;
        // Assimp works out tangents only for meshes that have normals and UVs, so a lack of either
        // can show up here too.
        EXPECT_TRUE(mesh.hasTangents) << mesh.model;
        EXPECT_FALSE(mesh.indices.empty()) << mesh.model;
    }
}

// The camera orbits at x, z = +-6 and heights 1 to 2; the scene stays inside and below it.
TEST_F(DeliveredSceneTest, GeometryStaysInsideTheCameraOrbitAndOnTheFloor) {
    ASSERT_FALSE(meshes().empty());
    // Starting from the opposite extremes, the first point replaces both. If no vertex lies in the
    // floor plane they stay as they are and the floor checks at the end fail.
    glm::vec2 floorLow{std::numeric_limits<float>::max()};
    glm::vec2 floorHigh{std::numeric_limits<float>::lowest()};
    for (const WorldMesh& mesh : meshes()) {
        glm::vec3 low{std::numeric_limits<float>::max()};
        glm::vec3 high{std::numeric_limits<float>::lowest()};
        for (const glm::vec3& p : mesh.positions) {
            low = glm::min(low, p);
            high = glm::max(high, p);
            // Only vertices within 0.0001 of y = 0 count towards the floor's extent.
            if (std::abs(p.y) < 1e-4f) {
                // The second component of these vectors holds z, not y.
                floorLow = glm::min(floorLow, glm::vec2{p.x, p.z});
                floorHigh = glm::max(floorHigh, glm::vec2{p.x, p.z});
            }
        }
        EXPECT_GE(low.x, -5.5f) << mesh.model;
        EXPECT_LE(high.x, 5.5f) << mesh.model;
        EXPECT_GE(low.z, -5.5f) << mesh.model;
        EXPECT_LE(high.z, 5.5f) << mesh.model;
        // Up is -y, so the lowest y is the highest point: nothing may rise above 4, and below the
        // floor only 0.01 of slack is allowed.
        EXPECT_GE(low.y, -4.0f) << mesh.model << ": too tall";
        EXPECT_LE(high.y, 0.01f) << mesh.model << ": below the floor";
    }
    // With the limits above, the floor has to end between 4.5 and 5.5 from the middle on all four
    // sides.
    EXPECT_LE(floorLow.x, -4.5f);
    EXPECT_LE(floorLow.y, -4.5f);
    EXPECT_GE(floorHigh.x, 4.5f);
    EXPECT_GE(floorHigh.y, 4.5f);
}

// Just off every face, the side its normal points to must be outside its solid and the other side
// inside: this catches normals (or mirrored axes) that point into the geometry.
TEST_F(DeliveredSceneTest, NormalsPointOutOfTheSolids) {
    // Has to be thinner than any solid, or the step inwards would come out on the far side.
    constexpr float STEP = 1e-3f;
    ASSERT_FALSE(meshes().empty());
    for (const WorldMesh& mesh : meshes()) {
        // The corner indices are used on both arrays below, so a mesh without normals must stop
        // the test here.
        ASSERT_EQ(mesh.normals.size(), mesh.positions.size()) << mesh.model;
        int inward = 0;
        int floorFacingDown = 0;
        for (const std::vector<std::size_t>& solid : solidsOf(mesh)) {
            for (std::size_t t : solid) {
                const unsigned* corners = &mesh.indices[3 * t];
                const glm::vec3 centre = (mesh.positions[corners[0]] + mesh.positions[corners[1]] + mesh.positions[corners[2]]) / 3.0f;
                const glm::vec3 normal = glm::normalize(mesh.normals[corners[0]] + mesh.normals[corners[1]] + mesh.normals[corners[2]]);
                // On the top of a box, the point 0.001 above it crosses nothing and is outside,
                // while the one 0.001 below crosses the top once and is inside. A flat floor
                // facing up passes the same way, as a single crossing makes the point below it
                // count as inside.
                if (isInside(centre + STEP * normal, mesh, solid) || !isInside(centre - STEP * normal, mesh, solid)) {
                    ++inward;
                }
                const bool inFloorPlane = std::all_of(corners, corners + 3, [&](unsigned i) { return std::abs(mesh.positions[i].y) < 1e-4f; });
                // A limit of -0.99 allows a tilt of about 8 degrees from straight up.
                floorFacingDown += (inFloorPlane && normal.y > -0.99f) ? 1 : 0;
            }
        }
        EXPECT_EQ(inward, 0) << mesh.model << " has faces whose normals point into the solid";
        EXPECT_EQ(floorFacingDown, 0) << mesh.model << ": faces in the floor plane must look up (-y)";
    }
}

TEST_F(DeliveredSceneTest, FireBowlRimIsAtTheParticleEmitter) {
    ASSERT_FALSE(meshes().empty());
    // Up is -y, so the highest point is the smallest y and the search starts from the largest
    // float. If no vertex is near the emitter, that start value remains and the check fails.
    float highest = std::numeric_limits<float>::max();
    for (const WorldMesh& mesh : meshes()) {
        for (const glm::vec3& p : mesh.positions) {
            // Measures only across the floor, so this selects an upright cylinder of radius 0.6
            // round the emitter, at any height.
            if (glm::length(glm::vec2{p.x - PARTICLE_EMITTER.x, p.z - PARTICLE_EMITTER.z}) < 0.6f) {
                highest = std::min(highest, p.y);
            }
        }
    }
    EXPECT_NEAR(highest, PARTICLE_EMITTER.y, 0.01f) << "nothing round the emitter reaches its height";
}

// Light 0 circles at radius 5, height 1.5 (y = -1.5); nothing should stand in its way.
TEST_F(DeliveredSceneTest, CirclingLightHasRoomToPass) {
    ASSERT_FALSE(meshes().empty());
    for (const WorldMesh& mesh : meshes()) {
        float closest = std::numeric_limits<float>::max();
        for (const glm::vec3& p : mesh.positions) {
            const float radius = glm::length(glm::vec2{p.x, p.z});
            // Distance from the vertex to the nearest point of the light's circle, worked out in
            // the plane of radius and height. A vertex at (3, -1.5, 4) has radius 5 and distance
            // 0, right in the path; one at (0, 0, 5) on the floor is 1.5 away.
            closest = std::min(closest, glm::length(glm::vec2{radius - 5.0f, p.y + 1.5f}));
        }
        EXPECT_GT(closest, 0.3f) << mesh.model;
    }
}

}  // namespace
}  // namespace glk
