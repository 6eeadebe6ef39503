/*
 * Keeps camera poses sorted by time and writes the pose for a given moment into an object's
 * transform. The ascending order set up by addKeyframe is what duration and applyAt rely on.
 */
#include "app/CameraPath.h"

#include <algorithm>

#include "scene/GlkGameObject.h"

namespace glk {

CameraPath CameraPath::standardPath() {
    // Scenes use -y as up, so the camera hovers at negative heights.
    CameraPath path;
    path.addKeyframe(0.0f, {-6.0f, -1.0f, -6.0f}, {0.0f, 0.78f, 0.0f});
    path.addKeyframe(2.5f, {-6.0f, -1.0f, 6.0f}, {0.0f, 1.57f, 0.0f});
    path.addKeyframe(5.0f, {6.0f, -2.0f, 6.0f}, {0.0f, 3.92f, 0.0f});
    path.addKeyframe(7.5f, {6.0f, -2.0f, -6.0f}, {0.0f, 5.49f, 0.0f});
    // Repeats the pose at time 0, so a path that restarts here shows no jump.
    path.addKeyframe(10.0f, {-6.0f, -1.0f, -6.0f}, {0.0f, 0.78f, 0.0f});
    return path;
}

void CameraPath::addKeyframe(float time, glm::vec3 position, glm::vec3 rotation) {
    keyframes_.push_back(CameraKeyframe{time, position, rotation});
    std::sort(keyframes_.begin(), keyframes_.end(),
              [](const CameraKeyframe& a, const CameraKeyframe& b) { return a.time < b.time; });
}

float CameraPath::duration() const {
    return keyframes_.empty() ? 0.0f : keyframes_.back().time;
}

void CameraPath::applyAt(float t, GlkGameObject& object) const {
    if (keyframes_.empty()) {
        return;
    }
    TransformComponent& transform = object.transform;
    if (t <= keyframes_.front().time) {
        transform.translation = keyframes_.front().position;
        transform.rotation = keyframes_.front().rotation;
        return;
    }
    if (t >= keyframes_.back().time) {
        transform.translation = keyframes_.back().position;
        transform.rotation = keyframes_.back().rotation;
        return;
    }
    // The checks above leave first time < t < last time, so the scan stops inside the vector and
    // a.time < t <= b.time keeps the divisor positive, even with duplicate times. On the standard
    // path, t = 3.5 falls between 2.5 and 5.0, so f = 0.4 and x = -1.2.
    std::size_t k = 1;
    while (keyframes_[k].time < t) {
        ++k;
    }
    const CameraKeyframe& a = keyframes_[k - 1];
    const CameraKeyframe& b = keyframes_[k];
    const float f = (t - a.time) / (b.time - a.time);
    transform.translation = (1.0f - f) * a.position + f * b.position;
    transform.rotation = (1.0f - f) * a.rotation + f * b.rotation;
}

}  // namespace glk
