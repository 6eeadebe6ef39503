#pragma once

#include <cstdint>
#include <ostream>

#include "scene/SceneSettings.h"

namespace glk {

// The three mode keys of the frame loop. Each acts once on the frame in which its key goes
// down, however long it is held, and announces the new mode on the console.
class ModeControls {
public:
    explicit ModeControls(const SceneSettings& settings);

    struct Keys {
        bool cameraMode = false;  // M
        bool ssao = false;        // O
        bool debugView = false;   // C
    };

    // Applies one frame's key states; returns true when the camera path must restart.
    bool update(const Keys& down, std::ostream& out);

    bool autoMode() const { return autoMode_; }
    bool ssaoOn() const { return ssaoOn_; }
    int32_t debugMode() const { return debugMode_; }

private:
    bool autoMode_;
    bool ssaoOn_;
    int32_t debugMode_;
    Keys previous_{};
};

}  // namespace glk
