#include "assets/DecodedImage.h"

#include <climits>
#include <fstream>
#include <iterator>
#include <memory>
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

// Grey, grey and alpha, RGB or RGBA samples as RGBA, the way the decoder itself widens them.
std::vector<unsigned char> toRgba(const stbi_uc* samples, size_t pixelCount, int channels) {
    std::vector<unsigned char> rgba(pixelCount * 4);
    for (size_t i = 0; i < pixelCount; ++i) {
        const stbi_uc* in = samples + i * static_cast<size_t>(channels);
        unsigned char* out = rgba.data() + i * 4;
        const bool grey = channels < 3;
        out[0] = in[0];
        out[1] = grey ? in[0] : in[1];
        out[2] = grey ? in[0] : in[2];
        out[3] = channels == 2 ? in[1] : channels == 4 ? in[3] : 255;
    }
    return rgba;
}

// Binary grey or RGB portable any-map, the two kinds the decoder reads.
bool isPnm(std::span<const unsigned char> bytes) {
    return bytes.size() >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6');
}

}  // namespace

DecodedImage::DecodedImage(std::vector<unsigned char> pixels, uint32_t width, uint32_t height)
    : pixels_{std::move(pixels)}, width_{width}, height_{height} {}

std::optional<DecodedImage> DecodedImage::fromFile(const std::string& path, uint32_t maxDimension) {
    std::ifstream file{path, std::ios::binary};
    if (!file) {
        return std::nullopt;
    }
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
    return fromBytes(bytes, maxDimension);
}

std::optional<DecodedImage> DecodedImage::fromBytes(std::span<const unsigned char> bytes, uint32_t maxDimension) {
    if (bytes.empty() || bytes.size() > INT_MAX || !jpegHuffmanTablesFit(bytes) || !pnmHeaderNumbersFit(bytes)) {
        return std::nullopt;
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
    if (stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) != 0 && !fits(width, height)) {
        return std::nullopt;
    }
    // The decoder's own widening of 16-bit PNM samples sizes its buffer for 8-bit samples and then
    // reads it as 16-bit, past its end. Those are decoded in their own channel count (the decoder
    // still reduces them to 8 bits) and widened to RGBA here; other formats widen correctly.
    const bool widePnm = isPnm(bytes) && stbi_is_16_bit_from_memory(bytes.data(), length) != 0;
    const int requested = widePnm ? 0 : STBI_rgb_alpha;
    const StbPixels pixels{stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, requested)};
    // The decoder also accepts some headers that declare no rows or columns (a PNM of height 0)
    // and returns a buffer for them; there is no such thing as an empty GPU image.
    if (!pixels || !fits(width, height) || channels < 1 || channels > 4) {
        return std::nullopt;
    }
    const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    const int decodedChannels = widePnm ? channels : STBI_rgb_alpha;
    return DecodedImage{toRgba(pixels.get(), pixelCount, decodedChannels), static_cast<uint32_t>(width),
                        static_cast<uint32_t>(height)};
}

}  // namespace glk
