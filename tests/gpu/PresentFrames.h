/*
 * Helpers for tests that present frames and then check what was printed and what was shown.
 * CoutCapture diverts std::cout for its lifetime. PresentedImageCopy records a copy of the image
 * into a host buffer, to be read after the submission completes, and expectClearColour checks
 * those bytes against the clear colour.
 */
#pragma once

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "GpuFixture.h"

namespace glk::test {

// Collects everything written to std::cout while it lives.
class CoutCapture {
public:
    // rdbuf installs the new buffer and returns the old one. captured_ must stay declared before
    // saved_, because its buffer is used while saved_ is initialised.
    CoutCapture() : saved_{std::cout.rdbuf(captured_.rdbuf())} {}
    // Runs before captured_ is destroyed, so std::cout is not left pointing at a dead buffer.
    // Nested captures must end in reverse order.
    ~CoutCapture() { std::cout.rdbuf(saved_); }
    CoutCapture(const CoutCapture&) = delete;
    CoutCapture& operator=(const CoutCapture&) = delete;

    std::string text() const { return captured_.str(); }

    // Counts non-overlapping matches anywhere in the text, not whole lines: "aa" occurs twice in
    // "aaaa". The argument must not be empty, as the search would then never advance.
    size_t count(const std::string& line) const {
        const std::string all = captured_.str();
        size_t found = 0;
        for (size_t at = all.find(line); at != std::string::npos; at = all.find(line, at + line.size())) {
            ++found;
        }
        return found;
    }

private:
    std::ostringstream captured_;
    std::streambuf* saved_;
};

// Copies a swap-chain image into host memory from inside the frame that presents it, after
// its presentation pass: the image is then still owned by the application, and the copy
// shows exactly what is handed to presentation.
class PresentedImageCopy {
public:
    // Four bytes per texel; the width is widened first so that the product is computed in 64 bits.
    PresentedImageCopy(const GlkDevice& device, VkExtent2D extent)
        : extent_{extent},
          buffer_{device, VkDeviceSize{extent.width} * extent.height * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT} {}

    // Must be recorded outside a render pass, with the image already in the present layout; it is
    // returned to that layout so that presentation can follow.
    void record(VkCommandBuffer commandBuffer, VkImage image) const {
        barrier(commandBuffer, image, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                VK_ACCESS_MEMORY_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT);
        // The zeroed row length and image height mean tightly packed rows, which the texel
        // indexing in expectClearColour relies on.
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {extent_.width, extent_.height, 1};
        vkCmdCopyImageToBuffer(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer_.buffer(), 1,
                               &region);
        // Presentation needs no destination access mask, hence the 0.
        barrier(commandBuffer, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR,
                VK_ACCESS_TRANSFER_READ_BIT, 0);
    }

    // Valid once the frame's submission has completed.
    std::vector<uint8_t> texels() const { return buffer_.contents(); }
    VkExtent2D extent() const { return extent_; }

private:
    static void barrier(VkCommandBuffer commandBuffer, VkImage image, VkImageLayout from, VkImageLayout to,
                        VkAccessFlags srcAccess, VkAccessFlags dstAccess) {
        VkImageMemoryBarrier info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        info.oldLayout = from;
        info.newLayout = to;
        info.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        info.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        info.image = image;
        info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        info.srcAccessMask = srcAccess;
        info.dstAccessMask = dstAccess;
        vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0,
                             0, nullptr, 0, nullptr, 1, &info);
    }

    VkExtent2D extent_;
    HostBuffer buffer_;
};

// The presentation clear colour 0.1 stored in an 8-bit sRGB image encodes to 89.4.
inline void expectClearColour(const std::vector<uint8_t>& texels, VkExtent2D extent) {
    // Guards the indexing below: the loop reads four bytes at a time. On failure it returns from
    // this function only, not from the calling test.
    ASSERT_EQ(texels.size(), size_t{extent.width} * extent.height * 4);
    size_t wrong = 0;
    size_t firstWrong = 0;
    for (size_t i = 0; i < texels.size(); i += 4) {
        bool ok = texels[i + 3] == 255;
        for (size_t c = 0; c < 3; ++c) {
            // 89.4 may be stored as either neighbour, so both are accepted.
            ok = ok && (texels[i + c] == 89 || texels[i + c] == 90);
        }
        // The increment runs only for bad texels, so wrong counts them all while firstWrong keeps
        // the byte offset of the first.
        if (!ok && wrong++ == 0) {
            firstWrong = i;
        }
    }
    EXPECT_EQ(wrong, 0u) << "first wrong texel " << firstWrong / 4 << ": " << int{texels[firstWrong]} << ' '
                         << int{texels[firstWrong + 1]} << ' ' << int{texels[firstWrong + 2]} << ' '
                         << int{texels[firstWrong + 3]};
}

}  // namespace glk::test
