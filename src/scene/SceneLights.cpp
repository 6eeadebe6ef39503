#include "scene/SceneLights.h"

namespace glk {

void SceneLights::add(glm::vec3 position, glm::vec3 color, float intensity, float scaledIntensity) {
    if (lights_.size() >= MAX_LIGHTS) {
        return;  // the shaders have room for MAX_LIGHTS; extra scene lights are dropped
    }
    PointLight light{};
    light.position = glm::vec4{position, 1.0f};
    light.color = color;
    light.intensity = intensity;
    light.scaledIntensity = scaledIntensity;
    lights_.push_back(light);
}

void SceneLights::setPosition(std::size_t index, glm::vec3 position) {
    if (index >= lights_.size()) {
        return;
    }
    lights_[index].position = glm::vec4{position, 1.0f};
}

}  // namespace glk
