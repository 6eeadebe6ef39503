#include "SceneProps.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace glk::scenegen {

namespace {

constexpr float PI = 3.14159265f;

// A box given by its extent on the floor plan and its bottom and top heights above the floor.
Box standing(float x0, float x1, float z0, float z1, float bottom, float top) {
    return Box{{(x0 + x1) * 0.5f, -(bottom + top) * 0.5f, (z0 + z1) * 0.5f},
               {(x1 - x0) * 0.5f, (top - bottom) * 0.5f, (z1 - z0) * 0.5f}};
}

// A point given by floor-plan coordinates and height above the floor.
glm::vec3 at(float x, float height, float z) {
    return {x, -height, z};
}

// Upright faces over a closed floor-plan outline (x, z), from the floor to `top`. They face away
// from the enclosed area, or into it for the inside of a ring. Bottom faces are left out.
void addPrismSides(MeshBuilder& mesh, const std::vector<glm::vec2>& outline, float top, float uvScale, bool facingOut) {
    float area = 0.0f;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const glm::vec2 a = outline[i];
        const glm::vec2 b = outline[(i + 1) % outline.size()];
        area += a.x * b.y - b.x * a.y;
    }
    const float side = ((area > 0.0f) == facingOut) ? 1.0f : -1.0f;
    for (std::size_t i = 0; i < outline.size(); ++i) {
        const glm::vec2 a = outline[i];
        const glm::vec2 b = outline[(i + 1) % outline.size()];
        const glm::vec2 along = glm::normalize(b - a);
        const glm::vec3 normal{side * along.y, 0.0f, -side * along.x};
        mesh.addPlanarQuad({at(a.x, 0, a.y), at(b.x, 0, b.y), at(b.x, top, b.y), at(a.x, top, a.y)}, normal, uvScale);
    }
}

// A flat top at `height` over the floor-plan quad (x, z).
void addTop(MeshBuilder& mesh, const std::array<glm::vec2, 4>& corners, float height, float uvScale) {
    std::array<glm::vec3, 4> points{};
    for (std::size_t i = 0; i < 4; ++i) {
        points[i] = at(corners[i].x, height, corners[i].y);
    }
    mesh.addPlanarQuad(points, {0, -1, 0}, uvScale);
}

Prop floorProp() {
    PropPart stone{"flagstone", {}, paintFloorTiles, 512};
    stone.mesh.addPlanarQuad({at(-5, 0, -5), at(5, 0, -5), at(5, 0, 5), at(-5, 0, 5)}, {0, -1, 0}, 2.5f);
    return {"floor", {std::move(stone)}};
}

// The kerb round the floor's edge and loose blocks leaning on the steps and each other.
Prop stonesProp() {
    PropPart granite{"granite", {}, paintGranite, 256};
    MeshBuilder& mesh = granite.mesh;
    constexpr float KERB = 0.12f;
    constexpr float UV = 0.6f;
    // One closed ring, so no hidden faces overlap and no edge ends in the middle of another.
    const std::vector<glm::vec2> outer{{-5.0f, -5.0f}, {5.0f, -5.0f}, {5.0f, 5.0f}, {-5.0f, 5.0f}};
    const std::vector<glm::vec2> inner{{-4.7f, -4.7f}, {4.7f, -4.7f}, {4.7f, 4.7f}, {-4.7f, 4.7f}};
    addPrismSides(mesh, outer, KERB, UV, true);
    addPrismSides(mesh, inner, KERB, UV, false);
    for (std::size_t i = 0; i < 4; ++i) {
        addTop(mesh, {outer[i], outer[(i + 1) % 4], inner[(i + 1) % 4], inner[i]}, KERB, UV);
    }
    // A bench behind the fire bowl with a block against its end.
    mesh.addBox(standing(0.5f, 1.9f, -0.95f, -0.55f, 0, 0.42f), FACES_ON_FLOOR, BoxUv::World, UV);
    mesh.addBox(standing(1.9f, 2.3f, -1.0f, -0.6f, 0, 0.34f), FACES_ON_FLOOR, BoxUv::World, UV);
    // A block turned against the lowest step, and one on the landing.
    Box turned = standing(-3.45f, -3.05f, -2.08f, -1.68f, 0, 0.4f);
    turned.yaw = 0.5f;
    mesh.addBox(turned, FACES_ON_FLOOR, BoxUv::World, UV);
    mesh.addBox(standing(-4.45f, -3.95f, -0.55f, -0.05f, 0.6f, 1.0f), FACES_ALL, BoxUv::World, UV);
    // A fallen block beside the arch.
    Box fallen = standing(-0.35f, 0.35f, 3.55f, 3.95f, 0, 0.3f);
    fallen.yaw = -0.3f;
    mesh.addBox(fallen, FACES_ON_FLOOR, BoxUv::World, UV);
    return {"stones", {std::move(granite)}};
}

