#include "render/DeferredStage.h"

namespace glk {

DeferredStage::Parts::Parts(GlkDevice& device, VkExtent2D extent)
    : gbuffer{device, extent}, ssao{device, extent}, system{device, gbuffer, ssao} {}

DeferredStage::DeferredStage(GlkDevice& device, VkExtent2D extent)
    : device_{device}, parts_{std::make_unique<Parts>(device, extent)} {}

void DeferredStage::resize(VkExtent2D extent) {
    // The old set goes first: at full size the targets are large, and two sets need not coexist.
    parts_.reset();
    parts_ = std::make_unique<Parts>(device_, extent);
}

}  // namespace glk
