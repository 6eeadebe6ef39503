#include "render/DrawOrder.h"

namespace glk {

const std::vector<uint32_t>& DrawOrder::nearestFirst(const std::vector<glm::vec3>& worldCentres,
                                                     const glm::mat4& view) {
    depths_.resize(worldCentres.size());
    order_.resize(worldCentres.size());
    for (size_t i = 0; i < worldCentres.size(); ++i) {
        depths_[i] = (view * glm::vec4{worldCentres[i], 1.0f}).z;
    }
    // Insertion sort: stable and in place (std::stable_sort may take a buffer every call), and
    // a scene holds tens of objects, not thousands.
    for (uint32_t i = 0; i < order_.size(); ++i) {
        uint32_t slot = i;
        while (slot > 0 && depths_[order_[slot - 1]] > depths_[i]) {
            order_[slot] = order_[slot - 1];
            --slot;
        }
        order_[slot] = i;
    }
    return order_;
}

}  // namespace glk
