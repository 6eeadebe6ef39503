#include "assets/DecoderScreen.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace glk {

namespace {

constexpr unsigned char MARKER_PREFIX = 0xFF;
constexpr unsigned char START_OF_IMAGE = 0xD8;
constexpr unsigned char END_OF_IMAGE = 0xD9;
constexpr unsigned char HUFFMAN_TABLES = 0xC4;
constexpr unsigned char QUANTIZATION_TABLES = 0xDB;
constexpr unsigned char BASELINE_FRAME = 0xC0;
constexpr unsigned char EXTENDED_FRAME = 0xC1;
constexpr unsigned char PROGRESSIVE_FRAME = 0xC2;
constexpr unsigned char START_OF_SCAN = 0xDA;
constexpr size_t MAX_CODES = 256;
constexpr size_t TABLE_HEADER = 17;  // class and slot, then the code count of each of 16 lengths
constexpr size_t TABLE_SLOTS = 4;

// The decoder reads a byte past the end of its input as zero.
unsigned char byteAt(std::span<const unsigned char> bytes, size_t at) { return at < bytes.size() ? bytes[at] : 0; }

bool standsAlone(unsigned char marker) {
    const bool restart = marker >= 0xD0 && marker <= 0xD7;
    // 0x00 after 0xFF is a stuffed data byte, 0x01 the temporary marker: neither has a length.
    return restart || marker == 0x00 || marker == 0x01 || marker == START_OF_IMAGE;
}

// Calls `visit(marker, at, length)` for each segment with a length field that the decoder would
// read, in order (`at` is the first byte after the field), until it returns false; then returns
// false itself. Bytes that are no JPEG give true at once.
template <typename Visit>
bool walkJpegSegments(std::span<const unsigned char> bytes, Visit visit) {
    // The decoder accepts fill bytes before the start-of-image marker as well.
    size_t at = 0;
    while (at < bytes.size() && bytes[at] == MARKER_PREFIX) {
        ++at;
    }
    if (at == 0 || at >= bytes.size() || bytes[at] != START_OF_IMAGE) {
        return true;
    }
    ++at;
    while (at < bytes.size()) {
        if (bytes[at] != MARKER_PREFIX) {
            ++at;
            continue;
        }
        while (at < bytes.size() && bytes[at] == MARKER_PREFIX) {
            ++at;
        }
        if (at >= bytes.size()) {
            break;
        }
        const unsigned char marker = bytes[at++];
        if (marker == END_OF_IMAGE) {
            break;
        }
        if (standsAlone(marker)) {
            continue;
        }
        if (at + 2 > bytes.size()) {
            break;
        }
        const size_t length = size_t{bytes[at]} << 8 | bytes[at + 1];
        if (!visit(marker, at + 2, length)) {
            return false;
        }
        // A length below 2 is malformed; stepping over the field itself keeps the scan going.
        at += length < 2 ? 2 : length;
    }
    return true;
}

// Calls `visit(class, slot, codes)` for each table of a Huffman-table segment starting at `at`
// (after its length field), until it returns false. Like the decoder, it keeps reading tables
// while the segment's length says there are more, even past its end.
template <typename Visit>
bool visitHuffmanTables(std::span<const unsigned char> bytes, size_t at, long remaining, Visit visit) {
    while (remaining > 0 && at < bytes.size()) {
        size_t codes = 0;
        for (size_t i = 1; i < TABLE_HEADER; ++i) {
            codes += byteAt(bytes, at + i);
        }
        if (!visit(bytes[at] >> 4, bytes[at] & 0x0F, codes)) {
            return false;
        }
        at += TABLE_HEADER + codes;
        remaining -= static_cast<long>(TABLE_HEADER + codes);
    }
    return true;
}

// The tables a JPEG stream has defined so far, and the frame its scans belong to.
struct JpegTables {
    std::array<bool, TABLE_SLOTS> dc{};
    std::array<bool, TABLE_SLOTS> ac{};
    std::array<bool, TABLE_SLOTS> quantization{};
    bool progressive = false;
    std::array<unsigned char, TABLE_SLOTS> componentIds{};
    std::array<unsigned char, TABLE_SLOTS> componentQuantization{};
    size_t componentCount = 0;

