#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <sstream>
#include <string>
#include <vector>

namespace glk::test {

// A fresh directory under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The full path of a file in the directory, as a plain string.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

void writeTextFile(const std::filesystem::path& path, const std::string& text);

// Image files as other programs write them, through the common encoders: PNG with 1 (grey),
// 2 (grey + alpha), 3 (RGB) or 4 (RGBA) channels, compressed and row-filtered as the encoder
// chooses; samples interleaved, rows top to bottom.
void writePng8(const std::filesystem::path& path, uint32_t width, uint32_t height, uint32_t channels,
               const std::vector<uint8_t>& samples);
void writePng16(const std::filesystem::path& path, uint32_t width, uint32_t height, uint32_t channels,
                const std::vector<uint16_t>& samples);
// The same rows stored in Adam7's seven interlaced passes.
void writeInterlacedPng8(const std::filesystem::path& path, uint32_t width, uint32_t height, uint32_t channels,
                         const std::vector<uint8_t>& samples);
// One palette index per pixel; `paletteRgb` holds RGB triples and `paletteAlpha` the alpha of
// the first entries (empty: all opaque).
void writePalettePng(const std::filesystem::path& path, uint32_t width, uint32_t height,
                     const std::vector<uint8_t>& paletteRgb, const std::vector<uint8_t>& paletteAlpha,
                     const std::vector<uint8_t>& indices);
// Baseline JPEG with 1 (grey) or 3 (RGB) channels; lossy, so readers compare within a bound.
void writeJpeg(const std::filesystem::path& path, uint32_t width, uint32_t height, uint32_t channels,
               const std::vector<uint8_t>& samples, int quality = 95);

// Runs the rest of the scope in another working directory.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::filesystem::path& path);
    ~ScopedWorkingDirectory();
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    std::filesystem::path previous_;
};

// Collects everything written to std::cout and std::cerr while it lives.
class CapturedConsole {
public:
    CapturedConsole();
    ~CapturedConsole();
    CapturedConsole(const CapturedConsole&) = delete;
    CapturedConsole& operator=(const CapturedConsole&) = delete;

    std::string out() const { return out_.str(); }
    std::string err() const { return err_.str(); }

private:
    std::ostringstream out_;
    std::ostringstream err_;
    std::streambuf* previousOut_;
    std::streambuf* previousErr_;
};

}  // namespace glk::test
