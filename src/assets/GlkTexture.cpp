#include "assets/GlkTexture.h"

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>
#include <utility>

#include <stb_image.h>

#include "gpu/CommandRecording.h"

namespace glk {

uint32_t textureIdForPath(const std::string& path) {
    static std::map<std::string, uint32_t> ids;
    static uint32_t nextId = 0;
    const auto [entry, inserted] = ids.try_emplace(path, nextId);
    if (inserted) {
        ++nextId;
    }
    return entry->second;
}

namespace {

struct PixelsDeleter {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};
using DecodedPixels = std::unique_ptr<stbi_uc, PixelsDeleter>;

// stbi_load opens the file in binary mode itself; a file that cannot be opened decodes to nothing.
DecodedPixels decodeFile(const std::string& path, int& width, int& height) {
    int channels = 0;
    return DecodedPixels{stbi_load(path.c_str(), &width, &height, &channels, STBI_rgb_alpha)};
}

// Exporters on Windows write texture paths with backslashes, which name no folder here: a path
// that does not open as written is tried once more with forward slashes. `path` becomes the
// one that opened.
DecodedPixels decodeRgba(std::string& path, int& width, int& height) {
    DecodedPixels pixels = decodeFile(path, width, height);
    if (!pixels && path.find('\\') != std::string::npos) {
        std::string forward = path;
        std::replace(forward.begin(), forward.end(), '\\', '/');
        pixels = decodeFile(forward, width, height);
        if (pixels) {
            path = std::move(forward);
        }
    }
    return pixels;
}

constexpr VkFormat TEXTURE_FORMAT = VK_FORMAT_R8G8B8A8_SRGB;

VkImageCreateInfo textureImageInfo(uint32_t width, uint32_t height) {
    // Transfer source as well, so that an uploaded texture can be read back and checked.
    return GlkDevice::imageInfo2D(
        TEXTURE_FORMAT, {width, height},
        VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
}

}  // namespace

GlkTexture::GlkTexture(GlkDevice& device, std::string typeTag, std::string filePath)
    : typeTag_{std::move(typeTag)}, filePath_{std::move(filePath)}, device_{&device} {
    int width = 0;
    int height = 0;
    DecodedPixels pixels = decodeRgba(filePath_, width, height);
    if (!pixels) {
        throw std::runtime_error("failed to load texture image!");
    }
    width_ = static_cast<uint32_t>(width);
    height_ = static_cast<uint32_t>(height);
    image_ = device_->uploadImage(textureImageInfo(width_, height_), pixels.get(), VkDeviceSize{width_} * height_ * 4);
    pixels.reset();
    imageView_ = device_->makeImageView(image_.image(), TEXTURE_FORMAT, VK_IMAGE_ASPECT_COLOR_BIT,
                                        "failed to create texture image view!");
    // Only a texture that is complete takes an id, so failed loads leave no gaps.
    textureId_ = textureIdForPath(filePath_);
    imageInfo_ = {device_->sharedSampler(), imageView_.get(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
}

void GlkTexture::transitionLayout(VkImage targetImage, VkImageLayout oldLayout, VkImageLayout newLayout) const {
    VkAccessFlags sourceAccess = 0;
    VkAccessFlags destinationAccess = 0;
    VkPipelineStageFlags sourceStage = 0;
    VkPipelineStageFlags destinationStage = 0;
    if (oldLayout == VK_IMAGE_LAYOUT_UNDEFINED && newLayout == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL) {
        destinationAccess = VK_ACCESS_TRANSFER_WRITE_BIT;
        sourceStage = VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT;
        destinationStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
    } else if (oldLayout == VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL &&
               newLayout == VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL) {
        sourceAccess = VK_ACCESS_TRANSFER_WRITE_BIT;
        destinationAccess = VK_ACCESS_SHADER_READ_BIT;
        sourceStage = VK_PIPELINE_STAGE_TRANSFER_BIT;
        destinationStage = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    } else {
        throw std::invalid_argument("unsupported layout transition!");
    }

    VkCommandBuffer commandBuffer = device_->beginOneTimeCommands();
    recordColorImageBarrier(commandBuffer, targetImage, sourceStage, destinationStage, sourceAccess, destinationAccess,
                            oldLayout, newLayout);
    device_->submitOneTimeCommands(commandBuffer);
}

}  // namespace glk
