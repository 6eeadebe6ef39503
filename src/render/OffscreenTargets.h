#pragma once

#include <vulkan/vulkan.h>

#include "gpu/GlkDevice.h"

namespace glk {

// Create-info of a single-level 2D image in optimal tiling, undefined at first.
VkImageCreateInfo offscreenImageInfo(VkFormat format, VkExtent2D extent, VkImageUsageFlags usage);

// A 2D view of mip 0, layer 0; throws `failureMessage` when the driver refuses.
VkImageView makeImageView(const GlkDevice& device, VkImage image, VkFormat format, VkImageAspectFlags aspect,
                          const char* failureMessage);

// A sampler that reads only the base level, without anisotropy or comparison.
VkSampler makeBaseLevelSampler(const GlkDevice& device, VkFilter filter, VkSamplerMipmapMode mipmapMode,
                               VkSamplerAddressMode addressMode, const char* failureMessage);

// Destroys a view, its image and the image's memory (each only if present) and nulls them.
void destroyImageTarget(VkDevice device, VkImageView& view, VkImage& image, VkDeviceMemory& memory);

}  // namespace glk
