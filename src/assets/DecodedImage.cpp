#include "assets/DecodedImage.h"

#include <climits>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <stb_image.h>

#include "assets/DecoderScreen.h"

namespace glk {

namespace {

struct ReleasePixels {
    void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};
using StbPixels = std::unique_ptr<stbi_uc, ReleasePixels>;

struct ReleaseSamples {
    void operator()(stbi_us* samples) const { stbi_image_free(samples); }
};
using StbSamples = std::unique_ptr<stbi_us, ReleaseSamples>;

std::nullopt_t refuse(std::string* whyNot, std::string reason) {
    if (whyNot != nullptr) {
        *whyNot = std::move(reason);
    }
    return std::nullopt;
}

// Binary grey or RGB portable any-map, the two kinds the decoder reads.
bool isPnm(std::span<const unsigned char> bytes) {
    return bytes.size() >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6');
}

}  // namespace

DecodedImage::DecodedImage(std::vector<unsigned char> pixels, uint32_t width, uint32_t height)
    : pixels_{std::move(pixels)}, width_{width}, height_{height} {}

DecodedImage DecodedImage::fromRgba(std::vector<unsigned char> rgba, uint32_t width, uint32_t height) {
    return DecodedImage{std::move(rgba), width, height};
}

std::optional<DecodedImage> DecodedImage::fromFile(const std::string& path, uint32_t maxDimension,
                                                   std::string* whyNot) {
    std::ifstream file{path, std::ios::binary};
    if (!file) {
        return refuse(whyNot, "cannot be opened");
    }
    // Read through the stream, which turns a read error (a directory opens, but cannot be read)
    // into its bad state rather than an exception.
    std::vector<unsigned char> bytes;
    char chunk[1 << 16];
    while (file.read(chunk, sizeof(chunk)) || file.gcount() > 0) {
        bytes.insert(bytes.end(), chunk, chunk + file.gcount());
    }
    if (file.bad()) {
        return refuse(whyNot, "cannot be read");
    }
    return fromBytes(bytes, maxDimension, whyNot);
}

std::optional<DecodedImage> DecodedImage::fromBytes(std::span<const unsigned char> bytes, uint32_t maxDimension,
                                                    std::string* whyNot) {
    if (bytes.empty()) {
        return refuse(whyNot, "the file is empty");
    }
    if (bytes.size() > INT_MAX || !jpegHuffmanTablesFit(bytes) || !pnmHeaderNumbersFit(bytes) ||
        !pngDataChunksFit(bytes)) {
        return refuse(whyNot, "the image data is corrupt");
    }
    if (const auto withoutEmptyChunks = pngWithoutEmptyDataChunks(bytes)) {
        return fromBytes(*withoutEmptyChunks, maxDimension, whyNot);
    }
    const auto fits = [maxDimension](int width, int height) {
        return width > 0 && height > 0 && static_cast<uint32_t>(width) <= maxDimension &&
               static_cast<uint32_t>(height) <= maxDimension;
    };
    const int length = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    // Where the header can be read on its own, its size is checked first; where it cannot, the
    // decoder's own verdict stands and the size is checked after decoding.
    const auto tooLarge = [&] {
        return refuse(whyNot, "the image is " + std::to_string(width) + "x" + std::to_string(height) +
                                  ", more than the device's " + std::to_string(maxDimension) + " a side");
    };
    if (stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) != 0 && !fits(width, height)) {
        return width > 0 && height > 0 ? tooLarge() : refuse(whyNot, "the image has no pixels");
    }
    if (isPnm(bytes) && stbi_is_16_bit_from_memory(bytes.data(), length) != 0) {
        auto wide = wideAnyMap(bytes, maxDimension);
        return wide ? std::move(wide) : refuse(whyNot, "the image data is corrupt");
    }
    const StbPixels pixels{stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, STBI_rgb_alpha)};
    if (!pixels) {
        // The decoder names what it found wrong ("bad png sig", "unknown image type", ...).
        const char* reason = stbi_failure_reason();
        return refuse(whyNot, std::string{"the decoder refused it: "} + (reason != nullptr ? reason : "unknown"));
    }
    // The decoder also accepts some headers that declare no rows or columns (a PNM of height 0)
    // and returns a buffer for them; there is no such thing as an empty GPU image.
    if (!fits(width, height)) {
        return width > 0 && height > 0 ? tooLarge() : refuse(whyNot, "the image has no pixels");
    }
    const size_t byteCount = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    return DecodedImage{std::vector<unsigned char>(pixels.get(), pixels.get() + byteCount),
                        static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
}

// This decoder's 16-bit any-map path is broken twice: widening to RGBA sizes its buffer for
// 8-bit samples and reads it as 16-bit, past its end, and the samples are copied as stored
// (big-endian) but reduced as if native, so the low byte survives. Here they are read in their
// own channel count, unwidened, and the high byte, the first stored, is kept.
std::optional<DecodedImage> DecodedImage::wideAnyMap(std::span<const unsigned char> bytes, uint32_t maxDimension) {
    int width = 0;
    int height = 0;
    int channels = 0;
    const StbSamples samples{
        stbi_load_16_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 0)};
    if (!samples || width <= 0 || height <= 0 || static_cast<uint32_t>(width) > maxDimension ||
        static_cast<uint32_t>(height) > maxDimension || (channels != 1 && channels != 3)) {
        return std::nullopt;
    }
    const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    const auto* stored = reinterpret_cast<const unsigned char*>(samples.get());
    std::vector<unsigned char> rgba(pixelCount * 4);
    for (size_t i = 0; i < pixelCount; ++i) {
        for (size_t c = 0; c < 3; ++c) {
            const size_t sample = i * static_cast<size_t>(channels) + (channels == 1 ? 0 : c);
            rgba[i * 4 + c] = stored[sample * 2];
        }
        rgba[i * 4 + 3] = 255;
    }
    return DecodedImage{std::move(rgba), static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
}

}  // namespace glk
