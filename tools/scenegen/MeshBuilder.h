#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include <glm/glm.hpp>

namespace glk::scenegen {

// Positions are in the renderer's world axes: y points down, so heights are negative y.
struct MeshVertex {
    glm::vec3 position;
    glm::vec3 normal;
    glm::vec2 uv;  // v grows down the image
};

// Faces of a box, named by the direction they face.
enum BoxFace : unsigned {
    FACE_NEG_X = 1u << 0,
    FACE_POS_X = 1u << 1,
    FACE_TOP = 1u << 2,     // facing -y
    FACE_BOTTOM = 1u << 3,  // facing +y; left out for boxes standing on the floor
    FACE_NEG_Z = 1u << 4,
    FACE_POS_Z = 1u << 5,
    FACES_ALL = 63u,
    FACES_ON_FLOOR = FACES_ALL & ~FACE_BOTTOM,
};

struct Box {
    glm::vec3 centre;
    glm::vec3 halfSize;
    float yaw = 0.0f;  // about the y axis, as object rotations are
};

enum class BoxUv {
    World,    // texture laid over the world at a fixed scale, continuous between boxes
    PerFace,  // the whole texture stretched once over each face
};

// A triangle soup built from primitives. Every triangle is wound so that its geometric normal,
// cross(b - a, c - a), points the way its vertex normals do, and every texture mapping is laid so
// that cross(dP/du, dP/dv) points along the normal: a shader can rebuild the bitangent as
// cross(normal, tangent).
class MeshBuilder {
public:
    void addTriangle(MeshVertex a, MeshVertex b, MeshVertex c);
    // Corners in order around the outline.
    void addQuad(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c, const MeshVertex& d);
    // A flat face with the texture projected onto its plane at `uvScale` world units per repeat.
    void addPlanarQuad(const std::array<glm::vec3, 4>& corners, glm::vec3 normal, float uvScale);
    void addBox(const Box& box, unsigned faces, BoxUv mapping, float uvScale = 1.0f);
    // Surface of revolution about the vertical axis through `base`. The profile holds (radius,
    // height) pairs, walked so that the solid lies on its left (outer wall upwards, inner wall
    // downwards). Neighbouring segments that meet at less than `smoothDegrees` share normals.
    // u goes round `uRepeat` times, v follows the profile at `vScale` world units per repeat.
    void addLathe(const std::vector<glm::vec2>& profile, glm::vec3 base, int segments, float uRepeat, float vScale,
                  float smoothDegrees);

    void append(const MeshBuilder& other);

    const std::vector<MeshVertex>& vertices() const { return vertices_; }
    std::size_t triangleCount() const { return vertices_.size() / 3; }
    // Triangles whose texture mapping is mirrored against their normal; the generator refuses
    // to write a model with any.
    int mirroredTriangles() const { return mirroredTriangles_; }

private:
    std::vector<MeshVertex> vertices_;
    int mirroredTriangles_ = 0;
};

// Tangent (u direction) and bitangent (v direction) of a planar projection for a face normal:
// on walls v runs down, on floors and ceilings v runs along +z.
struct UvFrame {
    glm::vec3 tangent;
    glm::vec3 bitangent;
};
UvFrame planarFrame(glm::vec3 normal);

}  // namespace glk::scenegen
