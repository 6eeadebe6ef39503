/*
 * Builds the drawing stages in member order, because the composer is handed the deferred and
 * forward stages constructed before it. The constructor body then uploads the particles and points
 * the descriptors at the blurred occlusion image. Between frames, followSwapChain compares the
 * deferred stage's extent with the swap chain's and rebuilds on a difference.
 */
#include "app/RunObjects.h"

#include "app/GlkApp.h"
#include "core/VkCheck.h"
#include "pipeline/Particle.h"

namespace glk {

RunObjects::RunObjects(GlkApp& app)
    : startExtent{app.renderer().swapChainExtent()},
      deferred{app.device(), startExtent},
      forwardSystem{app.device(), app.renderer().presentRenderPass(), app.descriptors(), app.lights()},
      composer{app.renderer(), app.descriptors(), app.computeCommandBuffers(), app.particleSystem(),
               deferred, forwardSystem, app.gameObjects()},
      idleGuard{app.device()} {
    forwardSystem.uploadParticles(app.particleSystem());
    forwardSystem.createParticleDescriptorSets(VkDeviceSize{app.particleSystem().particleCount()} * sizeof(Particle));
    // Written once per size: the blurred occlusion image is refreshed in place every frame.
    app.descriptors().writeOcclusionImage(deferred.ssao().blurredImageInfo());
}

bool RunObjects::followSwapChain(GlkApp& app) {
    const VkExtent2D extent = app.renderer().swapChainExtent();
    const VkExtent2D current = deferred.extent();
    if (extent.width == current.width && extent.height == current.height) {
        return false;
    }
    vkCheck(vkDeviceWaitIdle(app.device().logicalDevice()), "failed to wait for the device!");
    deferred.resize(extent);
    // The resize remakes the targets, so the descriptor must name the new image; the wait above
    // ensures no submitted frame still uses either.
    app.descriptors().writeOcclusionImage(deferred.ssao().blurredImageInfo());
    return true;
}

}  // namespace glk