    void defineQuantization(std::span<const unsigned char> bytes, size_t at, long remaining) {
        while (remaining > 0 && at < bytes.size()) {
            const unsigned precision = bytes[at] >> 4;
            const unsigned slot = bytes[at] & 0x0F;
            if (precision > 1) {
                return;  // the decoder stops here with an error of its own
            }
            if (slot < TABLE_SLOTS) {
                quantization[slot] = true;
            }
            const long tableBytes = precision == 0 ? 65 : 129;
            at += static_cast<size_t>(tableBytes);
            remaining -= tableBytes;
        }
    }

    void startFrame(std::span<const unsigned char> bytes, size_t at, unsigned char marker) {
        progressive = marker == PROGRESSIVE_FRAME;
        // Precision, height and width come first, then the component count and a record of
        // three bytes per component: id, sampling factors, quantization table.
        componentCount = std::min<size_t>(byteAt(bytes, at + 5), TABLE_SLOTS);
        for (size_t i = 0; i < componentCount; ++i) {
            componentIds[i] = byteAt(bytes, at + 6 + 3 * i);
            componentQuantization[i] = byteAt(bytes, at + 8 + 3 * i);
        }
    }

    bool quantizationDefinedFor(unsigned char componentId) const {
        for (size_t i = 0; i < componentCount; ++i) {
            if (componentIds[i] == componentId) {
                const unsigned slot = componentQuantization[i];
                return slot >= TABLE_SLOTS || quantization[slot];  // an invalid slot is the decoder's own error
            }
        }
        return true;  // no such component: the decoder refuses the scan itself
    }

    // Selectors beyond the four slots are the decoder's own error, not a table it would read.
    static bool defined(const std::array<bool, TABLE_SLOTS>& tables, unsigned slot) {
        return slot >= TABLE_SLOTS || tables[slot];
    }

    bool scanUsesDefinedTables(std::span<const unsigned char> bytes, size_t at) const {
        const size_t count = byteAt(bytes, at);
        const size_t spectrum = at + 1 + 2 * count;
        const unsigned spectralStart = byteAt(bytes, spectrum);
        const unsigned successiveHigh = byteAt(bytes, spectrum + 2) >> 4;
        for (size_t i = 0; i < count && i < TABLE_SLOTS; ++i) {
            const unsigned char id = byteAt(bytes, at + 1 + 2 * i);
            const unsigned selectors = byteAt(bytes, at + 2 + 2 * i);
            const bool readsDc = !progressive || (spectralStart == 0 && successiveHigh == 0);
            const bool readsAc = !progressive || spectralStart > 0;
            if (!quantizationDefinedFor(id) || (readsDc && !defined(dc, selectors >> 4)) ||
                (readsAc && !defined(ac, selectors & 0x0F))) {
                return false;
            }
        }
        return true;
    }
};

bool isPnmSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Reads bytes as the decoder's input does: a read at the end gives zero and stays there.
class DecoderInput {
public:
    explicit DecoderInput(std::span<const unsigned char> bytes, size_t at) : bytes_{bytes}, at_{at} {}
    unsigned char next() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }
    bool atEnd() const { return at_ >= bytes_.size(); }
    size_t position() const { return at_; }

private:
    std::span<const unsigned char> bytes_;
    size_t at_;
};

// An any-map header as the decoder reads it.
struct PnmHeader {
    int64_t width = 0;
    int64_t height = 0;
    int64_t maxValue = 0;
    uint64_t channels = 0;
    size_t samplesStart = 0;
    bool numbersFit = true;
};

// `current` is the byte read last and not yet used, as in the decoder.
void skipPnmSpace(DecoderInput& input, unsigned char& current) {
    for (;;) {
        while (!input.atEnd() && isPnmSpace(current)) {
            current = input.next();
        }
        if (input.atEnd() || current != '#') {
            return;
        }
        while (!input.atEnd() && current != '\n' && current != '\r') {
            current = input.next();
        }
    }
}

