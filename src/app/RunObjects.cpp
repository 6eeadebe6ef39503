#include "app/RunObjects.h"

#include "app/GlkApp.h"
#include "render/Particle.h"

namespace glk {

RunObjects::RunObjects(GlkApp& app)
    : startExtent{app.renderer().swapChainExtent()},
      gbuffer{app.device(), startExtent},
      ssao{app.device(), startExtent},
      deferredSystem{app.device(), gbuffer, ssao},
      forwardSystem{app.device(), app.renderer().presentRenderPass(), app.descriptors(), app.lights()},
      composer{app.renderer(), app.descriptors(), app.computeCommandBuffers(), app.particleSystem(),
               deferredSystem, forwardSystem, app.gameObjects()},
      idleGuard{app.device()} {
    forwardSystem.uploadParticles(app.particleSystem());
    forwardSystem.createParticleDescriptorSets(VkDeviceSize{app.particleSystem().particleCount()} * sizeof(Particle));
    // Written once: the blurred occlusion image is refreshed in place every frame.
    app.descriptors().writeOcclusionImage(ssao.blurredImageInfo());
}

}  // namespace glk
