/*
 * Writes scene files that repeat a set of props over a growing grid of tiles, either with shared
 * models or with a chosen number of textures. Both kinds take their placements from layout(),
 * which fills the cells from cellsNearestFirst() one whole set of props at a time, and hand them
 * to writeScene() with the same lights. Texture scenes first extend a pool of PNG files that one
 * GridScenes object shares between its calls, then write a model for each object that names files
 * from the pool.
 */
#include "GridScenes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <utility>

#include "ModelWriter.h"
#include "TexturePainter.h"

namespace glk::scenegen {

namespace fs = std::filesystem;

const std::vector<std::size_t> GridScenes::OBJECT_COUNTS{10, 100, 1000};
const std::vector<std::size_t> GridScenes::TEXTURE_COUNTS{1, 16, 128};

namespace {

// The delivered materials' painters; later textures repeat them under another tint.
constexpr PaintedMaterial (*PAINTERS[])(int) = {paintFloorTiles, paintBricks, paintCrateSide,
                                                paintSandstone,  paintSlate,  paintMarble,
                                                paintGranite,    paintIron,   paintEmbers};
// Texture k uses painter k % PAINTER_COUNT in round k / PAINTER_COUNT: with nine painters, texture
// 20 is painter 2 in round 2.
constexpr std::size_t PAINTER_COUNT = std::size(PAINTERS);

// The name is relative to the models folder and serves both for writing the PNG and for naming it
// in a material, so the two cannot drift apart. Index 7 gives textures/grid_007.png; indices above
// 999 just get longer, and the buffer has room for any 64-bit index.
std::string textureName(std::size_t index) {
    char name[48];
    std::snprintf(name, sizeof(name), "textures/grid_%03zu.png", index);
    return name;
}

// A colour of its own for every round through the painters, spread round the hue circle by the
// golden ratio so that neighbouring rounds differ most.
glm::vec3 tint(std::size_t round) {
    // White leaves the first round exactly as painted.
    if (round == 0) {
        return glm::vec3{1.0f};
    }
    constexpr float TAU = 6.2831853f;
    // Only the fraction is kept: round 1 has hue 0.618, round 2 has 1.236 - 1 = 0.236.
    const float hue = std::fmod(0.618034f * static_cast<float>(round), 1.0f);
    // Three cosines a third of a turn apart, one for each channel. Scaled below, they keep each
    // factor between 0.4 and 1.0, so a tint can darken a channel but never push it past its
    // painted value.
    const glm::vec3 wave{std::cos(TAU * hue), std::cos(TAU * (hue - 1.0f / 3.0f)), std::cos(TAU * (hue - 2.0f / 3.0f))};
    return glm::vec3{0.7f} + 0.3f * wave;
}

}  // namespace

// Both paths are made absolute and normalised because modelReference() compares them by their text
// alone. Relative arguments are resolved against the working directory at construction.
GridScenes::GridScenes(fs::path root, fs::path outDirectory)
    : root_(fs::absolute(std::move(root)).lexically_normal()),
      out_(fs::absolute(std::move(outDirectory)).lexically_normal()),
      props_(buildProps()) {}

// Sorts a square of cells round the centre and cuts the list to the length asked for. For 10 cells
// the reach is 4, giving 81 candidates; for 0 the single candidate is cut away too.
std::vector<glm::ivec2> GridScenes::cellsNearestFirst(std::size_t count) {
    // Every cell within this reach of the centre lies in the square searched, and there are at
    // least `count` of them.
    const int reach = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    std::vector<glm::ivec2> cells;
    for (int x = -reach; x <= reach; ++x) {
        for (int z = -reach; z <= reach; ++z) {
            cells.push_back({x, z});
        }
    }
    // The squared distance is a whole number, so cells equally far out tie exactly and the angle
    // decides. The angle runs from -pi to pi, which puts the first ring in the order (0,-1),
    // (1,0), (0,1), (-1,0); the second component is the z cell.
    const auto key = [](glm::ivec2 cell) {
        return std::pair{cell.x * cell.x + cell.y * cell.y, std::atan2(static_cast<double>(cell.y), cell.x)};
    };
    std::stable_sort(cells.begin(), cells.end(), [&](glm::ivec2 a, glm::ivec2 b) { return key(a) < key(b); });
    cells.resize(count);
    return cells;
}

// The number of tiles is rounded up, so the last may be only partly filled. With 8 props, 10
// objects need 2 cells: objects 0 to 7 fill the centre, and 8 and 9 are props 0 and 1 moved to
// cell (0,-1), ten units along negative z. Zero objects give an empty list.
std::vector<GridScenes::Placement> GridScenes::layout(const std::vector<Prop>& props, std::size_t objects) {
    // The divisions and remainders below would divide by zero.
    if (props.empty()) {
        throw std::invalid_argument("a grid needs at least one prop");
    }
    const std::vector<glm::ivec2> cells = cellsNearestFirst((objects + props.size() - 1) / props.size());
    std::vector<Placement> placements;
    for (std::size_t i = 0; i < objects; ++i) {
        const Prop& prop = props[i % props.size()];
        const glm::ivec2 cell = cells[i / props.size()];
        const glm::vec3 offset{TILE_SPACING * static_cast<float>(cell.x), 0.0f,
                               TILE_SPACING * static_cast<float>(cell.y)};
        placements.push_back({i % props.size(), prop.translation + offset, prop.yaw});
    }
    return placements;
}

// Works on the text of the paths without touching the disk. An empty result means there is no
// relative form, as between two drives, and a leading ".." means the model lies outside the root;
// both get the absolute path. Forward slashes are written on every platform.
std::string GridScenes::modelReference(const fs::path& model) const {
    const fs::path relative = model.lexically_relative(root_);
    if (!relative.empty() && *relative.begin() != "..") {
        return relative.generic_string();
    }
    return model.generic_string();
}

// Writes only the scene file: the models are referred to under the root's resources/models folder
// and must already be there.
fs::path GridScenes::writeObjectScene(std::size_t objects) const {
    fs::create_directories(out_);
    std::vector<SceneObject> sceneObjects;
    for (const Placement& placement : layout(props_, objects)) {
        const fs::path model = root_ / "resources" / "models" / (props_[placement.prop].name + ".obj");
        sceneObjects.push_back({modelReference(model), placement.translation, placement.yaw});
    }
    const fs::path scene = out_ / ("objects-" + std::to_string(objects) + ".xml");
    writeScene(scene, courtyardLights(), sceneObjects);
    return scene;
}

// After a call for 16 textures, a call for 128 paints only 16 to 127, and a later call for fewer
// writes nothing.
void GridScenes::writeTexturePool(std::size_t textures) {
    const fs::path models = out_ / "models";
    fs::create_directories(models / "textures");
    // Holds each painter's untinted result for the length of this call, so a painter runs at most
    // once however many rounds need it.
    std::vector<std::optional<Image>> painted(PAINTER_COUNT);
    // The scenes share the pool: each writes only what the ones before it did not.
    for (std::size_t k = texturesWritten_; k < textures; ++k) {
        std::optional<Image>& base = painted[k % PAINTER_COUNT];
        if (!base) {
            base = PAINTERS[k % PAINTER_COUNT](TEXTURE_SIZE).diffuse;
        }
        // Tinting works on a copy, since the base is needed untinted in later rounds.
        Image image = *base;
        const glm::vec3 colour = tint(k / PAINTER_COUNT);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                image.at(x, y) *= colour;
            }
        }
        image.writePng((models / textureName(k)).string());
    }
    // Raised only after the loop, so a write that throws leaves the count as it was and the next
    // call paints those textures again.
    texturesWritten_ = std::max(texturesWritten_, textures);
}

