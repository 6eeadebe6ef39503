#include "app/ModeControls.h"

#include <cstdint>

#include "scene/DebugView.h"

namespace glk {

ModeControls::ModeControls(const SceneSettings& settings)
    : autoMode_{settings.autoCamera}, ssaoOn_{settings.ssaoEnabled}, debugMode_{settings.debugMode} {}

bool ModeControls::update(const Keys& down, std::ostream& out) {
    bool restartPath = false;
    if (down.cameraMode && !previous_.cameraMode) {
        autoMode_ = !autoMode_;
        out << "Camera Mode: " << (autoMode_ ? "Auto (Animation)" : "Manual") << std::endl;
        restartPath = autoMode_;
    }
    if (down.ssao && !previous_.ssao) {
        ssaoOn_ = !ssaoOn_;
        out << "SSAO: " << (ssaoOn_ ? "ON" : "OFF") << std::endl;
    }
    if (down.debugView && !previous_.debugView) {
        // A value read from the scene file may lie outside 0..3, up to the largest int; the first
        // press brings it back, counted in 64 bits so that adding one cannot overflow.
        const int64_t next = (int64_t{debugMode_} + 1) % DEBUG_VIEW_COUNT;
        debugMode_ = static_cast<int32_t>((next + DEBUG_VIEW_COUNT) % DEBUG_VIEW_COUNT);
        out << "Debug Mode: " << DEBUG_VIEW_NAMES[debugMode_].title << std::endl;
    }
    previous_ = down;
    return restartPath;
}

}  // namespace glk
