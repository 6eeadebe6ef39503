#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "SceneProps.h"
#include "SceneWriter.h"

namespace glk::scenegen {

// Scenes that make the delivered courtyard grow in one dimension at a time, for measuring how
// the frame's cost follows the work. The courtyard is a tile: object i places prop i % 8 of
// tile i / 8, tiles side by side (their floors meet), the centre tile first and then the
// nearest ones, so every scene starts with the delivered scene itself under the camera's
// orbit and the rest lies round it as far as the eye reaches.
//
// - object scenes: N objects placing the delivered models, so the texture files stay the
//   delivered scene's;
// - texture scenes: the same layout with T distinct texture files over all meshes, each
//   object a model file of its own whose materials name them (mesh m takes texture m % T).
//   Every texture is a 512x512 diffuse map and there are no normal maps, so the texture
//   count is the only thing that changes between them.
class GridScenes {
public:
    static constexpr float TILE_SPACING = 10.0f;
    static constexpr int TEXTURE_SIZE = 512;
    // The counts the scaling measurements use.
    static const std::vector<std::size_t> OBJECT_COUNTS;
    static const std::vector<std::size_t> TEXTURE_COUNTS;
    static constexpr std::size_t TEXTURE_SCENE_OBJECTS = 128;

    // `root` is the working directory the renderer is started from: model paths in the scene
    // files are written relative to it when the output lies below it, else absolute.
    GridScenes(std::filesystem::path root, std::filesystem::path outDirectory);

    // Writes objects-N.xml and returns its path.
    std::filesystem::path writeObjectScene(std::size_t objects) const;
    // Writes textures-T.xml with its models and the textures it needs; returns its path.
    std::filesystem::path writeTextureScene(std::size_t objects, std::size_t textures);

    // Cells of the tile grid, nearest the centre first (ties by angle), the centre itself first.
    static std::vector<glm::ivec2> cellsNearestFirst(std::size_t count);
    // Where each object goes: prop index, translation and yaw.
    struct Placement {
        std::size_t prop;
        glm::vec3 translation;
        float yaw;
    };
    static std::vector<Placement> layout(const std::vector<Prop>& props, std::size_t objects);

private:
    std::string modelReference(const std::filesystem::path& model) const;
    void writeTexturePool(std::size_t textures);

    std::filesystem::path root_;
    std::filesystem::path out_;
    std::vector<Prop> props_;
    std::size_t texturesWritten_ = 0;
};

}  // namespace glk::scenegen
