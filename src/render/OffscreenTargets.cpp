/*
 * Fills in the sampler settings shared by the offscreen passes, leaving the filter, mipmap mode,
 * address mode and error text to the caller.
 */
#include "render/OffscreenTargets.h"

namespace glk {

Owned<VkSampler> makeBaseLevelSampler(const GlkDevice& device, VkFilter filter, VkSamplerMipmapMode mipmapMode,
                                      VkSamplerAddressMode addressMode, const char* failureMessage) {
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = filter;
    info.minFilter = filter;
    info.mipmapMode = mipmapMode;
    info.addressModeU = addressMode;
    info.addressModeV = addressMode;
    info.addressModeW = addressMode;
    info.mipLodBias = 0.0f;
    info.anisotropyEnable = VK_FALSE;
    info.maxAnisotropy = 1.0f;
    info.compareEnable = VK_FALSE;
    info.compareOp = VK_COMPARE_OP_ALWAYS;
    info.minLod = 0.0f;
    // With both limits at 0 the level of detail is clamped to the base level, so the mipmap mode
    // cannot bring in another level.
    info.maxLod = 0.0f;
    info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
    info.unnormalizedCoordinates = VK_FALSE;
    return device.create(info, failureMessage);
}

}  // namespace glk
