#include "assets/DecodedImage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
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

constexpr uint64_t KIB = 1024;
constexpr uint64_t MIB = 1024 * KIB;

// Rounded down, so "larger than" it stays true of every file over the limit.
std::string describeBytes(uint64_t bytes) {
    if (bytes >= MIB) {
        return std::to_string(bytes / MIB) + " MiB";
    }
    return std::to_string(bytes) + " bytes";
}

// The system's description of an error, in lower case to sit inside a sentence.
std::string describeError(int error) {
    std::string text = std::strerror(error);
    if (!text.empty()) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

std::string describeOpenFailure(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return "no such file";
    case EACCES:
    case EPERM:
        return "no permission to read it";
    default:
        return "cannot be opened: " + describeError(error);
    }
}

std::string describeNotRegular(mode_t mode) {
    const char* kind = S_ISDIR(mode)    ? "a folder"
                       : S_ISFIFO(mode) ? "a named pipe"
                       : S_ISCHR(mode)  ? "a character device"
                       : S_ISBLK(mode)  ? "a block device"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "not a file";
    return std::string{"not a regular file ("} + kind + ")";
}

struct FileDescriptor {
    int fd;
    ~FileDescriptor() { ::close(fd); }
};

std::string fileTooLarge(uint64_t maxBytes) {
    return "the file is larger than the " + describeBytes(maxBytes) + " a texture may have";
}

bool fitsDevice(int width, int height, uint32_t maxDimension) {
    return width > 0 && height > 0 && static_cast<uint32_t>(width) <= maxDimension &&
           static_cast<uint32_t>(height) <= maxDimension;
}

std::string sizeProblem(int width, int height, uint32_t maxDimension) {
    if (width <= 0 || height <= 0) {
        return "the image has no pixels";
    }
    return "the image is " + std::to_string(width) + "x" + std::to_string(height) + ", more than the device's " +
           std::to_string(maxDimension) + " a side";
}

// Bytes that must not reach the decoder's header reader, which would overflow on them.
std::optional<std::string> screenBeforeHeader(std::span<const unsigned char> bytes) {
    if (!jpegHuffmanTablesFit(bytes)) {
        return "a huffman table declares more than 256 codes";
    }
    if (!pnmHeaderNumbersFit(bytes)) {
        return "a number in its header is too large";
    }
    if (!pngDataChunksFit(bytes)) {
        return "a data chunk runs past the end of the file";
    }
    return std::nullopt;
}

// The size the header declares, checked before anything is decoded where the decoder can read
// the header on its own; where it cannot, its own verdict stands and the size is checked after
// decoding. The decoder works on the image widened to four channels of its own sample size, in
// buffers it sizes with signed 32-bit integers.
std::optional<std::string> declaredSizeProblem(std::span<const unsigned char> bytes, uint32_t maxDimension) {
    const int length = static_cast<int>(bytes.size());
    int width = 0;
    int height = 0;
    int channels = 0;
    if (stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) == 0) {
        return std::nullopt;
    }
    if (!fitsDevice(width, height, maxDimension)) {
        return sizeProblem(width, height, maxDimension);
    }
    const bool wide = stbi_is_16_bit_from_memory(bytes.data(), length) != 0;
    const bool floating = stbi_is_hdr_from_memory(bytes.data(), length) != 0;
    const uint64_t sampleBytes = floating ? 4 : wide ? 2 : 1;
    if (uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4 * sampleBytes > INT_MAX) {
        return "the image is " + std::to_string(width) + "x" + std::to_string(height) + " with " +
               (floating ? "floating-point" : "16-bit") + " samples, more than the decoder can hold";
    }
    return std::nullopt;
}

// Bytes whose header the decoder reads well but whose data it would decode from memory they
// never filled, or size with an overflowing integer.
std::optional<std::string> screenData(std::span<const unsigned char> bytes) {
    if (!pngExpandedDataFits(bytes)) {
        return "its pixel data would inflate to more than the decoder can hold";
    }
    if (const auto samples = pnmSampleBytes(bytes); samples && samples->held < samples->declared) {
        return "the file holds " + std::to_string(samples->held) + " of the " + std::to_string(samples->declared) +
               " bytes of pixels its header declares";
    }
    if (!jpegScansUseDefinedTables(bytes)) {
        return "a scan uses a table the file never defines";
    }
    return std::nullopt;
}

// Why a file of this status must not be read as a texture, or nothing when it may.
std::optional<std::string> unreadableAsTexture(const struct stat& status, uint64_t maxBytes) {
    if (!S_ISREG(status.st_mode)) {
        return describeNotRegular(status.st_mode);
    }
    if (static_cast<uint64_t>(status.st_size) > maxBytes) {
        return fileTooLarge(maxBytes);
    }
    return std::nullopt;
}

