#pragma once

#include <cstdint>
#include <vector>

#include "assets/Vertex.h"

struct aiMesh;

namespace glk {

// The vertices and indices of one imported triangle mesh, as the GPU draws them.
//
// Every vertex needs a normal the shaders can normalise. A mesh whose normals are all usable
// keeps the importer's normals and tangents untouched. One without normals (the file stores
// none: glTF and STL often do not), or with any normal that is zero or not finite, is drawn
// with flat faces instead: each triangle gets its own three vertices, and a corner whose stored
// normal is unusable takes the triangle's face normal. Such a mesh gets tangents computed from
// its faces wherever it has texture coordinates, so a normal map tilts it the same way it tilts
// a mesh whose file carries normals.
struct MeshGeometry {
    std::vector<Vertex> vertices;
    std::vector<uint32_t> indices;

    static MeshGeometry fromImported(const aiMesh& mesh);
};

}  // namespace glk
