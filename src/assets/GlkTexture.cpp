#include "assets/GlkTexture.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "assets/TextureLoadError.h"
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

// Exporters on Windows write texture paths with backslashes, which name no folder here: a path
// that does not open as written is tried once more with forward slashes. `path` becomes the
// one that opened.
DecodedImage decodeRgba(std::string& path, uint32_t maxDimension) {
    const std::string written = path;
    std::string whyNot;
    std::optional<DecodedImage> decoded = DecodedImage::fromFile(path, maxDimension, &whyNot);
    std::string tried = "\"" + path + "\" (" + whyNot + ")";
    if (!decoded && path.find('\\') != std::string::npos) {
        std::string forward = path;
        std::replace(forward.begin(), forward.end(), '\\', '/');
        decoded = DecodedImage::fromFile(forward, maxDimension, &whyNot);
        tried += ", \"" + forward + "\" (" + whyNot + ")";
        if (decoded) {
            path = std::move(forward);
        }
    }
    if (!decoded) {
        throw TextureLoadError("texture \"" + written + "\" not loaded: tried " + tried);
    }
    return std::move(*decoded);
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
    // An image the device cannot hold could never be uploaded; it fails like an unreadable file.
    upload(decodeRgba(filePath_, device.gpuProperties().limits.maxImageDimension2D));
}

GlkTexture::GlkTexture(GlkDevice& device, std::string typeTag, std::string filePath, const DecodedImage& decoded)
    : typeTag_{std::move(typeTag)}, filePath_{std::move(filePath)}, device_{&device} {
    upload(decoded);
}

void GlkTexture::upload(const DecodedImage& decoded) {
    width_ = decoded.width();
    height_ = decoded.height();
    image_ = device_->uploadImage(textureImageInfo(width_, height_), decoded.pixels(), decoded.byteSize());
    imageView_ = device_->makeImageView(image_.image(), TEXTURE_FORMAT, VK_IMAGE_ASPECT_COLOR_BIT,
                                        "failed to create texture image view!");
    device_->nameObject(image_, "texture", filePath_);
    device_->nameObject(imageView_, "texture", filePath_, "view");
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
