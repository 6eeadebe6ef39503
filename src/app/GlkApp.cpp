/*
 * Builds the program's long-lived parts, loads the scene and runs the frame loop until the window
 * is asked to close. Each iteration polls input, applies the mode and tool keys, updates the
 * camera object from the path or the keyboard, and draws through the composer. Both camera modes
 * write the same camera object, so manual control carries on from the pose the path left behind.
 */
#include "app/GlkApp.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <iostream>
#include <map>

#include "app/CameraPath.h"
#include "app/FrameObservers.h"
#include "app/FreeLookController.h"
#include "app/ModeControls.h"
#include "app/RunObjects.h"
#include "app/ScreenshotTaker.h"
#include "app/ToolKeys.h"
#include "assets/GlkModel.h"
#include "assets/SceneLoader.h"
#include "overlay/Overlay.h"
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

// Reports a key as held, not as newly pressed; ModeControls compares it with the previous frame to
// act once per press.
bool keyDown(GLFWwindow* window, int key) { return glfwGetKey(window, key) == GLFW_PRESS; }

}  // namespace

// The excess is dropped: with a duration of 10, 9.99 + 0.02 restarts at 0 and not at 0.01, while a
// sum of exactly 10 is kept and shows the last keyframe.
float GlkApp::nextPathTime(float pathTime, float frameTime, float pathDuration) {
    const float next = pathTime + frameTime;
    return next > pathDuration ? 0.0f : next;
}

// Sets both view and projection, so calling it every frame also picks up a changed aspect ratio.
void GlkApp::aimCamera(GlkCamera& camera, const GlkGameObject& cameraObject, float aspect) {
    camera.setViewFromEuler(cameraObject.transform.translation, cameraObject.transform.rotation);
    camera.setPerspective(FIELD_OF_VIEW, aspect, NEAR_PLANE, FAR_PLANE);
}

GlkApp::GlkApp() : GlkApp(Config{}) {}

// The initialisers depend on the declaration order in the class: the device is built from the
// window, and the later parts from the device.
GlkApp::GlkApp(const Config& config)
    : window_{config.width, config.height, config.title, config.windowMode},
      device_{window_},
      descriptors_{device_},
      renderer_{window_, device_},
      particleSystem_{device_, PARTICLE_COUNT, glm::vec4{1.3f, -0.2f, -1.8f, 0.0f},
                      config.particleSeed.value_or(ParticleSystem::timeSeed())} {
    loadScene(device_, config.scenePath, gameObjects_, cameraObject_, lights_, settings_);
    // Texture ids are process-wide and a model that failed part-way has used some, so each
    // texture goes into the slot its id names rather than the next free one.
    std::map<uint32_t, VkDescriptorImageInfo> textures;
    for (const GlkGameObject& object : gameObjects_) {
        // merge leaves an id that is already in the map alone, so a texture reported by several
        // objects keeps a single entry.
        textures.merge(object.model->collectTextureSlots());
    }
    descriptors_.bindTextureSlots(textures);
    // One buffer per frame in flight, so a new one can be recorded while an earlier frame's is
    // still executing.
    computeCommandBuffers_ = device_.allocateComputeCommandBuffers(GlkSwapChain::FRAMES_IN_FLIGHT);
}

void GlkApp::run() {
    const VkExtent2D extentAtStart = renderer_.swapChainExtent();
    std::cout << "Swap chain extent: " << extentAtStart.width << "x" << extentAtStart.height << std::endl;
    RunObjects objects{*this};

    GlkCamera camera;
    FreeLookController controller;
    CameraPath cameraPath = CameraPath::standardPath();
    float pathTime = 0.0f;
    auto previousTime = std::chrono::steady_clock::now();
    ModeControls controls{settings_};
    Overlay overlay{device_, renderer_};
    ScreenshotTaker screenshot{device_, renderer_};
    ToolKeys toolKeys;
    printControls();

    while (!window_.isCloseRequested()) {
        glfwPollEvents();
        GLFWwindow* handle = window_.handle();
        // True only when M has just switched to automatic mode. The path time is reset before it
        // is advanced below, so the first pose shown lies one frame time into the path.
        if (controls.update({keyDown(handle, GLFW_KEY_M), keyDown(handle, GLFW_KEY_O), keyDown(handle, GLFW_KEY_C)},
                            std::cout)) {
            pathTime = 0.0f;
        }
        const ToolKeys::Keys pressed = toolKeys.update({keyDown(handle, GLFW_KEY_F1), keyDown(handle, GLFW_KEY_F12)});
        if (pressed.overlay) {
            overlay.toggle();
        }
        if (pressed.screenshot) {
            screenshot.request(std::cerr);
        }
        const float aspect = renderer_.aspectRatio();
        const auto now = std::chrono::steady_clock::now();
        // Nanoseconds divided by 1e9 give seconds: 16,000,000 becomes 0.016. The steady clock
        // keeps changes to the system time out of the animation.
        const float frameTime =
            static_cast<float>(std::chrono::duration_cast<std::chrono::nanoseconds>(now - previousTime).count()) /
            1000000000.0f;
        previousTime = now;

        if (controls.autoMode()) {
            pathTime = nextPathTime(pathTime, frameTime, cameraPath.duration());
            cameraPath.applyAt(pathTime, cameraObject_);
        } else {
            controller.update(handle, frameTime, cameraObject_);
        }
        aimCamera(camera, cameraObject_, aspect);
        // Must come before drawFrame, whose state takes its extent from objects.deferred and needs
        // the size that matches the current swap chain.
        objects.followSwapChain(*this);
        overlay.frameTime(frameTime);
        overlay.setStatus({controls.autoMode(), controls.ssaoOn(), controls.debugMode()});
        // The two adds below fill FrameObservers::CAPACITY when both are non-null; a third
        // observer needs a larger capacity, or add throws.
        FrameObservers observers;
        observers.add(overlay.passObserver());
        observers.add(screenshot.pending() ? &screenshot : nullptr);
        // The result is ignored: when the renderer skips a frame, the next iteration simply tries
        // again with fresh input and time.
        objects.composer.drawFrame(
            {frameTime, objects.deferred.extent(), controls.debugMode(), controls.ssaoOn(), &camera},
            observers.active(), overlay.visible() ? &overlay : nullptr);
        // Runs in every iteration, including those with no screenshot pending or a skipped frame.
        screenshot.finish(std::cout, std::cerr);
    }
}

}  // namespace glk
