#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gpu/GlkDevice.h"

namespace glk {

// Reads a presented image back for a screenshot. The copy is recorded into the frame's own
// command buffer between the end of its presentation pass and its submission: once an image
// is handed to presentation it may no longer be read.
class SwapChainCapture {
public:
    // Throws for a format that is not 8-bit RGBA or BGRA.
    SwapChainCapture(const GlkDevice& device, VkExtent2D extent, VkFormat format);

    SwapChainCapture(const SwapChainCapture&) = delete;
    SwapChainCapture& operator=(const SwapChainCapture&) = delete;

    // The image is in the presentation layout and goes back to it.
    void recordCopy(VkCommandBuffer commandBuffer, VkImage image) const;
    // Once the copying frame has completed: its pixels as tightly packed RGB rows, top first.
    std::vector<uint8_t> rgbPixels() const;
    // Throws when the file cannot be written.
    void writePng(const std::string& path) const;

    static bool storesBlueFirst(VkFormat format);
    static bool isCopyable(VkFormat format);

private:
    const GlkDevice& device_;
    VkExtent2D extent_;
    VkFormat format_;
    VkDeviceSize size_;
    GpuBuffer buffer_;
};

}  // namespace glk
