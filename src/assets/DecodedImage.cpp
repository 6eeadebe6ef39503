#include "assets/DecodedImage.h"

#include <climits>
#include <fstream>
#include <iterator>
#include <vector>

#include <stb_image.h>

#include "assets/JpegScreen.h"

namespace glk {

void DecodedImage::Release::operator()(unsigned char* pixels) const { stbi_image_free(pixels); }

DecodedImage::DecodedImage(unsigned char* pixels, uint32_t width, uint32_t height)
    : pixels_{pixels}, width_{width}, height_{height} {}

std::optional<DecodedImage> DecodedImage::fromFile(const std::string& path, uint32_t maxDimension) {
    std::ifstream file{path, std::ios::binary};
    if (!file) {
        return std::nullopt;
    }
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
    return fromBytes(bytes, maxDimension);
}

std::optional<DecodedImage> DecodedImage::fromBytes(std::span<const unsigned char> bytes, uint32_t maxDimension) {
    if (bytes.empty() || bytes.size() > INT_MAX || !jpegHuffmanTablesFit(bytes)) {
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
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, STBI_rgb_alpha);
    if (pixels == nullptr) {
        return std::nullopt;
    }
    // The decoder also accepts some headers that declare no rows or columns (a PNM of height 0)
    // and returns a buffer for them; there is no such thing as an empty GPU image.
    if (!fits(width, height)) {
        stbi_image_free(pixels);
        return std::nullopt;
    }
    return DecodedImage{pixels, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
}

}  // namespace glk
