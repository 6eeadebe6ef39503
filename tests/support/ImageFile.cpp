/*
 * Moves test images between PixelImage and disk through stb: saving throws on failure, while
 * loading reports it as an empty optional.
 */
#include "ImageFile.h"

#include <filesystem>
#include <memory>
#include <stdexcept>

#include <stb_image.h>
#include <stb_image_write.h>

namespace glk::test {

std::string saveTestPng(const PixelImage& image, const std::string& name) {
    const std::filesystem::path path = std::filesystem::path{GLK_TEST_OUTPUT} / (name + ".png");
    std::filesystem::create_directories(path.parent_path());
    // Screenshots are full-screen and frequent; a quick, looser compression keeps them cheap.
    stbi_write_png_compression_level = 1;
    // Rows are packed without padding, so the stride is width * channels: 100 RGB pixels take 300
    // bytes.
    const int stride = static_cast<int>(image.width * image.channels);
    const int written = stbi_write_png(path.c_str(), static_cast<int>(image.width), static_cast<int>(image.height),
                                       static_cast<int>(image.channels), image.pixels.data(), stride);
    if (written == 0) {
        throw std::runtime_error("could not write " + path.string());
    }
    return path.string();
}

std::optional<PixelImage> loadRgbImage(const std::string& path) {
    int width = 0;
    int height = 0;
    int channels = 0;
    // The last argument makes stb deliver three channels whatever the file holds; channels
    // receives the file's own count and must not size the copy.
    const std::unique_ptr<stbi_uc, void (*)(void*)> pixels{stbi_load(path.c_str(), &width, &height, &channels, 3),
                                                           stbi_image_free};
    if (!pixels) {
        return std::nullopt;
    }
    PixelImage image{static_cast<uint32_t>(width), static_cast<uint32_t>(height), 3, {}};
    // size_t(width) widens the whole product before it can overflow int.
    image.pixels.assign(pixels.get(), pixels.get() + size_t(width) * height * 3);
    return image;
}

}  // namespace glk::test