// Three steps up to a landing against the -x edge, ending where the walls begin.
Prop daisProp() {
    PropPart slate{"slate", {}, paintSlate, 512};
    slate.mesh.addBox(standing(-4.7f, -2.6f, -1.6f, 1.0f, 0.0f, 0.2f), FACES_ON_FLOOR, BoxUv::World, 2.0f);
    slate.mesh.addBox(standing(-4.7f, -3.0f, -1.2f, 0.6f, 0.2f, 0.4f), FACES_ALL, BoxUv::World, 2.0f);
    slate.mesh.addBox(standing(-4.7f, -3.4f, -0.8f, 0.2f, 0.4f, 0.6f), FACES_ALL, BoxUv::World, 2.0f);
    return {"dais", {std::move(slate)}};
}

// Two low walls meeting in the (-x, +z) corner.
Prop wallsProp() {
    PropPart brick{"brick", {}, paintBricks, 512};
    constexpr float HEIGHT = 0.9f;
    constexpr float UV = 1.2f;
    // One L-shaped solid; the outline carries every corner of the three top quads.
    const std::vector<glm::vec2> outline{{-4.7f, 1.0f}, {-4.7f, 4.4f}, {-4.7f, 4.7f}, {-4.4f, 4.7f},
                                         {-1.0f, 4.7f}, {-1.0f, 4.4f}, {-4.4f, 4.4f}, {-4.4f, 1.0f}};
    addPrismSides(brick.mesh, outline, HEIGHT, UV, true);
    addTop(brick.mesh, {outline[0], outline[1], outline[6], outline[7]}, HEIGHT, UV);
    addTop(brick.mesh, {outline[1], outline[2], outline[3], outline[6]}, HEIGHT, UV);
    addTop(brick.mesh, {outline[6], outline[3], outline[4], outline[5]}, HEIGHT, UV);
    return {"walls", {std::move(brick)}};
}

// Crates pushed into the walls' corner, one on top turned a little.
Prop cratesProp() {
    PropPart wood{"crate_wood", {}, paintCrateSide, 256};
    MeshBuilder& mesh = wood.mesh;
    mesh.addBox(standing(-0.4f, 0.4f, -0.4f, 0.4f, 0, 0.8f), FACES_ON_FLOOR, BoxUv::PerFace);
    mesh.addBox(standing(0.4f, 1.1f, -0.3f, 0.4f, 0, 0.7f), FACES_ON_FLOOR, BoxUv::PerFace);
    mesh.addBox(standing(-0.4f, 0.2f, -1.0f, -0.4f, 0, 0.6f), FACES_ON_FLOOR, BoxUv::PerFace);
    Box top = standing(-0.25f, 0.25f, -0.25f, 0.25f, 0.8f, 1.3f);
    top.yaw = 0.35f;
    mesh.addBox(top, FACES_ALL, BoxUv::PerFace);
    return {"crates", {std::move(wood)}, at(-4.0f, 0, 4.0f)};
}

// Distance from the arch centre to the border of its outer block along a direction of the upper
// half plane; the corners sit at 45 and 135 degrees.
float outerReach(float angle, float halfWidth) {
    const float c = std::abs(std::cos(angle));
    const float s = std::abs(std::sin(angle));
    return halfWidth / std::max(c, s);
}

