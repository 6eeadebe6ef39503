#pragma once

#include <cstddef>
#include <vector>

#include <glm/glm.hpp>

namespace glk {

// GPU layout: position at 0, (color, intensity) as one vec4 at 16, 48 bytes in all.
struct PointLight {
    glm::vec4 position{0.0f, 0.0f, 0.0f, 1.0f};
    glm::vec3 color{1.0f, 1.0f, 1.0f};
    float intensity = 1.0f;
    float scaledIntensity = 10.0f;
    float padding[3] = {0.0f, 0.0f, 0.0f};
};

static_assert(sizeof(PointLight) == 48);
static_assert(offsetof(PointLight, position) == 0);
static_assert(offsetof(PointLight, color) == 16);
static_assert(offsetof(PointLight, intensity) == 28);
static_assert(offsetof(PointLight, scaledIntensity) == 32);

// The scene's point lights in the order they were added; lights beyond the limit are dropped.
class SceneLights {
public:
    static constexpr std::size_t MAX_LIGHTS = 10;

    void add(glm::vec3 position, glm::vec3 color, float intensity, float scaledIntensity);
    void setPosition(std::size_t index, glm::vec3 position);

    std::size_t count() const { return lights_.size(); }
    const PointLight& light(std::size_t index) const { return lights_.at(index); }

private:
    std::vector<PointLight> lights_;
};

}  // namespace glk
