#pragma once

#include <vulkan/vulkan.h>

#include "gpu/GlkDevice.h"

namespace glk {

// A sampler that reads only the base level, without anisotropy or comparison.
VkSampler makeBaseLevelSampler(const GlkDevice& device, VkFilter filter, VkSamplerMipmapMode mipmapMode,
                               VkSamplerAddressMode addressMode, const char* failureMessage);

// Destroys a view, its image and the image's memory (each only if present) and nulls them.
void destroyImageTarget(VkDevice device, VkImageView& view, VkImage& image, VkDeviceMemory& memory);

}  // namespace glk
