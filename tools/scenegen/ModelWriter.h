#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "MeshBuilder.h"

namespace glk::scenegen {

// One material of a model and the triangles that use it; it becomes one mesh after import.
struct ModelPart {
    std::string material;
    MeshBuilder mesh;
    std::string diffuseMap;  // file name relative to the model's directory
    std::string normalMap;   // empty when the material has none
};

// Writes NAME.obj and NAME.mtl into `directory`. The renderer imports with a conversion to
// left-handed axes (z mirrored, winding reversed, v flipped), so the file stores z, the winding
// and v mirrored back: after import every vertex is exactly as built.
void writeModel(const std::filesystem::path& directory, const std::string& name, const std::vector<ModelPart>& parts);

}  // namespace glk::scenegen