// A digit the decoder reads as the last byte of the input is not counted: it stops at the end
// before adding it.
int64_t readPnmNumber(DecoderInput& input, unsigned char& current, bool& fits) {
    int64_t value = 0;
    while (!input.atEnd() && isDigit(current)) {
        value = value * 10 + (current - '0');
        if (value > INT_MAX) {
            fits = false;
            value = int64_t{INT_MAX} + 1;  // stays out of range without overflowing here
        }
        current = input.next();
    }
    return value;
}

std::optional<PnmHeader> readPnmHeader(std::span<const unsigned char> bytes) {
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6')) {
        return std::nullopt;
    }
    PnmHeader header;
    header.channels = bytes[1] == '6' ? 3 : 1;
    DecoderInput input{bytes, 2};
    unsigned char current = input.next();
    skipPnmSpace(input, current);
    header.width = readPnmNumber(input, current, header.numbersFit);
    skipPnmSpace(input, current);
    header.height = readPnmNumber(input, current, header.numbersFit);
    skipPnmSpace(input, current);
    header.maxValue = readPnmNumber(input, current, header.numbersFit);
    // The one byte after the maximum value has been read; the samples start behind it.
    header.samplesStart = input.position();
    return header;
}

}  // namespace

bool pnmHeaderNumbersFit(std::span<const unsigned char> bytes) {
    const auto header = readPnmHeader(bytes);
    return !header || header->numbersFit;
}

std::optional<PnmSampleBytes> pnmSampleBytes(std::span<const unsigned char> bytes) {
    const auto header = readPnmHeader(bytes);
    if (!header || !header->numbersFit || header->maxValue > 65535) {
        return std::nullopt;
    }
    const uint64_t sampleSize = header->maxValue > 255 ? 2 : 1;
    // Each factor is below 2^31, so the pixel count fits; the bytes saturate rather than wrap.
    const uint64_t pixels = static_cast<uint64_t>(header->width) * static_cast<uint64_t>(header->height);
    const uint64_t perPixel = header->channels * sampleSize;
    const uint64_t declared = pixels > UINT64_MAX / perPixel ? UINT64_MAX : pixels * perPixel;
    return PnmSampleBytes{declared, bytes.size() - header->samplesStart};
}

bool jpegHuffmanTablesFit(std::span<const unsigned char> bytes) {
    return walkJpegSegments(bytes, [bytes](unsigned char marker, size_t at, size_t length) {
        return marker != HUFFMAN_TABLES ||
               visitHuffmanTables(bytes, at, static_cast<long>(length) - 2,
                                  [](unsigned, unsigned, size_t codes) { return codes <= MAX_CODES; });
    });
}

bool jpegScansUseDefinedTables(std::span<const unsigned char> bytes) {
    JpegTables tables;
    return walkJpegSegments(bytes, [bytes, &tables](unsigned char marker, size_t at, size_t length) {
        const long remaining = static_cast<long>(length) - 2;
        switch (marker) {
        case HUFFMAN_TABLES:
            visitHuffmanTables(bytes, at, remaining, [&tables](unsigned tableClass, unsigned slot, size_t) {
                if (tableClass <= 1 && slot < TABLE_SLOTS) {
                    (tableClass == 0 ? tables.dc : tables.ac)[slot] = true;
                }
                return true;
            });
            return true;
        case QUANTIZATION_TABLES:
            tables.defineQuantization(bytes, at, remaining);
            return true;
        case BASELINE_FRAME:
        case EXTENDED_FRAME:
        case PROGRESSIVE_FRAME:
            tables.startFrame(bytes, at, marker);
            return true;
        case START_OF_SCAN:
            return tables.scanUsesDefinedTables(bytes, at);
        default:
            return true;
        }
    });
}

}  // namespace glk

