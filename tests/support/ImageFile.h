#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glk::test {

// Tightly packed 8-bit pixels, rows top to bottom.
struct PixelImage {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 0;
    std::vector<uint8_t> pixels;

    const uint8_t* at(uint32_t x, uint32_t y) const { return &pixels[(size_t{y} * width + x) * channels]; }
};

// Writes the image as GLK_TEST_OUTPUT/<name>.png (creating the folder) so a failing test leaves
// something to look at; returns the full path. Throws when the file cannot be written.
std::string saveTestPng(const PixelImage& image, const std::string& name);

// An image file as RGB, as the program's screenshots are read back; empty when it cannot be read.
std::optional<PixelImage> loadRgbImage(const std::string& path);

}  // namespace glk::test