fs::path GridScenes::writeTextureScene(std::size_t objects, std::size_t textures) {
    // The texture of each mesh is chosen by a remainder, which has no meaning for zero.
    if (textures == 0) {
        throw std::invalid_argument("a texture scene needs at least one texture");
    }
    writeTexturePool(textures);
    const fs::path models = out_ / "models";
    // The count in the prefix keeps the models of scenes with different texture counts apart in
    // their shared folder. Another call with the same count reuses the names.
    const std::string prefix = "textures" + std::to_string(textures) + "_";
    std::vector<SceneObject> sceneObjects;
    std::size_t mesh = 0;
    std::size_t index = 0;
    for (const Placement& placement : layout(props_, objects)) {
        const Prop& prop = props_[placement.prop];
        std::vector<ModelPart> parts;
        for (const PropPart& part : prop.parts) {
            // The mesh counter runs on across objects instead of restarting: with 16 textures,
            // mesh 17 takes texture 1. A scene with fewer meshes than textures leaves the last
            // ones unused.
            parts.push_back({part.material, part.mesh, textureName(mesh++ % textures), ""});
        }
        const std::string name = prefix + std::to_string(index++) + "_" + prop.name;
        writeModel(models, name, parts);
        sceneObjects.push_back({modelReference(models / (name + ".obj")), placement.translation, placement.yaw});
    }
    const fs::path scene = out_ / ("textures-" + std::to_string(textures) + ".xml");
    writeScene(scene, courtyardLights(), sceneObjects);
    return scene;
}

}  // namespace glk::scenegen
