/*
 * Turns objects into world-space bounding spheres and sorts their indices, leaving the objects in
 * place. The game-object overload fills spheres_ and hands it to the sphere overload, which sorts.
 * Both return a reference to order_, so the next call on the same instance overwrites the earlier
 * result.
 */
#include "render/DrawOrder.h"

#include <algorithm>

#include "assets/GlkModel.h"

namespace glk {

glm::vec4 DrawOrder::boundingSphere(const GlkGameObject& object) {
    if (!object.model) {
        return glm::vec4{object.transform.translation, 0.0f};
    }
    const glm::vec4 centre = object.transform.modelMatrix() * glm::vec4{object.model->boundsCentre(), 1.0f};
    // Mirroring scales are negative, so the sign is dropped: radius 2 with scale (1, -3, 2) gives
    // 6.
    const glm::vec3 scale = glm::abs(object.transform.scale);
    return glm::vec4{glm::vec3{centre}, object.model->boundsRadius() * std::max({scale.x, scale.y, scale.z})};
}

const std::vector<uint32_t>& DrawOrder::nearestFirst(const std::vector<GlkGameObject>& objects, const glm::mat4& view) {
    spheres_.clear();
    for (const GlkGameObject& object : objects) {
        spheres_.push_back(boundingSphere(object));
    }
    return nearestFirst(spheres_, view);
}

const std::vector<uint32_t>& DrawOrder::nearestFirst(const std::vector<glm::vec4>& worldSpheres,
                                                     const glm::mat4& view) {
    depths_.resize(worldSpheres.size());
    order_.resize(worldSpheres.size());
    for (size_t i = 0; i < worldSpheres.size(); ++i) {
        const glm::vec4& sphere = worldSpheres[i];
        depths_[i] = (view * glm::vec4{glm::vec3{sphere}, 1.0f}).z + sphere.w;
    }
    // Insertion sort: stable and in place (std::stable_sort may take a buffer every call), and
    // a scene holds tens of objects, not thousands.
    for (uint32_t i = 0; i < order_.size(); ++i) {
        uint32_t slot = i;
        // The strict comparison keeps equal depths in list order: depths 5, 2, 2 give 1, 2, 0.
        while (slot > 0 && depths_[order_[slot - 1]] > depths_[i]) {
            order_[slot] = order_[slot - 1];
            --slot;
        }
        order_[slot] = i;
    }
    return order_;
}

}  // namespace glk
