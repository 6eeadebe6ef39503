#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace glk {

// An image file decoded to 8 bits per channel RGBA, top row first, whatever the file holds
// (grey and RGB gain channels, 16-bit samples are reduced). Kept apart from the texture upload
// so that decoding can be exercised without a device.
class DecodedImage {
public:
    // Empty when the file cannot be read or its bytes give no image (see fromBytes). Then
    // `whyNot`, when given, receives the reason in a few words for a user ("no such file", or
    // the decoder's own). Only a regular file is opened, so a fifo or a device can neither block
    // the call nor feed it without end, and only one of at most maxFileBytes(maxDimension) is
    // read.
    static std::optional<DecodedImage> fromFile(const std::string& path, uint32_t maxDimension,
                                                std::string* whyNot = nullptr);
    // Empty when the bytes are not an image the decoder reads, have no pixels, are wider or
    // taller than `maxDimension`, are more than maxFileBytes(maxDimension), end before the pixels
    // their header declares, or hold what would make the decoder write out of bounds or decode
    // memory the bytes never filled. A header that declares too large an image is refused
    // before anything is decoded, so a few bytes cannot make the decoder take more memory than
    // the largest image the device admits needs.
    static std::optional<DecodedImage> fromBytes(std::span<const unsigned char> bytes, uint32_t maxDimension,
                                                 std::string* whyNot = nullptr);
    // The most bytes a texture file may have on a device of `maxDimension` texels a side.
    static uint64_t maxFileBytes(uint32_t maxDimension);
    // Texels that are RGBA8 already, `width` × `height` of them, top row first.
    static DecodedImage fromRgba(std::vector<unsigned char> rgba, uint32_t width, uint32_t height);

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    const unsigned char* pixels() const { return pixels_.data(); }
    size_t byteSize() const { return pixels_.size(); }

private:
    DecodedImage(std::vector<unsigned char> pixels, uint32_t width, uint32_t height);
    static std::optional<DecodedImage> wideAnyMap(std::span<const unsigned char> bytes, uint32_t maxDimension);

    std::vector<unsigned char> pixels_;
    uint32_t width_;
    uint32_t height_;
};

}  // namespace glk
