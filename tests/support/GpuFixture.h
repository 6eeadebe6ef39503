#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include "gpu/GlkDevice.h"
#include "window/GlkWindow.h"

namespace glk::test {

// One small window and one device for the whole test process: creating a device per test
// would only repeat the driver's start-up cost. Every GPU test fails on any message from the
// validation layer that arrived while it ran.
class GpuTest : public ::testing::Test {
protected:
    static GlkWindow& window();
    static GlkDevice& device();

    void SetUp() override;
    void TearDown() override;

private:
    uint32_t messagesBefore_ = 0;
};

// Copies a buffer (created with VK_BUFFER_USAGE_TRANSFER_SRC_BIT) back to the host.
std::vector<uint8_t> readBuffer(const GlkDevice& device, VkBuffer buffer, VkDeviceSize size);

// Copies mip 0, layer 0 of an image (created with VK_IMAGE_USAGE_TRANSFER_SRC_BIT) back to the
// host, tightly packed, and returns it to `layout` afterwards. The image must be in `layout`.
std::vector<uint8_t> readImage(const GlkDevice& device, VkImage image, VkImageLayout layout, uint32_t width,
                               uint32_t height, uint32_t bytesPerTexel,
                               VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT);

// A host-visible buffer filled with the given bytes, destroyed with the object.
class HostBuffer {
public:
    HostBuffer(const GlkDevice& device, VkDeviceSize size, VkBufferUsageFlags usage, const void* data = nullptr);

    VkBuffer buffer() const { return buffer_.buffer(); }
    std::vector<uint8_t> contents() const;

private:
    GpuBuffer buffer_;
};

}  // namespace glk::test
