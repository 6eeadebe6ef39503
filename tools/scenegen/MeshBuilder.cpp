/*
 * Turns boxes, flat quads and lathe profiles into one flat list of triangles. Each shape passes
 * through addQuad into addTriangle, which drops triangles without area, picks the winding from the
 * vertex normals and counts mirrored mappings. Callers may therefore list corners in either
 * direction round the outline, but their normals must point out of the surface.
 */
#include "MeshBuilder.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace glk::scenegen {

namespace {

constexpr float TAU = 6.28318531f;

// Solves the edges for the directions in which u and v grow, then checks whether their cross
// product opposes the normal.
bool isMirrored(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c, glm::vec3 normal) {
    const glm::vec3 e1 = b.position - a.position;
    const glm::vec3 e2 = c.position - a.position;
    const glm::vec2 d1 = b.uv - a.uv;
    const glm::vec2 d2 = c.uv - a.uv;
    const float det = d1.x * d2.y - d2.x * d1.y;
    // Without area in texture space there is no direction to solve for, and the divisions below
    // would blow up.
    if (std::abs(det) < 1e-12f) {
        return false;
    }
    const glm::vec3 tangent = (e1 * d2.y - e2 * d1.y) / det;
    const glm::vec3 bitangent = (e2 * d1.x - e1 * d2.x) / det;
    return glm::dot(glm::cross(tangent, bitangent), normal) < 0.0f;
}

struct BoxSide {
    BoxFace face;
    glm::vec3 normal;
    std::array<glm::vec3, 4> corners;  // in units of the half size
};

// The direction round the outline differs between rows, which is harmless because addTriangle
// settles the winding from the normal.
const std::array<BoxSide, 6> BOX_SIDES{{
    {FACE_NEG_X, {-1, 0, 0}, {{{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}}}},
    {FACE_POS_X, {1, 0, 0}, {{{1, -1, -1}, {1, -1, 1}, {1, 1, 1}, {1, 1, -1}}}},
    {FACE_TOP, {0, -1, 0}, {{{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}}}},
    {FACE_BOTTOM, {0, 1, 0}, {{{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}}}},
    {FACE_NEG_Z, {0, 0, -1}, {{{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1}}}},
    {FACE_POS_Z, {0, 0, 1}, {{{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}}}},
}};

}  // namespace

UvFrame planarFrame(glm::vec3 normal) {
    // The reference axis must not be parallel to the normal, or the cross product below vanishes.
    // The normal needs unit length to keep the bitangent at unit length.
    const glm::vec3 up = std::abs(normal.y) > 0.7f ? glm::vec3{0, 0, 1} : glm::vec3{0, 1, 0};
    const glm::vec3 tangent = glm::normalize(glm::cross(up, normal));
    return {tangent, glm::cross(normal, tangent)};
}

void MeshBuilder::addTriangle(MeshVertex a, MeshVertex b, MeshVertex c) {
    const glm::vec3 geometric = glm::cross(b.position - a.position, c.position - a.position);
    // A lathe quad that touches the axis has two equal corners, so one of its triangles collapses
    // and is dropped here.
    if (glm::length(geometric) < 1e-9f) {
        return;
    }
    const glm::vec3 shading = a.normal + b.normal + c.normal;
    if (glm::dot(geometric, shading) < 0.0f) {
        std::swap(b, c);
    }
    if (isMirrored(a, b, c, shading)) {
        ++mirroredTriangles_;
    }
    vertices_.push_back(a);
    vertices_.push_back(b);
    vertices_.push_back(c);
}

void MeshBuilder::addQuad(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c, const MeshVertex& d) {
    addTriangle(a, b, c);
    addTriangle(a, c, d);
}

void MeshBuilder::addPlanarQuad(const std::array<glm::vec3, 4>& corners, glm::vec3 normal, float uvScale) {
    const UvFrame frame = planarFrame(normal);
    std::array<MeshVertex, 4> quad{};
    for (std::size_t i = 0; i < 4; ++i) {
        const glm::vec3& p = corners[i];
        // Coordinates come from the world position, not from the quad's own corner, so coplanar
        // neighbours line up. At a scale of 1.2, a point 3 units along the tangent gets u = 2.5.
        quad[i] = {p, normal, glm::vec2{glm::dot(p, frame.tangent), glm::dot(p, frame.bitangent)} / uvScale};
    }
    addQuad(quad[0], quad[1], quad[2], quad[3]);
}

