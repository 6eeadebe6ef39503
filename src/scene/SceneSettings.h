#pragma once

#include <cstdint>

namespace glk {

// Start-up settings; the scene file may override each of them.
struct SceneSettings {
    bool autoCamera = true;
    bool ssaoEnabled = true;
    int32_t debugMode = 0;
};

}  // namespace glk
