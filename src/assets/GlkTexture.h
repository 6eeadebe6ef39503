#pragma once

#include <cstdint>
#include <string>

#include <vulkan/vulkan.h>

#include "assets/DecodedImage.h"
#include "gpu/GlkDevice.h"

namespace glk {

// Process-wide registry: the id of a texture path, handed out densely from 0 in the order in
// which distinct paths first finish loading. Paths are compared byte for byte, so two spellings
// of one file get two ids.
uint32_t textureIdForPath(const std::string& path);

// One material texture: an image decoded to RGBA8, uploaded into a device-local sRGB image that
// stays in shader-read layout, sampled through the device's shared sampler.
class GlkTexture {
public:
    // Decodes the file at `filePath` (tried with forward slashes too when it has backslashes);
    // an image that cannot be loaded throws TextureLoadError.
    GlkTexture(GlkDevice& device, std::string typeTag, std::string filePath);
    // Uploads an image decoded already; `filePath` names where it came from and keys its id.
    GlkTexture(GlkDevice& device, std::string typeTag, std::string filePath, const DecodedImage& decoded);

    GlkTexture(const GlkTexture&) = delete;
    GlkTexture& operator=(const GlkTexture&) = delete;

    // Records one colour-image barrier in a one-time command buffer and waits for it. Only the
    // two transitions of an upload are known; any other pair throws std::invalid_argument.
    void transitionLayout(VkImage targetImage, VkImageLayout oldLayout, VkImageLayout newLayout) const;

    const std::string& typeTag() const { return typeTag_; }
    const std::string& filePath() const { return filePath_; }
    const VkDescriptorImageInfo& imageInfo() const { return imageInfo_; }
    uint32_t textureId() const { return textureId_; }
    VkImage image() const { return image_.image(); }
    VkImageView imageView() const { return imageView_.get(); }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }

private:
    void upload(const DecodedImage& decoded);

    std::string typeTag_;
    std::string filePath_;
    VkDescriptorImageInfo imageInfo_{};
    uint32_t textureId_ = 0;
    GlkDevice* device_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    // The view goes before the image.
    GpuImage image_;
    Owned<VkImageView> imageView_;
};

}  // namespace glk
