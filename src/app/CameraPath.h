#pragma once

#include <vector>

#include <glm/glm.hpp>

namespace glk {

class GlkGameObject;

struct CameraKeyframe {
    float time = 0.0f;
    glm::vec3 position{0.0f};
    glm::vec3 rotation{0.0f};
};

// Timed camera keyframes, linearly interpolated. Angles are blended as plain numbers, so a
// segment may turn the long way round; the path's author chooses the angles accordingly.
class CameraPath {
public:
    // The fly-round loop of the automatic camera mode: five keyframes over 10 seconds.
    static CameraPath standardPath();

    void addKeyframe(float time, glm::vec3 position, glm::vec3 rotation);
    float duration() const;
    // Writes only translation and rotation; an empty path leaves the object untouched.
    void applyAt(float t, GlkGameObject& object) const;

    const std::vector<CameraKeyframe>& keyframes() const { return keyframes_; }

private:
    std::vector<CameraKeyframe> keyframes_;
};

}  // namespace glk
