#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "MeshBuilder.h"
#include "SceneWriter.h"
#include "TexturePainter.h"

namespace glk::scenegen {

// One material of a prop: its triangles and how to paint its own texture files.
struct PropPart {
    std::string material;
    MeshBuilder mesh;
    PaintedMaterial (*painter)(int size);
    int textureSize;
};

// One model file, placed once in the scene. Models are built in their own frame around their
// base and placed by translation and yaw.
struct Prop {
    std::string name;
    std::vector<PropPart> parts;
    glm::vec3 translation{0.0f};
    float yaw = 0.0f;
};

// The courtyard: centred on the origin, floor at height 0, everything within 5 units of the
// centre lines and below the camera's orbit, with the fire bowl under the particle emitter.
std::vector<Prop> buildProps();

// The courtyard's lights; the first is the one the renderer circles.
std::vector<SceneLight> courtyardLights();

}  // namespace glk::scenegen
