#pragma once

#include <cstdint>
#include <vector>

#include <vulkan/vulkan.h>

#include "pipeline/GlkDescriptor.h"
#include "present/FramePass.h"
#include "present/FramePassObserver.h"
#include "present/GlkRenderer.h"
#include "present/PresentPassLayer.h"
#include "render/DeferredStage.h"
#include "render/ForwardRenderSystem.h"
#include "render/ParticleSystem.h"
#include "scene/GlkCamera.h"
#include "scene/GlkGameObject.h"

namespace glk {

// What changes from one frame to the next.
struct FrameState {
    float frameTime = 0.0f;
    VkExtent2D screenExtent{};  // of the swap chain and the off-screen targets alike
    int32_t debugMode = 0;
    bool ssaoOn = true;
    const GlkCamera* camera = nullptr;
};

// The fixed pass sequence that turns one frame's state into one presented image: the deferred
// passes (or only the occlusion clear), the forward objects, the particle simulation and the
// particle points, then submission and presentation.
class FrameComposer {
public:
    FrameComposer(GlkRenderer& renderer, GlkDescriptor& descriptors,
                  const std::vector<VkCommandBuffer>& computeCommandBuffers, const ParticleSystem& particleSystem,
                  DeferredStage& deferred, ForwardRenderSystem& forwardSystem,
                  const std::vector<GlkGameObject>& gameObjects);

    // Returns false when the renderer skipped the frame to rebuild its swap chain.
    bool drawFrame(const FrameState& state, FramePassObserver* observer = nullptr, PresentPassLayer* layer = nullptr);

    static constexpr float PARTICLE_FACTOR = 0.6f;

private:
    void recordDeferredPasses(VkCommandBuffer commandBuffer, const FrameState& state, FramePassObserver* observer);
    void recordParticles(VkCommandBuffer commandBuffer, const FrameState& state, FramePassObserver* observer);

    GlkRenderer& renderer_;
    GlkDescriptor& descriptors_;
    const std::vector<VkCommandBuffer>& computeCommandBuffers_;
    const ParticleSystem& particleSystem_;
    DeferredStage& deferred_;
    ForwardRenderSystem& forwardSystem_;
    const std::vector<GlkGameObject>& gameObjects_;
};

}  // namespace glk