// A round arch on two piers, spanning x in the model frame, with imposts and a keystone.
Prop archProp() {
    PropPart sandstone{"sandstone", {}, paintSandstone, 512};
    MeshBuilder& mesh = sandstone.mesh;
    constexpr float INNER = 0.7f;
    constexpr float HALF_WIDTH = 1.1f;
    constexpr float SPRING = 1.4f;
    constexpr float TOP = SPRING + HALF_WIDTH;
    constexpr float DEPTH = 0.25f;
    constexpr int STEPS = 12;
    constexpr float UV = 1.0f;
    // Points of the band over the opening, as (x, height): on the curve and on the outer border.
    auto innerPoint = [&](int i) {
        const float angle = PI * static_cast<float>(i) / STEPS;
        return glm::vec2{INNER * std::cos(angle), SPRING + INNER * std::sin(angle)};
    };
    auto outerPoint = [&](int i) {
        const float angle = PI * static_cast<float>(i) / STEPS;
        const float reach = outerReach(angle, HALF_WIDTH);
        return glm::vec2{reach * std::cos(angle), SPRING + reach * std::sin(angle)};
    };
    for (float z : {-DEPTH, DEPTH}) {
        const glm::vec3 face{0, 0, z < 0 ? -1.0f : 1.0f};
        mesh.addPlanarQuad({at(-HALF_WIDTH, 0, z), at(-INNER, 0, z), at(-INNER, SPRING, z), at(-HALF_WIDTH, SPRING, z)}, face, UV);
        mesh.addPlanarQuad({at(INNER, 0, z), at(HALF_WIDTH, 0, z), at(HALF_WIDTH, SPRING, z), at(INNER, SPRING, z)}, face, UV);
        for (int i = 0; i < STEPS; ++i) {
            const glm::vec2 p[4] = {innerPoint(i), innerPoint(i + 1), outerPoint(i + 1), outerPoint(i)};
            mesh.addPlanarQuad({at(p[0].x, p[0].y, z), at(p[1].x, p[1].y, z), at(p[2].x, p[2].y, z), at(p[3].x, p[3].y, z)}, face, UV);
        }
    }
    // The outer faces follow the band's own outer points, so every edge is shared by two faces.
    for (int i = 0; i < STEPS; ++i) {
        const glm::vec2 a = outerPoint(i);
        const glm::vec2 b = outerPoint(i + 1);
        const glm::vec3 outward = std::abs(a.y - TOP) < 1e-4f && std::abs(b.y - TOP) < 1e-4f
                                      ? glm::vec3{0, -1, 0}
                                      : glm::vec3{a.x > 0.0f ? 1.0f : -1.0f, 0, 0};
        mesh.addPlanarQuad({at(a.x, a.y, -DEPTH), at(b.x, b.y, -DEPTH), at(b.x, b.y, DEPTH), at(a.x, a.y, DEPTH)}, outward, UV);
    }
    for (float x : {-HALF_WIDTH, HALF_WIDTH}) {
        mesh.addPlanarQuad({at(x, 0, -DEPTH), at(x, SPRING, -DEPTH), at(x, SPRING, DEPTH), at(x, 0, DEPTH)}, {x > 0 ? 1.0f : -1.0f, 0, 0}, UV);
    }
    mesh.addPlanarQuad({at(-INNER, 0, -DEPTH), at(-INNER, SPRING, -DEPTH), at(-INNER, SPRING, DEPTH), at(-INNER, 0, DEPTH)}, {1, 0, 0}, UV);
    mesh.addPlanarQuad({at(INNER, 0, -DEPTH), at(INNER, SPRING, -DEPTH), at(INNER, SPRING, DEPTH), at(INNER, 0, DEPTH)}, {-1, 0, 0}, UV);
    // The soffit: v runs through the arch, u round the curve, normals towards the curve's axis.
    for (int i = 0; i < STEPS; ++i) {
        std::array<MeshVertex, 4> quad{};
        for (int corner = 0; corner < 4; ++corner) {
            const int step = i + ((corner == 1 || corner == 2) ? 1 : 0);
            const float z = corner < 2 ? -DEPTH : DEPTH;
            const float angle = PI * static_cast<float>(step) / STEPS;
            const glm::vec3 normal{-std::cos(angle), std::sin(angle), 0.0f};
            const glm::vec2 p = innerPoint(step);
            quad[corner] = {at(p.x, p.y, z), normal, glm::vec2{INNER * angle, z} / UV};
        }
        mesh.addQuad(quad[0], quad[1], quad[2], quad[3]);
    }
    for (float side : {-1.0f, 1.0f}) {
        const float inner = side * (INNER - 0.1f);
        const float outer = side * (HALF_WIDTH + 0.1f);
        mesh.addBox(standing(std::min(inner, outer), std::max(inner, outer), -DEPTH - 0.05f, DEPTH + 0.05f, SPRING - 0.12f, SPRING + 0.03f),
                    FACES_ALL, BoxUv::World, UV);
    }
    mesh.addBox(standing(-0.14f, 0.14f, -DEPTH - 0.04f, DEPTH + 0.04f, SPRING + INNER - 0.03f, TOP + 0.06f), FACES_ALL,
                BoxUv::World, UV);
    return {"arch", {std::move(sandstone)}, at(1.5f, 0, 3.0f), 0.3f};
}

