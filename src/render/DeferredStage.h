#pragma once

#include <memory>

#include <vulkan/vulkan.h>

#include "gpu/GlkDevice.h"
#include "render/DeferredRenderSystem.h"
#include "render/GBuffer.h"
#include "render/SsaoResources.h"

namespace glk {

// The off-screen half of a frame at one size: the G-buffer, the SSAO targets and the deferred
// system whose descriptor sets name them. The occlusion the forward pass reads must line up
// with the presented image pixel for pixel, so when the swap chain changes size the three are
// built again at the new size rather than stretched.
class DeferredStage {
public:
    DeferredStage(GlkDevice& device, VkExtent2D extent);

    DeferredStage(const DeferredStage&) = delete;
    DeferredStage& operator=(const DeferredStage&) = delete;

    // The device must be idle: the old targets may still be read by frames in flight.
    void resize(VkExtent2D extent);

    VkExtent2D extent() const { return parts_->gbuffer.extent(); }
    GBuffer& gbuffer() { return parts_->gbuffer; }
    SsaoResources& ssao() { return parts_->ssao; }
    DeferredRenderSystem& system() { return parts_->system; }

private:
    // Declared in building order, so the system goes before the targets it borrows.
    struct Parts {
        Parts(GlkDevice& device, VkExtent2D extent);
        GBuffer gbuffer;
        SsaoResources ssao;
        DeferredRenderSystem system;
    };

    GlkDevice& device_;
    std::unique_ptr<Parts> parts_;
};

}  // namespace glk
