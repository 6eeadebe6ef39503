#include "FixtureFiles.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>

namespace glk::test {

namespace {

uint32_t crc32(const std::vector<uint8_t>& bytes, size_t begin) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            entries[n] = c;
        }
        return entries;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = begin; i < bytes.size(); ++i) {
        crc = table[(crc ^ bytes[i]) & 0xFFu] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFFu;
}

void appendBigEndian(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// A zlib stream made of stored (uncompressed) deflate blocks: valid, and simple to get right.
std::vector<uint8_t> zlibStored(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out{0x78, 0x01};
    size_t offset = 0;
    do {
        const size_t length = std::min<size_t>(data.size() - offset, 65535);
        const bool last = offset + length == data.size();
        out.push_back(last ? 1 : 0);
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.push_back(static_cast<uint8_t>(~length));
        out.push_back(static_cast<uint8_t>(~length >> 8));
        out.insert(out.end(), data.begin() + static_cast<std::ptrdiff_t>(offset),
                   data.begin() + static_cast<std::ptrdiff_t>(offset + length));
        offset += length;
    } while (offset < data.size());
    uint32_t a = 1;
    uint32_t b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    appendBigEndian(out, (b << 16) | a, 4);
    return out;
}

void appendChunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    appendBigEndian(png, static_cast<uint32_t>(data.size()), 4);
    const size_t typeStart = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    appendBigEndian(png, crc32(png, typeStart), 4);
}

uint8_t pngColorType(uint32_t channels) {
    static constexpr std::array<uint8_t, 5> types{0, 0, 4, 2, 6};
    if (channels < 1 || channels > 4) {
        throw std::invalid_argument("a PNG has 1 to 4 channels");
    }
    return types[channels];
}

// Rows of big-endian samples, each row behind a "no filter" byte.
template <typename Sample>
void writePng(const std::filesystem::path& path, uint32_t width, uint32_t height, uint32_t channels,
              const std::vector<Sample>& samples) {
    constexpr int sampleBytes = sizeof(Sample);
    if (samples.size() != size_t{width} * height * channels) {
        throw std::invalid_argument("sample count does not match the image size");
    }
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);
        for (uint32_t i = 0; i < width * channels; ++i) {
            appendBigEndian(raw, samples[size_t{y} * width * channels + i], sampleBytes);
        }
    }
    std::vector<uint8_t> header;
    appendBigEndian(header, width, 4);
    appendBigEndian(header, height, 4);
    header.insert(header.end(), {static_cast<uint8_t>(8 * sampleBytes), pngColorType(channels), 0, 0, 0});

    std::vector<uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", zlibStored(raw));
    appendChunk(png, "IEND", {});
    std::ofstream file{path, std::ios::binary};
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "glk-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeTextFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream file{path, std::ios::binary};
    file << text;
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

void writePng8(const std::filesystem::path& path, uint32_t width, uint32_t height, uint32_t channels,
               const std::vector<uint8_t>& samples) {
    writePng(path, width, height, channels, samples);
}

void writePng16(const std::filesystem::path& path, uint32_t width, uint32_t height, uint32_t channels,
                const std::vector<uint16_t>& samples) {
    writePng(path, width, height, channels, samples);
}

ScopedWorkingDirectory::ScopedWorkingDirectory(const std::filesystem::path& path)
    : previous_{std::filesystem::current_path()} {
    std::filesystem::current_path(path);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

CapturedConsole::CapturedConsole()
    : previousOut_{std::cout.rdbuf(out_.rdbuf())}, previousErr_{std::cerr.rdbuf(err_.rdbuf())} {}

CapturedConsole::~CapturedConsole() {
    std::cout.rdbuf(previousOut_);
    std::cerr.rdbuf(previousErr_);
}

}  // namespace glk::test
