/*
 * Records one frame's passes in a fixed order and has the renderer submit them. The off-screen
 * deferred passes come first, then the present pass with forward objects, particles and an
 * optional layer. An optional observer hears where passes begin and end, through PassScope on the
 * frame's command buffer and through ComputePassRelay for the compute dispatch. The composer
 * stores references, so everything given to its constructor must outlive it.
 */
#include "app/FrameComposer.h"

#include <optional>

#include "assets/ForwardPushConstants.h"
#include "pipeline/Particle.h"

namespace glk {

namespace {

// Reports the pass's begin on construction and its end on destruction, so the two stay paired even
// when the enclosing block returns early. With a null observer it does nothing.
class PassScope {
public:
    PassScope(FramePassObserver* observer, VkCommandBuffer commandBuffer, FramePass pass)
        : observer_{observer}, commandBuffer_{commandBuffer}, pass_{pass} {
        if (observer_ != nullptr) {
            observer_->passBegins(commandBuffer_, pass_);
        }
    }
    ~PassScope() {
        if (observer_ != nullptr) {
            observer_->passEnds(commandBuffer_, pass_);
        }
    }
    // A copy would report the end of the same pass a second time.
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;

private:
    FramePassObserver* observer_;
    VkCommandBuffer commandBuffer_;
    FramePass pass_;
};

// The compute command buffer is recorded deep inside the renderer; this hands its dispatch
// boundaries to the frame's observer as one more pass.
class ComputePassRelay : public DispatchObserver {
public:
    explicit ComputePassRelay(FramePassObserver& observer) : observer_{observer} {}
    // Passes on the buffer the dispatch is recorded into, so an observer that records commands of
    // its own must use this buffer and not the frame's.
    void dispatchBegins(VkCommandBuffer commandBuffer) override {
        observer_.passBegins(commandBuffer, FramePass::ParticleCompute);
    }
    void dispatchEnds(VkCommandBuffer commandBuffer) override {
        observer_.passEnds(commandBuffer, FramePass::ParticleCompute);
    }

private:
    FramePassObserver& observer_;
};

}  // namespace

FrameComposer::FrameComposer(GlkRenderer& renderer, GlkDescriptor& descriptors,
                             const std::vector<VkCommandBuffer>& computeCommandBuffers,
                             const ParticleSystem& particleSystem, DeferredStage& deferred,
                             ForwardRenderSystem& forwardSystem, const std::vector<GlkGameObject>& gameObjects)
    : renderer_{renderer},
      descriptors_{descriptors},
      computeCommandBuffers_{computeCommandBuffers},
      particleSystem_{particleSystem},
      deferred_{deferred},
      forwardSystem_{forwardSystem},
      gameObjects_{gameObjects} {}

// state.camera must not be null: it is dereferenced in the forward and particle steps of every
// recorded frame.
bool FrameComposer::drawFrame(const FrameState& state, FramePassObserver* observer, PresentPassLayer* layer) {
    VkCommandBuffer commandBuffer = renderer_.startFrame();
    // Nothing has been recorded yet and the observer has not heard of this frame, so returning
    // here leaves no begin without an end.
    if (commandBuffer == VK_NULL_HANDLE) {
        return false;
    }
    if (observer != nullptr) {
        observer->frameStarted(commandBuffer);
    }
    // These passes must be finished before the present pass opens, because rendering passes cannot
    // nest in one command buffer and the forward objects read the occlusion produced here.
    recordDeferredPasses(commandBuffer, state, observer);

    renderer_.openPresentPass(commandBuffer);
    {
        PassScope scope{observer, commandBuffer, FramePass::ForwardObjects};
        forwardSystem_.renderGameObjects(commandBuffer, gameObjects_, *state.camera, state.frameTime,
                                         state.screenExtent, state.debugMode);
    }
    recordParticles(commandBuffer, state, observer);
    // Recorded last, so the layer lands on top of the objects and particles. It gets no PassScope,
    // so the observer is not told of it here.
    if (layer != nullptr) {
        layer->record(commandBuffer);
    }
    renderer_.closePresentPass(commandBuffer);
    // Comes after the present pass is closed and before the frame is finished, so an observer can
    // still record commands that are not allowed inside a rendering pass, such as image copies.
    if (observer != nullptr) {
        observer->frameRecorded(commandBuffer);
    }
    renderer_.finishFrame(true);
    return true;
}

void FrameComposer::recordDeferredPasses(VkCommandBuffer commandBuffer, const FrameState& state,
                                         FramePassObserver* observer) {
    DeferredRenderSystem& deferredSystem = deferred_.system();
    // With SSAO off, Blur is the only deferred pass the observer sees; an observer must not count
    // on Geometry and Ssao being reported in each frame.
    if (!state.ssaoOn) {
        // Beginning the blur pass clears the occlusion the forward pass reads to 1.0.
        PassScope scope{observer, commandBuffer, FramePass::Blur};
        deferredSystem.beginBlurPass(commandBuffer);
        deferredSystem.endPass(commandBuffer);
        return;
    }
    {
        // Each block closes its scope before the next pass starts, so the observer sees these
        // passes one after another and not nested.
        PassScope scope{observer, commandBuffer, FramePass::Geometry};
        deferredSystem.beginGeometryPass(commandBuffer);
        deferredSystem.renderGeometry(commandBuffer, gameObjects_, *state.camera);
        deferredSystem.endPass(commandBuffer);
    }
    {
        PassScope scope{observer, commandBuffer, FramePass::Ssao};
        deferredSystem.beginSsaoPass(commandBuffer);
        deferredSystem.renderSsao(commandBuffer, *state.camera);
        deferredSystem.endPass(commandBuffer);
    }
    {
        PassScope scope{observer, commandBuffer, FramePass::Blur};
        deferredSystem.beginBlurPass(commandBuffer);
        deferredSystem.renderBlur(commandBuffer, *state.camera);
        deferredSystem.endPass(commandBuffer);
    }
}

void FrameComposer::recordParticles(VkCommandBuffer commandBuffer, const FrameState& state,
                                    FramePassObserver* observer) {
    const TransformComponent& emitter = particleSystem_.transform();
    GlkPipeline& particlePipeline = forwardSystem_.particlePipeline();
    const uint32_t count = particleSystem_.particleCount();

    forwardSystem_.bindParticlePipeline(commandBuffer);
    // The particle record keeps the defaults of a fresh record except the transform.
    ForwardPushConstants record{};
    // Applied from right to left: model space to world, then to the camera's view, then to clip
    // space.
    record.mvp = state.camera->projection * state.camera->view * emitter.modelMatrix();
    // Vulkan wants the stage flags to name every stage of the layout ranges this write overlaps,
    // so a change to the particle layout's ranges must be matched here.
    vkCmdPushConstants(commandBuffer, forwardSystem_.particleLayout(),
                       VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, sizeof(ForwardPushConstants),
                       &record);

    ParticleComputeParams params{};
    params.deltaTime = state.frameTime;
    params.emitterPosition[0] = emitter.translation.x;
    params.emitterPosition[1] = emitter.translation.y;
    params.emitterPosition[2] = emitter.translation.z;
    params.factor = PARTICLE_FACTOR;
    // The relay holds a reference and cannot exist without an observer, hence the optional; when
    // it stays empty, a null pointer is passed below.
    std::optional<ComputePassRelay> relay;
    if (observer != nullptr) {
        relay.emplace(*observer);
    }
    // The simulation has its own command buffer, so this call can be made while the present pass
    // is open on the frame's buffer. params and relay are locals, so neither pointer may be kept
    // beyond the call.
    renderer_.submitComputeFrame(computeCommandBuffers_, descriptors_, particlePipeline.computeLayout(),
                                 particlePipeline.computePipeline(), count, &params,
                                 forwardSystem_.particleParamMapped(), relay ? &*relay : nullptr);
    // Opened after the compute call, so that ParticleCompute is not reported inside ParticleDraw.
    PassScope scope{observer, commandBuffer, FramePass::ParticleDraw};
    renderer_.drawParticleVertices(commandBuffer, particlePipeline.storageBuffers(), count);
}

}  // namespace glk
