#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/GlkDevice.h"
#include "pipeline/GlkDescriptor.h"
#include "present/GlkRenderer.h"
#include "render/ParticleSystem.h"
#include "scene/GlkGameObject.h"
#include "scene/SceneLights.h"
#include "scene/SceneSettings.h"
#include "window/GlkWindow.h"

namespace glk {

class GlkCamera;

// Owns every long-lived part of the program; members are built in declaration order and
// torn down in reverse, so the device outlives everything that uses it.
class GlkApp {
public:
    static constexpr int windowWidth = 1920;
    static constexpr int windowHeight = 1080;
    static constexpr uint32_t PARTICLE_COUNT = 131072;
    static constexpr const char* SCENE_PATH = "resources/scenes/scene0.xml";

    // How the window, the particle cloud and the scene are made. The defaults are the program's; a
    // measurement wants a window of its own size, a cloud that is the same every run and may
    // want a scene of its own.
    struct Config {
        int width = windowWidth;
        int height = windowHeight;
        GlkWindow::Mode windowMode = GlkWindow::Mode::FullScreen;
        std::string title = "Glimmerkiln";
        std::optional<uint32_t> particleSeed;  // empty: seeded from the calendar time
        std::string scenePath = SCENE_PATH;    // read, like the models it names, from the working directory
    };

    GlkApp();
    explicit GlkApp(const Config& config);
    ~GlkApp() = default;

    GlkApp(const GlkApp&) = delete;
    GlkApp& operator=(const GlkApp&) = delete;

    void run();

    // Two steps of every loop iteration, shared with measurements that drive their own clock.
    // The path time restarts exactly at 0 once it passes the path's end.
    static float nextPathTime(float pathTime, float frameTime, float pathDuration);
    // The view from the camera object through a 50-degree lens.
    static void aimCamera(GlkCamera& camera, const GlkGameObject& cameraObject, float aspect);

    GlkWindow& window() { return window_; }
    GlkDevice& device() { return device_; }
    GlkDescriptor& descriptors() { return descriptors_; }
    GlkRenderer& renderer() { return renderer_; }
    const ParticleSystem& particleSystem() const { return particleSystem_; }
    const std::vector<GlkGameObject>& gameObjects() const { return gameObjects_; }
    const std::vector<VkCommandBuffer>& computeCommandBuffers() const { return computeCommandBuffers_; }
    GlkGameObject& cameraObject() { return cameraObject_; }
    SceneLights& lights() { return lights_; }
    const SceneSettings& settings() const { return settings_; }

private:
    GlkWindow window_;
    GlkDevice device_;
    GlkDescriptor descriptors_;
    GlkRenderer renderer_;
    ParticleSystem particleSystem_;
    std::vector<GlkGameObject> gameObjects_;
    std::vector<VkCommandBuffer> computeCommandBuffers_;
    GlkGameObject cameraObject_ = GlkGameObject::create();
    SceneLights lights_;
    SceneSettings settings_{};
};

}  // namespace glk