void MeshBuilder::addBox(const Box& box, unsigned faces, BoxUv mapping, float uvScale) {
    const glm::mat3 turn{glm::rotate(glm::mat4{1.0f}, box.yaw, glm::vec3{0, 1, 0})};
    for (const BoxSide& side : BOX_SIDES) {
        if ((faces & side.face) == 0u) {
            continue;
        }
        const glm::vec3 normal = turn * side.normal;
        std::array<glm::vec3, 4> corners{};
        for (std::size_t i = 0; i < 4; ++i) {
            // Scaling happens before the turn; the other order would skew a turned box.
            corners[i] = box.centre + turn * (side.corners[i] * box.halfSize);
        }
        if (mapping == BoxUv::World) {
            addPlanarQuad(corners, normal, uvScale);
            continue;
        }
        // Stretch the face's own planar coordinates to [0, 1] on both axes.
        const UvFrame frame = planarFrame(normal);
        std::array<MeshVertex, 4> quad{};
        glm::vec2 low{1e9f};
        glm::vec2 high{-1e9f};
        for (std::size_t i = 0; i < 4; ++i) {
            const glm::vec2 uv{glm::dot(corners[i], frame.tangent), glm::dot(corners[i], frame.bitangent)};
            quad[i] = {corners[i], normal, uv};
            low = glm::min(low, uv);
            high = glm::max(high, uv);
        }
        for (MeshVertex& vertex : quad) {
            // The face needs some extent on both axes, as this divides by it. Corners at -0.4 and
            // 0.4 map to 0 and 1.
            vertex.uv = (vertex.uv - low) / (high - low);
        }
        addQuad(quad[0], quad[1], quad[2], quad[3]);
    }
}

void MeshBuilder::addLathe(const std::vector<glm::vec2>& profile, glm::vec3 base, int segments, float uRepeat,
                           float vScale, float smoothDegrees) {
    const std::size_t count = profile.size();
    // Outward normal of each profile segment, as (radial, height) components.
    std::vector<glm::vec2> segmentNormals;
    std::vector<float> profileV{0.0f};
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const glm::vec2 step = profile[i + 1] - profile[i];
        // A step straight up, (0, 1), gives (1, 0), away from the axis, and a step down gives (-1,
        // 0). Consecutive points must differ, since a zero step has no direction.
        segmentNormals.push_back(glm::normalize(glm::vec2{step.y, -step.x}));
        profileV.push_back(profileV.back() + glm::length(step) / vScale);
    }
    const float smoothCos = std::cos(glm::radians(smoothDegrees));
    auto endNormal = [&](std::size_t segment, bool atStart) {
        const glm::vec2 own = segmentNormals[segment];
        const bool hasNeighbour = atStart ? segment > 0 : segment + 1 < segmentNormals.size();
        if (!hasNeighbour) {
            return own;
        }
        const glm::vec2 other = segmentNormals[atStart ? segment - 1 : segment + 1];
        // A larger dot product means a smaller angle. At 30 degrees the limit is about 0.866, so a
        // right-angled corner, with 0, keeps its hard edge. Both segments at a smooth joint
        // compute the same sum and so get the same normal.
        return glm::dot(own, other) > smoothCos ? glm::normalize(own + other) : own;
    };
    auto vertexAt = [&](std::size_t point, glm::vec2 profileNormal, int step) {
        const float angle = TAU * static_cast<float>(step) / static_cast<float>(segments);
        const glm::vec3 radial{std::cos(angle), 0.0f, std::sin(angle)};
        const glm::vec2 p = profile[point];
        const glm::vec3 position = base + radial * p.x + glm::vec3{0.0f, -p.y, 0.0f};
        const glm::vec3 normal = glm::normalize(radial * profileNormal.x + glm::vec3{0.0f, -profileNormal.y, 0.0f});
        // The last step ends at u = uRepeat instead of returning to 0, so the closing strip
        // doesn't squeeze the whole texture in backwards.
        const glm::vec2 uv{uRepeat * static_cast<float>(step) / static_cast<float>(segments), profileV[point]};
        return MeshVertex{position, normal, uv};
    };
    for (std::size_t s = 0; s + 1 < count; ++s) {
        const glm::vec2 startNormal = endNormal(s, true);
        const glm::vec2 finishNormal = endNormal(s, false);
        for (int step = 0; step < segments; ++step) {
            addQuad(vertexAt(s, startNormal, step), vertexAt(s, startNormal, step + 1),
                    vertexAt(s + 1, finishNormal, step + 1), vertexAt(s + 1, finishNormal, step));
        }
    }
}

// The triangles were wound and checked on entering `other`, so they are copied unchanged. Carrying
// the count over lets writeModel still refuse a mirrored part after a merge.
void MeshBuilder::append(const MeshBuilder& other) {
    vertices_.insert(vertices_.end(), other.vertices_.begin(), other.vertices_.end());
    mirroredTriangles_ += other.mirroredTriangles_;
}

}  // namespace glk::scenegen
