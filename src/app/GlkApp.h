#pragma once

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

// Owns every long-lived part of the program; members are built in declaration order and
// torn down in reverse, so the device outlives everything that uses it.
class GlkApp {
public:
    static constexpr int windowWidth = 1920;
    static constexpr int windowHeight = 1080;
    static constexpr uint32_t PARTICLE_COUNT = 131072;
    static constexpr const char* SCENE_PATH = "resources/scenes/scene0.xml";

    GlkApp();
    ~GlkApp() = default;

    GlkApp(const GlkApp&) = delete;
    GlkApp& operator=(const GlkApp&) = delete;

    void run();

private:
    GlkWindow window{windowWidth, windowHeight, "Glimmerkiln"};
    GlkDevice device{window};
    GlkDescriptor descriptors{device};
    GlkRenderer renderer{window, device};
    ParticleSystem particleSystem{device, PARTICLE_COUNT, glm::vec4{1.3f, -0.2f, -1.8f, 0.0f}};
    std::vector<GlkGameObject> gameObjects;
    std::vector<VkCommandBuffer> computeCommandBuffers;
    GlkGameObject cameraObject = GlkGameObject::create();
    SceneLights lights;
    SceneSettings settings{};
};

}  // namespace glk
