/*
 * Copies a swap chain image into a host-visible buffer on the GPU and later turns those bytes into
 * RGB rows or a PNG. The constructor fixes extent and format, and both the copy and the unpacking
 * rely on them, so images of another size or format need a new object. There is one buffer, so a
 * second recorded copy overwrites the first. The order is recordCopy, submission, a wait for that
 * frame to finish, then rgbPixels or writePng; nothing here does the waiting.
 */
#include "gpu/SwapChainCapture.h"

#include <stb_image_write.h>

#include <stdexcept>

#include "core/VkCheck.h"
#include "gpu/CommandRecording.h"

namespace glk {

bool SwapChainCapture::storesBlueFirst(VkFormat format) {
    return format == VK_FORMAT_B8G8R8A8_SRGB || format == VK_FORMAT_B8G8R8A8_UNORM;
}

// The copy moves raw bytes without conversion, so the unpacking needs four one-byte channels per
// pixel; sRGB images give their encoded values.
bool SwapChainCapture::isCopyable(VkFormat format) {
    return storesBlueFirst(format) || format == VK_FORMAT_R8G8B8A8_SRGB || format == VK_FORMAT_R8G8B8A8_UNORM;
}

SwapChainCapture::SwapChainCapture(const GlkDevice& device, VkExtent2D extent, VkFormat format)
    : device_{device}, extent_{extent}, format_{format}, size_{VkDeviceSize{extent.width} * extent.height * 4} {
    if (!isCopyable(format)) {
        throw std::runtime_error("screenshots need an 8-bit RGBA or BGRA swap chain");
    }
    // Coherent memory lets rgbPixels read the mapping without invalidating it first.
    buffer_ = device.makeBuffer(size_, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    device.nameObject(buffer_, "swap chain capture buffer");
}

void SwapChainCapture::recordCopy(VkCommandBuffer commandBuffer, VkImage image) const {
    // The presentation pass's colour writes are done before the copy reads them.
    const VkImageMemoryBarrier toCopy =
        colorImageBarrier(image, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                          VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT);
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         0, 0, nullptr, 0, nullptr, 1, &toCopy);

    VkBufferImageCopy region{};
    region.bufferOffset = 0;
    // Zero for row length and image height means tightly packed by imageExtent, so pixel i starts
    // at byte i * 4, as rgbPixels expects.
    region.bufferRowLength = 0;
    region.bufferImageHeight = 0;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageOffset = {0, 0, 0};
    region.imageExtent = {extent_.width, extent_.height, 1};
    vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer_.buffer(), 1, &region);

    // Presentation waits on the frame's semaphore, which covers the copy; only the layout
    // has to go back.
    const VkImageMemoryBarrier toPresent =
        colorImageBarrier(image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 0, 0);
    // Coherent memory does not replace this barrier: it makes the transfer writes available to
    // host reads once the frame's completion has been waited for.
    VkBufferMemoryBarrier toHost{};
    toHost.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    toHost.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.buffer = buffer_.buffer();
    toHost.offset = 0;
    toHost.size = VK_WHOLE_SIZE;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT | VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1, &toHost,
                         1, &toPresent);
}

std::vector<uint8_t> SwapChainCapture::rgbPixels() const {
    void* mapped = buffer_.map("failed to map memory!");
    const auto* source = static_cast<const uint8_t*>(mapped);
    const size_t pixelCount = size_t{extent_.width} * extent_.height;
    const bool blueFirst = storesBlueFirst(format_);
    std::vector<uint8_t> rgb(pixelCount * 3);
    for (size_t i = 0; i < pixelCount; ++i) {
        const uint8_t* pixel = source + i * 4;
        // Swaps red and blue where needed and drops alpha: stored bytes 10, 20, 30, 255 in a BGRA
        // image become 30, 20, 10.
        rgb[i * 3 + 0] = pixel[blueFirst ? 2 : 0];
        rgb[i * 3 + 1] = pixel[1];
        rgb[i * 3 + 2] = pixel[blueFirst ? 0 : 2];
    }
    buffer_.unmap();
    return rgb;
}

void SwapChainCapture::writePng(const std::string& path) const {
    const std::vector<uint8_t> rgb = rgbPixels();
    const int width = static_cast<int>(extent_.width);
    const int height = static_cast<int>(extent_.height);
    if (stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) == 0) {
        throw std::runtime_error("could not write the screenshot " + path);
    }
}

}  // namespace glk
