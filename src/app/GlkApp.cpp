#include "app/GlkApp.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <iostream>

#include "app/CameraPath.h"
#include "app/FrameComposer.h"
#include "app/FreeLookController.h"
#include "app/ModeControls.h"
#include "assets/GlkModel.h"
#include "assets/SceneLoader.h"
#include "render/DeferredRenderSystem.h"
#include "render/ForwardRenderSystem.h"
#include "render/GBuffer.h"
#include "render/SsaoResources.h"
#include "scene/GlkCamera.h"

namespace glk {

namespace {

constexpr float FIELD_OF_VIEW = 0.87266463f;  // 50 degrees
constexpr float NEAR_PLANE = 0.1f;
constexpr float FAR_PLANE = 100.0f;

void printControls() {
    std::cout << "\n=== Controls ===\n";
    std::cout << "M: Toggle Camera Animation (Auto/Manual)\n";
    std::cout << "WASD: Move camera (Manual mode)\n";
    std::cout << "Arrow keys: Look around (Manual mode)\n";
    std::cout << "O: Toggle SSAO\n";
    std::cout << "C: Cycle debug mode (Normal/SSAO/Normals/Depth)\n";
    std::cout << "================\n\n" << std::flush;
}

bool keyDown(GLFWwindow* window, int key) { return glfwGetKey(window, key) == GLFW_PRESS; }

// The per-run objects may still be in use by the GPU when the loop ends, normally or by an
// error; this waits for the device before any of them is destroyed.
class IdleBeforeTeardown {
public:
    explicit IdleBeforeTeardown(const GlkDevice& device) : device_{device} {}
    ~IdleBeforeTeardown() { vkDeviceWaitIdle(device_.logicalDevice()); }
    IdleBeforeTeardown(const IdleBeforeTeardown&) = delete;
    IdleBeforeTeardown& operator=(const IdleBeforeTeardown&) = delete;

private:
    const GlkDevice& device_;
};

}  // namespace

GlkApp::GlkApp() {
    loadScene(device, SCENE_PATH, gameObjects, cameraObject, lights, settings);
    std::vector<VkDescriptorImageInfo> textures;
    for (const GlkGameObject& object : gameObjects) {
        const std::vector<VkDescriptorImageInfo> infos = object.model->collectTextureInfos();
        textures.insert(textures.end(), infos.begin(), infos.end());
    }
    descriptors.bindTextures(textures);
    computeCommandBuffers = device.allocateComputeCommandBuffers(GlkSwapChain::FRAMES_IN_FLIGHT);
}

void GlkApp::run() {
    const VkExtent2D startExtent = renderer.swapChainExtent();
    std::cout << "Swap chain extent: " << startExtent.width << "x" << startExtent.height << std::endl;

    GBuffer gbuffer{device, startExtent};
    SsaoResources ssao{device, startExtent};
    DeferredRenderSystem deferredSystem{device, gbuffer, ssao};
    ForwardRenderSystem forwardSystem{device, renderer.presentRenderPass(), descriptors, lights};
    IdleBeforeTeardown idleGuard{device};
    forwardSystem.uploadParticles(particleSystem);
    forwardSystem.createParticleDescriptorSets(VkDeviceSize{particleSystem.particleCount()} * sizeof(Particle));

    GlkCamera camera;
    FreeLookController controller;
    CameraPath cameraPath = CameraPath::standardPath();
    float pathTime = 0.0f;
    auto previousTime = std::chrono::steady_clock::now();
    descriptors.writeOcclusionImage(ssao.blurredImageInfo());
    ModeControls controls{settings};
    printControls();

    FrameComposer composer{renderer, descriptors, computeCommandBuffers, particleSystem,
                           deferredSystem, forwardSystem, gameObjects};
    while (!window.isCloseRequested()) {
        glfwPollEvents();
        GLFWwindow* handle = window.handle();
        if (controls.update({keyDown(handle, GLFW_KEY_M), keyDown(handle, GLFW_KEY_O), keyDown(handle, GLFW_KEY_C)},
                            std::cout)) {
            pathTime = 0.0f;
        }
        const float aspect = renderer.aspectRatio();
        const auto now = std::chrono::steady_clock::now();
        const float frameTime =
            static_cast<float>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - previousTime).count()) /
            1000000000.0f;
        previousTime = now;

        if (controls.autoMode()) {
            pathTime += frameTime;
            if (pathTime > cameraPath.duration()) {
                pathTime = 0.0f;
            }
            cameraPath.applyAt(pathTime, cameraObject);
        } else {
            controller.update(handle, frameTime, cameraObject);
        }
        camera.setViewFromEuler(cameraObject.transform.translation, cameraObject.transform.rotation);
        camera.setPerspective(FIELD_OF_VIEW, aspect, NEAR_PLANE, FAR_PLANE);
        composer.drawFrame({frameTime, startExtent, controls.debugMode(), controls.ssaoOn(), &camera});
    }
}

}  // namespace glk
