#pragma once

#include <vulkan/vulkan.h>

#include "gpu/Owned.h"

namespace glk {

// An image together with the one memory block bound to it; the image goes before its memory.
// Views are separate owners, declared after the image they show.
class GpuImage {
public:
    GpuImage() = default;
    GpuImage(Owned<VkDeviceMemory> memory, Owned<VkImage> image)
        : memory_{std::move(memory)}, image_{std::move(image)} {}

    VkImage image() const { return image_.get(); }
    VkDeviceMemory memory() const { return memory_.get(); }
    explicit operator bool() const { return static_cast<bool>(image_); }

private:
    Owned<VkDeviceMemory> memory_;
    Owned<VkImage> image_;
};

}  // namespace glk