namespace glk {

namespace {

constexpr unsigned char PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr size_t CHUNK_FRAME = 12;  // length, type and checksum around the data
constexpr size_t CHUNK_HEADER = 8;  // length and type

bool isPng(std::span<const unsigned char> bytes) {
    return bytes.size() >= sizeof(PNG_SIGNATURE) && std::memcmp(bytes.data(), PNG_SIGNATURE, sizeof(PNG_SIGNATURE)) == 0;
}

uint64_t bigEndian32(std::span<const unsigned char> bytes, size_t at) {
    return (uint64_t{bytes[at]} << 24) | (uint64_t{bytes[at + 1]} << 16) | (uint64_t{bytes[at + 2]} << 8) |
           uint64_t{bytes[at + 3]};
}

bool isDataChunk(std::span<const unsigned char> bytes, size_t at) {
    return std::memcmp(&bytes[at + 4], "IDAT", 4) == 0;
}

constexpr size_t HEADER_CHUNK_DATA = 13;  // width, height, bit depth, colour type and three methods
constexpr unsigned char PALETTE_COLOUR = 3;

}  // namespace

bool pngExpandedDataFits(std::span<const unsigned char> bytes) {
    const size_t header = sizeof(PNG_SIGNATURE);
    if (!isPng(bytes) || bytes.size() < header + CHUNK_HEADER + HEADER_CHUNK_DATA ||
        std::memcmp(&bytes[header + 4], "IHDR", 4) != 0) {
        return true;  // no header the decoder would read either
    }
    const size_t data = header + CHUNK_HEADER;
    const uint64_t width = bigEndian32(bytes, data);
    const uint64_t height = bigEndian32(bytes, data + 4);
    const uint64_t depth = bytes[data + 8];
    const unsigned colour = bytes[data + 9];
    // A palette image inflates to one index a pixel; others to grey or RGB, with or without alpha.
    const uint64_t channels = colour == PALETTE_COLOUR ? 1 : ((colour & 2) != 0 ? 3 : 1) + ((colour & 4) != 0 ? 1 : 0);
    // Width below 2^32 and depth below 2^8 keep a row's bytes far from overflowing 64 bits.
    const uint64_t rowBytes = (width * depth + 7) / 8 * channels + 1;
    return height == 0 || rowBytes <= static_cast<uint64_t>(INT_MAX) / height;
}

bool pngDataChunksFit(std::span<const unsigned char> bytes) {
    if (!isPng(bytes)) {
        return true;
    }
    // Chunks are walked by their declared lengths, as the decoder walks them; it stops at the
    // end chunk or at the first chunk that runs past the end of the bytes, and so does this.
    for (size_t at = sizeof(PNG_SIGNATURE); at + CHUNK_HEADER <= bytes.size();) {
        const uint64_t length = bigEndian32(bytes, at);
        if (std::memcmp(&bytes[at + 4], "IEND", 4) == 0) {
            return true;
        }
        if (length > bytes.size() - at - CHUNK_HEADER) {
            return !isDataChunk(bytes, at);
        }
        at += CHUNK_FRAME + length;
    }
    return true;
}

std::optional<std::vector<unsigned char>> pngWithoutEmptyDataChunks(std::span<const unsigned char> bytes) {
    if (!isPng(bytes)) {
        return std::nullopt;
    }
    std::vector<unsigned char> kept;
    size_t copiedUpTo = 0;
    for (size_t at = sizeof(PNG_SIGNATURE); at + CHUNK_HEADER <= bytes.size();) {
        const uint64_t length = bigEndian32(bytes, at);
        if (length == 0 && isDataChunk(bytes, at)) {
            kept.insert(kept.end(), bytes.begin() + static_cast<std::ptrdiff_t>(copiedUpTo),
                        bytes.begin() + static_cast<std::ptrdiff_t>(at));
            copiedUpTo = std::min(at + CHUNK_FRAME, bytes.size());
        }
        if (length > bytes.size() - at) {
            break;
        }
        at += CHUNK_FRAME + length;
    }
    if (copiedUpTo == 0) {
        return std::nullopt;
    }
    kept.insert(kept.end(), bytes.begin() + static_cast<std::ptrdiff_t>(copiedUpTo), bytes.end());
    return kept;
}

}  // namespace glk
