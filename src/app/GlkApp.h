#pragma once

#include "gpu/GlkDevice.h"
#include "scene/SceneSettings.h"
#include "window/GlkWindow.h"

namespace glk {

// Owns every long-lived part of the program; members are built in declaration order and
// torn down in reverse, so the device outlives everything that uses it.
class GlkApp {
public:
    static constexpr int windowWidth = 1920;
    static constexpr int windowHeight = 1080;

    GlkApp();
    ~GlkApp() = default;

    GlkApp(const GlkApp&) = delete;
    GlkApp& operator=(const GlkApp&) = delete;

    void run();

private:
    GlkWindow window{windowWidth, windowHeight, "Glimmerkiln"};
    GlkDevice device{window};
    SceneSettings settings{};
};

}  // namespace glk
