#pragma once

#include <vulkan/vulkan.h>

#include "app/FrameComposer.h"
#include "gpu/GlkDevice.h"
#include "render/DeferredStage.h"
#include "render/ForwardRenderSystem.h"

namespace glk {

class GlkApp;

// The objects that live only while frames are drawn, for the program's loop and for a
// measurement alike. They are sized by the swap chain's extent at the start, wired to the
// application's particles and descriptors, and end with the frame sequence over them.
struct RunObjects {
    explicit RunObjects(GlkApp& app);

    // After the swap chain has changed size, waits for the device and rebuilds the off-screen
    // targets at the new size, so that occlusion keeps lining up with the geometry. Returns
    // whether it did; between resizes it costs one comparison.
    bool followSwapChain(GlkApp& app);

    RunObjects(const RunObjects&) = delete;
    RunObjects& operator=(const RunObjects&) = delete;

    // Frames may still be in flight when the objects go, normally or by an error; declared
    // last, this waits for the device before any other member is destroyed.
    class IdleGuard {
    public:
        explicit IdleGuard(const GlkDevice& device) : device_{device} {}
        // A destructor cannot report a lost device; whatever failed is reported by the frame
        // that met it first.
        ~IdleGuard() { vkDeviceWaitIdle(device_.logicalDevice()); }
        IdleGuard(const IdleGuard&) = delete;
        IdleGuard& operator=(const IdleGuard&) = delete;

    private:
        const GlkDevice& device_;
    };

    VkExtent2D startExtent;
    DeferredStage deferred;
    ForwardRenderSystem forwardSystem;
    FrameComposer composer;
    IdleGuard idleGuard;
};

}  // namespace glk
