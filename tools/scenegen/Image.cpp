/*
 * Keeps a picture as float RGB pixels, black at first, and converts them to bytes only when a PNG
 * is written.
 */
#include "Image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include <stb_image_write.h>

namespace glk::scenegen {

Image::Image(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, glm::vec3{0.0f}) {}

void Image::writePng(const std::string& path) const {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(pixels_.size() * 3);
    for (const glm::vec3& pixel : pixels_) {
        for (int c = 0; c < 3; ++c) {
            // Clamping comes before the conversion because a value outside 0 to 1 would not fit a
            // byte; 0.5 gives 127.5, which rounds to 128.
            const float value = std::clamp(pixel[c], 0.0f, 1.0f);
            bytes.push_back(static_cast<std::uint8_t>(std::lround(value * 255.0f)));
        }
    }
    stbi_write_png_compression_level = 9;
    if (stbi_write_png(path.c_str(), width_, height_, 3, bytes.data(), width_ * 3) == 0) {
        throw std::runtime_error("cannot write " + path);
    }
}

}  // namespace glk::scenegen
