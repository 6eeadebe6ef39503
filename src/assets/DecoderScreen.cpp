#include "assets/DecoderScreen.h"

#include <algorithm>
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
constexpr size_t MAX_CODES = 256;
constexpr size_t TABLE_HEADER = 17;  // class and slot, then the code count of each of 16 lengths

bool standsAlone(unsigned char marker) {
    const bool restart = marker >= 0xD0 && marker <= 0xD7;
    // 0x00 after 0xFF is a stuffed data byte, 0x01 the temporary marker: neither has a length.
    return restart || marker == 0x00 || marker == 0x01 || marker == START_OF_IMAGE;
}

// Checks the tables of one segment starting at `at` (after its length field). Like the decoder,
// it keeps reading tables while the segment's length says there are more, even past its end;
// bytes past the end of the file read as zero.
bool segmentTablesFit(std::span<const unsigned char> bytes, size_t at, long remaining) {
    while (remaining > 0 && at < bytes.size()) {
        size_t codes = 0;
        for (size_t i = 1; i < TABLE_HEADER && at + i < bytes.size(); ++i) {
            codes += bytes[at + i];
        }
        if (codes > MAX_CODES) {
            return false;
        }
        at += TABLE_HEADER + codes;
        remaining -= static_cast<long>(TABLE_HEADER + codes);
    }
    return true;
}

bool isPnmSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// White space and comments between the header's numbers, read as the decoder reads them.
size_t skipPnmSpace(std::span<const unsigned char> bytes, size_t at) {
    for (;;) {
        while (at < bytes.size() && isPnmSpace(bytes[at])) {
            ++at;
        }
        if (at >= bytes.size() || bytes[at] != '#') {
            return at;
        }
        while (at < bytes.size() && bytes[at] != '\n' && bytes[at] != '\r') {
            ++at;
        }
    }
}

}  // namespace

bool pnmHeaderNumbersFit(std::span<const unsigned char> bytes) {
    if (bytes.size() < 2 || bytes[0] != 'P' || (bytes[1] != '5' && bytes[1] != '6')) {
        return true;
    }
    size_t at = 2;
    for (int number = 0; number < 3; ++number) {
        at = skipPnmSpace(bytes, at);
        int64_t value = 0;
        for (; at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9'; ++at) {
            value = value * 10 + (bytes[at] - '0');
            if (value > INT_MAX) {
                return false;
            }
        }
    }
    return true;
}

bool jpegHuffmanTablesFit(std::span<const unsigned char> bytes) {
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
        if (marker == HUFFMAN_TABLES && !segmentTablesFit(bytes, at + 2, static_cast<long>(length) - 2)) {
            return false;
        }
        // A length below 2 is malformed; stepping over the field itself keeps the scan going.
        at += length < 2 ? 2 : length;
    }
    return true;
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

uint64_t chunkLength(std::span<const unsigned char> bytes, size_t at) {
    return (uint64_t{bytes[at]} << 24) | (uint64_t{bytes[at + 1]} << 16) | (uint64_t{bytes[at + 2]} << 8) |
           uint64_t{bytes[at + 3]};
}

bool isDataChunk(std::span<const unsigned char> bytes, size_t at) {
    return std::memcmp(&bytes[at + 4], "IDAT", 4) == 0;
}

}  // namespace

bool pngDataChunksFit(std::span<const unsigned char> bytes) {
    if (!isPng(bytes)) {
        return true;
    }
    // Chunks are walked by their declared lengths, as the decoder walks them; it stops at the
    // end chunk or at the first chunk that runs past the end of the bytes, and so does this.
    for (size_t at = sizeof(PNG_SIGNATURE); at + CHUNK_HEADER <= bytes.size();) {
        const uint64_t length = chunkLength(bytes, at);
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
        const uint64_t length = chunkLength(bytes, at);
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
