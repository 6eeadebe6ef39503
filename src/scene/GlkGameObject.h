#pragma once

#include <cstdint>
#include <memory>

#include <glm/glm.hpp>

#include "scene/TransformComponent.h"

namespace glk {

class GlkModel;

// Returns the process-wide object id counter's current value and advances it; every game
// object, including the camera object and objects whose model fails to load, takes one.
uint32_t takeNextObjectId();

// A shared model placed in the world. Moved into the scene's list, never copied.
class GlkGameObject {
public:
    // A new model-less object with the next process-wide id and a default transform.
    static GlkGameObject create();

    // For callers that must take the id before the object can be completed (the scene loader).
    explicit GlkGameObject(uint32_t objectId) : id{objectId} {}

    GlkGameObject(const GlkGameObject&) = delete;
    GlkGameObject& operator=(const GlkGameObject&) = delete;
    GlkGameObject(GlkGameObject&&) = default;
    GlkGameObject& operator=(GlkGameObject&&) = default;
    ~GlkGameObject() = default;

    std::shared_ptr<GlkModel> model{};
    glm::vec3 color{0.0f, 0.0f, 0.0f};
    TransformComponent transform{};
    uint32_t id;
};

}  // namespace glk