// Three columns in a row along z carrying a lintel.
Prop colonnadeProp() {
    PropPart marble{"marble", {}, paintMarble, 512};
    MeshBuilder& mesh = marble.mesh;
    const std::vector<glm::vec2> shaft{{0.0f, 0.15f}, {0.22f, 0.15f}, {0.22f, 0.21f}, {0.185f, 0.25f}, {0.165f, 1.93f},
                                       {0.2f, 1.97f},  {0.2f, 2.0f},   {0.0f, 2.0f}};
    for (float z : {-1.5f, 0.0f, 1.5f}) {
        mesh.addBox(standing(-0.28f, 0.28f, z - 0.28f, z + 0.28f, 0, 0.15f), FACES_ON_FLOOR, BoxUv::World);
        mesh.addLathe(shaft, at(0, 0, z), 20, 1.0f, 1.0f, 30.0f);
        mesh.addBox(standing(-0.27f, 0.27f, z - 0.27f, z + 0.27f, 2.0f, 2.12f), FACES_ALL, BoxUv::World);
    }
    mesh.addBox(standing(-0.3f, 0.3f, -1.85f, 1.85f, 2.12f, 2.42f), FACES_ALL, BoxUv::World);
    return {"colonnade", {std::move(marble)}, at(2.9f, 0, -1.3f)};
}

// A shallow iron fire bowl with a bed of coals; its rim is the particle emitter's height.
Prop brazierProp() {
    PropPart iron{"iron", {}, paintIron, 256};
    const std::vector<glm::vec2> bowl{{0.20f, 0.00f}, {0.20f, 0.02f}, {0.12f, 0.045f}, {0.10f, 0.07f},
                                      {0.18f, 0.095f}, {0.32f, 0.135f}, {0.42f, 0.175f}, {0.46f, 0.2f},
                                      {0.42f, 0.2f}, {0.36f, 0.165f}, {0.22f, 0.125f}, {0.0f, 0.115f}};
    iron.mesh.addLathe(bowl, at(0, 0, 0), 24, 3.0f, 0.5f, 40.0f);
    PropPart coals{"embers", {}, paintEmbers, 256};
    const std::vector<glm::vec2> bed{{0.0f, 0.12f}, {0.30f, 0.135f}, {0.32f, 0.15f}, {0.24f, 0.16f}, {0.12f, 0.172f}, {0.0f, 0.178f}};
    coals.mesh.addLathe(bed, at(0, 0, 0), 24, 2.0f, 0.5f, 60.0f);
    std::vector<PropPart> parts;
    parts.push_back(std::move(iron));
    parts.push_back(std::move(coals));
    return {"brazier", std::move(parts), at(1.3f, 0, -1.8f)};
}

}  // namespace

std::vector<Prop> buildProps() {
    std::vector<Prop> props;
    props.push_back(floorProp());
    props.push_back(stonesProp());
    props.push_back(daisProp());
    props.push_back(wallsProp());
    props.push_back(cratesProp());
    props.push_back(archProp());
    props.push_back(colonnadeProp());
    props.push_back(brazierProp());
    return props;
}

std::vector<SceneLight> courtyardLights() {
    return {
        {{5.0f, -1.5f, 0.0f}, {1.0f, 0.8f, 0.58f}, 1.6f},    // warm key light; the renderer circles it
        {{-2.5f, -3.5f, 2.0f}, {0.6f, 0.7f, 0.9f}, 0.6f},    // cool fill from above the walls
        {{1.3f, -0.6f, -1.8f}, {1.0f, 0.55f, 0.2f}, 0.8f},   // glow over the fire bowl
    };
}

}  // namespace glk::scenegen
