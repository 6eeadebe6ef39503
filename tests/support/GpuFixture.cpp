/*
 * Gives GPU tests one window and device, built on first use and shared from then on, and compares
 * the validation message count around each test. The readback helpers copy a buffer or image into
 * a host-visible staging buffer and return its bytes, so tests can check results on the CPU.
 */
#include "GpuFixture.h"

#include <cstring>
#include <memory>

namespace glk::test {

namespace {

struct GpuContext {
    // The window is declared first because the device is built from it; destruction then runs in
    // reverse, device before window.
    GlkWindow window{256, 256, "Glimmerkiln tests", GlkWindow::Mode::Windowed};
    GlkDevice device{window};
};

GpuContext& context() {
    static auto instance = std::make_unique<GpuContext>();
    return *instance;
}

void imageBarrier(VkCommandBuffer commandBuffer, VkImage image, VkImageAspectFlags aspect, VkImageLayout from,
                  VkImageLayout to, VkAccessFlags srcAccess, VkAccessFlags dstAccess) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    // Covers mip level 0 and array layer 0 only.
    barrier.subresourceRange = {aspect, 0, 1, 0, 1};
    barrier.srcAccessMask = srcAccess;
    barrier.dstAccessMask = dstAccess;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &barrier);
}

}  // namespace

GlkWindow& GpuTest::window() { return context().window; }
GlkDevice& GpuTest::device() { return context().device; }

void GpuTest::SetUp() {
    // Counted before the shared device is first built: a message raised while building it then
    // fails the first test instead of none.
    messagesBefore_ = GlkDevice::validationMessageCount();
    device();
}

void GpuTest::TearDown() {
    // Waiting first lets work the test left running finish before the counts are compared.
    vkDeviceWaitIdle(device().logicalDevice());
    EXPECT_EQ(GlkDevice::validationMessageCount(), messagesBefore_)
        << "the validation layer reported problems (see the \"validation layer: \" lines above)";
}

HostBuffer::HostBuffer(const GlkDevice& device, VkDeviceSize size, VkBufferUsageFlags usage, const void* data)
    : buffer_{
          device.makeBuffer(size, usage, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)} {
    // Without data the buffer's contents stay unset, which suits a copy destination.
    if (data != nullptr) {
        buffer_.write(data, size, "failed to map a test buffer!");
    }
}

std::vector<uint8_t> HostBuffer::contents() const {
    std::vector<uint8_t> bytes(buffer_.size());
    // The memory is host-coherent, so the mapped bytes need no explicit invalidation before being
    // read.
    std::memcpy(bytes.data(), buffer_.map("failed to map a test buffer!"), bytes.size());
    buffer_.unmap();
    return bytes;
}

std::vector<uint8_t> readBuffer(const GlkDevice& device, VkBuffer buffer, VkDeviceSize size) {
    // Vulkan requires the source buffer to have been created with transfer-source usage.
    HostBuffer staging{device, size, VK_BUFFER_USAGE_TRANSFER_DST_BIT};
    device.copyBufferToBuffer(buffer, staging.buffer(), size);
    return staging.contents();
}

std::vector<uint8_t> readImage(const GlkDevice& device, VkImage image, VkImageLayout layout, uint32_t width,
                               uint32_t height, uint32_t bytesPerTexel, VkImageAspectFlags aspect) {
    // The first factor is widened so that the product is computed in 64 bits; a 4 x 2 image with 4
    // bytes per texel needs 32.
    const VkDeviceSize size = VkDeviceSize{width} * height * bytesPerTexel;
    HostBuffer staging{device, size, VK_BUFFER_USAGE_TRANSFER_DST_BIT};
    VkCommandBuffer commandBuffer = device.beginOneTimeCommands();
    // `layout` must be the image's current layout, or the transition may discard its contents.
    imageBarrier(commandBuffer, image, aspect, layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_MEMORY_WRITE_BIT,
                 VK_ACCESS_TRANSFER_READ_BIT);
    // Zeroed row length and image height mean tightly packed rows, which is what `size` assumes.
    VkBufferImageCopy region{};
    region.imageSubresource = {aspect, 0, 0, 1};
    region.imageExtent = {width, height, 1};
    vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging.buffer(), 1, &region);
    // Puts the image back into the layout it came in, so the caller can go on using it as before.
    imageBarrier(commandBuffer, image, aspect, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, layout,
                 VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT);
    device.submitOneTimeCommands(commandBuffer);
    return staging.contents();
}

}  // namespace glk::test
