/*
 * Produces the files that tests read and the temporary process state they run under. The image
 * writers first check the sample count against the dimensions, then give plain 8-bit PNG and JPEG
 * samples to stb_image_write, or lay out rows of file-order bytes for libpng when 16-bit,
 * interlaced or palette output is needed. A wrong description raises invalid_argument and a failed
 * write runtime_error. The scope classes change state in their constructors and undo it in their
 * destructors, so nested ones must end in reverse order.
 */
#include "FixtureFiles.h"

#include <png.h>
#include <stb_image_write.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace glk::test {

namespace {

void checkSampleCount(size_t count, uint32_t width, uint32_t height, uint32_t channels) {
    // Widening the first factor makes the whole product size_t: with a 64-bit size_t, 65536 x
    // 65536 x 1 stays 4294967296 instead of wrapping to 0.
    if (count != size_t{width} * height * channels) {
        throw std::invalid_argument("sample count does not match the image size");
    }
}

int pngColourType(uint32_t channels) {
    switch (channels) {
        case 1:
            return PNG_COLOR_TYPE_GRAY;
        case 2:
            return PNG_COLOR_TYPE_GRAY_ALPHA;
        case 3:
            return PNG_COLOR_TYPE_RGB;
        case 4:
            return PNG_COLOR_TYPE_RGBA;
        default:
            throw std::invalid_argument("a PNG has 1 to 4 channels");
    }
}

// What libpng is told about one image. Rows hold the file's own bytes: 16-bit samples are
// big-endian, palette images one index per byte.
struct PngLayout {
    // The writers fill this struct by position, so the field order must match their brace lists.
    uint32_t width = 0;
    uint32_t height = 0;
    int bitDepth = 8;
    int colourType = PNG_COLOR_TYPE_RGB;
    bool interlaced = false;
    std::vector<png_color> palette;
    std::vector<uint8_t> paletteAlpha;
};

// Kept free of C++ objects: libpng reports errors by jumping back into this frame.
bool encodeWithLibpng(FILE* file, const PngLayout& layout, png_bytepp rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
    // The null test comes first because png_jmpbuf needs a valid png. Any later libpng error lands
    // here again with a nonzero value, so this one branch cleans up after failed creation and
    // failed encoding alike.
    if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colourType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // png_write_info emits the palette and transparency chunks, so both have to be set before it
    // is called.
    if (!layout.palette.empty()) {
        png_set_PLTE(png, info, layout.palette.data(), static_cast<int>(layout.palette.size()));
    }
    if (!layout.paletteAlpha.empty()) {
        png_set_tRNS(png, info, layout.paletteAlpha.data(), static_cast<int>(layout.paletteAlpha.size()), nullptr);
    }
    png_write_info(png, info);
    // For an interlaced image this call runs all seven passes over the same rows itself.
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void writeWithLibpng(const std::filesystem::path& path, const PngLayout& layout, std::vector<uint8_t>& bytes) {
    // The row size follows from the total, whatever the sample width: a 2 x 3 RGB image at 16 bits
    // has 36 bytes, so 12 per row. The height must not be zero.
    const size_t rowBytes = bytes.size() / layout.height;
    std::vector<png_bytep> rows(layout.height);
    for (uint32_t y = 0; y < layout.height; ++y) {
        rows[y] = bytes.data() + y * rowBytes;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot write " + path.string());
    }
    const bool encoded = encodeWithLibpng(file, layout, rows.data());
    // The file is closed before `encoded` is looked at, so it is released on failure too; closing
    // also flushes, which can reveal a write error such as a full disk.
    if (std::fclose(file) != 0 || !encoded) {
        throw std::runtime_error("libpng could not write " + path.string());
    }
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "glk-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so afterwards `pattern` holds the real directory
    // name.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal here instead of throwing out of a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeTextFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file{path, std::ios::binary};
    file << text;
    // A failed open makes the insertion above do nothing and leaves the stream failed, so this
    // test catches that case as well.
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void writePng8(const std::filesystem::path& path, uint32_t width, uint32_t height, uint32_t channels,
               const std::vector<uint8_t>& samples) {
    checkSampleCount(samples.size(), width, height, channels);
    // Called only for its exception on a channel count outside 1 to 4; the result is not needed
    // here.
    pngColourType(channels);
    const int stride = static_cast<int>(width * channels);
    if (stbi_write_png(path.c_str(), static_cast<int>(width), static_cast<int>(height), static_cast<int>(channels),
                       samples.data(), stride) == 0) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void writePng16(const std::filesystem::path& path, uint32_t width, uint32_t height, uint32_t channels,
                const std::vector<uint16_t>& samples) {
    checkSampleCount(samples.size(), width, height, channels);
    std::vector<uint8_t> bytes;
    for (const uint16_t sample : samples) {
        // High byte first, as PNG stores it: 0x1234 becomes 0x12, 0x34 on a host of either byte
        // order.
        bytes.push_back(static_cast<uint8_t>(sample >> 8));
        bytes.push_back(static_cast<uint8_t>(sample & 0xFF));
    }
    writeWithLibpng(path, {width, height, 16, pngColourType(channels), false, {}, {}}, bytes);
}

void writeInterlacedPng8(const std::filesystem::path& path, uint32_t width, uint32_t height, uint32_t channels,
                         const std::vector<uint8_t>& samples) {
    checkSampleCount(samples.size(), width, height, channels);
    // A copy, because libpng takes non-const row pointers.
    std::vector<uint8_t> bytes = samples;
    writeWithLibpng(path, {width, height, 8, pngColourType(channels), true, {}, {}}, bytes);
}

void writePalettePng(const std::filesystem::path& path, uint32_t width, uint32_t height,
                     const std::vector<uint8_t>& paletteRgb, const std::vector<uint8_t>& paletteAlpha,
                     const std::vector<uint8_t>& indices) {
    checkSampleCount(indices.size(), width, height, 1);
    PngLayout layout{width, height, 8, PNG_COLOR_TYPE_PALETTE, false, {}, paletteAlpha};
    // Only whole triples become entries: 7 values give two colours and the last value is dropped.
    // Adding to `i` rather than subtracting from the size keeps an empty palette from
    // underflowing.
    for (size_t i = 0; i + 2 < paletteRgb.size(); i += 3) {
        layout.palette.push_back({paletteRgb[i], paletteRgb[i + 1], paletteRgb[i + 2]});
    }
    std::vector<uint8_t> bytes = indices;
    writeWithLibpng(path, layout, bytes);
}

void writeJpeg(const std::filesystem::path& path, uint32_t width, uint32_t height, uint32_t channels,
               const std::vector<uint8_t>& samples, int quality) {
    checkSampleCount(samples.size(), width, height, channels);
    if (stbi_write_jpg(path.c_str(), static_cast<int>(width), static_cast<int>(height), static_cast<int>(channels),
                       samples.data(), quality) == 0) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::filesystem::path& path)
    : previous_{std::filesystem::current_path()} {
    // The old directory is already stored by now. If this throws, the destructor does not run, and
    // the directory has not changed.
    std::filesystem::current_path(path);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

CapturedConsole::CapturedConsole()
    : previousOut_{std::cout.rdbuf(out_.rdbuf())}, previousErr_{std::cerr.rdbuf(err_.rdbuf())} {}

CapturedConsole::~CapturedConsole() {
    // The standard streams get their own buffers back before the string streams are destroyed;
    // otherwise later output would go to freed buffers.
    std::cout.rdbuf(previousOut_);
    std::cerr.rdbuf(previousErr_);
}

}  // namespace glk::test
