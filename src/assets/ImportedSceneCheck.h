#pragma once

#include <cstddef>
#include <cstdint>

struct aiScene;

namespace glk {

// Checks on a scene as the import library's reader left it, before any post-processing step
// runs: each throws std::runtime_error with a one-line reason.
class ImportedSceneCheck {
public:
    // A face may have this many vertices: triangulating one takes the library time in proportion
    // to the square of its vertex count, 0.2-0.3 s for a face this size here (1.3 s for 8000,
    // over 400 s for 100,000).
    static constexpr size_t MAX_FACE_VERTICES = 4096;
    // The sum over faces of more than four vertices of their vertex counts squared: the whole
    // file's triangulation work, about 2.5 s here at this bound (16 faces of the largest size).
    static constexpr uint64_t MAX_TRIANGULATION_WORK = uint64_t{1} << 28;
    // Vertices once every mesh is counted as often as the nodes place it: the steps copy a mesh
    // for each placement, and the renderer keeps about 150 bytes per vertex (library, own copy,
    // GPU buffer), so about 2.5 GB at this bound.
    static constexpr uint64_t MAX_PLACED_VERTICES = uint64_t{1} << 24;

    // What the steps and the renderer follow without checking: every pointer they read is set,
    // every face's indices name vertices of its mesh, every node's meshes and every mesh's
    // material exist, every bone weighs a vertex of its mesh. Readers can leave any of these
    // broken, and the steps then read and write out of bounds.
    static void checkStructure(const aiScene& scene);
    // The next two expect a scene that passed checkStructure.
    // Too large a face or too many large ones, and the steps would triangulate for minutes; no
    // face with three corners, and there is nothing to draw.
    static void checkFaces(const aiScene& scene);
    // Too many vertices once each mesh is counted as often as the nodes place it.
    static void checkPlacedVertices(const aiScene& scene);
};

}  // namespace glk
