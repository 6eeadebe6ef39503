#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "scene/GlkGameObject.h"

namespace glk {

// The order in which to draw a frame's objects: nearest first, so that the depth test turns
// away the fragments of what lies behind before they are shaded. An object is placed by the far
// side of its bounding sphere, so that the large ones that others stand on or in (a floor, the
// walls around) come after them rather than by their centre, which is among the others.
// Keeps its storage from frame to frame; once it has seen the scene's object count it
// allocates no more.
class DrawOrder {
public:
    // Indices into `worldSpheres` (centre in xyz, radius in w), sorted by the view-space depth
    // of each sphere's far side (the eye looks along +z of `view`); equal depths keep their
    // list order.
    const std::vector<uint32_t>& nearestFirst(const std::vector<glm::vec4>& worldSpheres, const glm::mat4& view);
    // The same for a frame's game objects, placed by their bounding spheres.
    const std::vector<uint32_t>& nearestFirst(const std::vector<GlkGameObject>& objects, const glm::mat4& view);

    // Around the object's vertices in the world: the model's box, placed, with its half diagonal
    // stretched by the largest scale. An object without a model is a point at its translation.
    static glm::vec4 boundingSphere(const GlkGameObject& object);

private:
    std::vector<glm::vec4> spheres_;
    std::vector<float> depths_;
    std::vector<uint32_t> order_;
};

}  // namespace glk
