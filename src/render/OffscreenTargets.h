#pragma once

#include <vulkan/vulkan.h>

#include "gpu/GlkDevice.h"

namespace glk {

// A sampler that reads only the base level, without anisotropy or comparison.
Owned<VkSampler> makeBaseLevelSampler(const GlkDevice& device, VkFilter filter, VkSamplerMipmapMode mipmapMode,
                                      VkSamplerAddressMode addressMode, const char* failureMessage);

}  // namespace glk