// The whole content of a regular file of at most `maxBytes`. Its status is looked at before it
// is opened, since opening a named pipe waits for a writer and opening a device may do anything;
// it is opened without waiting and looked at again, so that the file read is the file checked
// even if the path was changed in between.
std::optional<std::vector<unsigned char>> readRegularFile(const std::string& path, uint64_t maxBytes,
                                                          std::string* whyNot) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return refuse(whyNot, describeOpenFailure(errno));
    }
    if (auto reason = unreadableAsTexture(status, maxBytes)) {
        return refuse(whyNot, std::move(*reason));
    }
    const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0) {
        return refuse(whyNot, describeOpenFailure(errno));
    }
    if (::fstat(file.fd, &status) != 0) {
        return refuse(whyNot, "cannot be read: " + describeError(errno));
    }
    if (auto reason = unreadableAsTexture(status, maxBytes)) {
        return refuse(whyNot, std::move(*reason));
    }
    // A file that grows meanwhile is read up to the size it had; one that shrinks, to its end.
    std::vector<unsigned char> bytes(static_cast<size_t>(status.st_size));
    size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t count = ::read(file.fd, bytes.data() + filled, bytes.size() - filled);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return refuse(whyNot, "cannot be read: " + describeError(errno));
        }
        if (count == 0) {
            break;
        }
        filled += static_cast<size_t>(count);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace

DecodedImage::DecodedImage(std::vector<unsigned char> pixels, uint32_t width, uint32_t height)
    : pixels_{std::move(pixels)}, width_{width}, height_{height} {}

DecodedImage DecodedImage::fromRgba(std::vector<unsigned char> rgba, uint32_t width, uint32_t height) {
    return DecodedImage{std::move(rgba), width, height};
}

uint64_t DecodedImage::maxFileBytes(uint32_t maxDimension) {
    // The largest image the device takes, stored as plainly as any format stores 8-bit RGBA
    // (BMP and TGA without compression, a PNG of noise), a sixteenth more for row and chunk
    // framing, and 1 MiB for headers and metadata: 1089 MiB at 16384 texels a side. Compressed
    // files are far smaller. The decoder takes the length of its input as a signed 32-bit
    // integer, which caps it below 2 GiB whatever the device.
    const uint64_t rgba = uint64_t{maxDimension} * maxDimension * 4;
    return std::min(rgba + rgba / 16 + MIB, 2047 * MIB);
}

std::optional<DecodedImage> DecodedImage::fromFile(const std::string& path, uint32_t maxDimension,
                                                   std::string* whyNot) {
    const auto bytes = readRegularFile(path, maxFileBytes(maxDimension), whyNot);
    if (!bytes) {
        return std::nullopt;
    }
    return fromBytes(*bytes, maxDimension, whyNot);
}

std::optional<DecodedImage> DecodedImage::fromBytes(std::span<const unsigned char> bytes, uint32_t maxDimension,
                                                    std::string* whyNot) {
    if (bytes.empty()) {
        return refuse(whyNot, "the file is empty");
    }
    if (bytes.size() > maxFileBytes(maxDimension)) {
        return refuse(whyNot, fileTooLarge(maxFileBytes(maxDimension)));
    }
    if (auto reason = screenBeforeHeader(bytes)) {
        return refuse(whyNot, std::move(*reason));
    }
    if (const auto withoutEmptyChunks = pngWithoutEmptyDataChunks(bytes)) {
        return fromBytes(*withoutEmptyChunks, maxDimension, whyNot);
    }
    if (auto reason = declaredSizeProblem(bytes, maxDimension)) {
        return refuse(whyNot, std::move(*reason));
    }
    if (auto reason = screenData(bytes)) {
        return refuse(whyNot, std::move(*reason));
    }
    const int length = static_cast<int>(bytes.size());
    if (isPnm(bytes) && stbi_is_16_bit_from_memory(bytes.data(), length) != 0) {
        auto wide = wideAnyMap(bytes, maxDimension);
        return wide ? std::move(wide) : refuse(whyNot, "the image data is corrupt");
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    const StbPixels pixels{stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, STBI_rgb_alpha)};
    if (!pixels) {
        // The decoder names what it found wrong ("bad png sig", "unknown image type", ...), mostly.
        const char* reason = stbi_failure_reason();
        const bool named = reason != nullptr && *reason != '\0';
        return refuse(whyNot, named ? std::string{"the decoder refused it: "} + reason : "the decoder refused it");
    }
    // The decoder also accepts some headers that declare no rows or columns (a PNM of height 0)
    // and returns a buffer for them; there is no such thing as an empty GPU image.
    if (!fitsDevice(width, height, maxDimension)) {
        return refuse(whyNot, sizeProblem(width, height, maxDimension));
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
    if (!samples || !fitsDevice(width, height, maxDimension) || (channels != 1 && channels != 3)) {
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
