#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace glk {

// The order in which to draw a frame's objects: nearest first, so that the depth test turns
// away the fragments of what lies behind before they are shaded. Keeps its storage from frame
// to frame; once it has seen the scene's object count it allocates no more.
class DrawOrder {
public:
    // Indices into `worldCentres`, sorted by the view-space depth of each centre (the eye looks
    // along +z of `view`); equal depths keep their list order.
    const std::vector<uint32_t>& nearestFirst(const std::vector<glm::vec3>& worldCentres, const glm::mat4& view);

private:
    std::vector<float> depths_;
    std::vector<uint32_t> order_;
};

}  // namespace glk
