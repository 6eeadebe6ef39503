#pragma once

#include <optional>
#include <span>
#include <vector>

namespace glk {

// Checks on image bytes for the few inputs that make the image decoder (a packaged library)
// write or read out of bounds or overflow; such bytes are refused before decoding. The faults no
// check of the bytes can find before decoding are mended in the decoder as we compile it
// (cmake/MendedStbImage.cmake).

// Whether every Huffman table a JPEG decoder would read from these bytes declares at most 256
// codes. The image decoder builds each table in fixed arrays of 256 entries and trusts the
// declared count, so a crafted file writes past them. Bytes that are no JPEG pass.
//
// It walks the stream as the decoder does: segments are skipped by their length, everything
// else (entropy-coded data, padding) is scanned byte by byte for markers, so every table the
// decoder could reach is looked at.
bool jpegHuffmanTablesFit(std::span<const unsigned char> bytes);

}  // namespace glk

namespace glk {

// Whether the width, height and maximum value of a binary any-map (P5, P6) header each fit a
// signed 32-bit integer. The decoder accumulates them in one without a check, which overflows.
// Bytes that are no such header pass.
bool pnmHeaderNumbersFit(std::span<const unsigned char> bytes);

}  // namespace glk

namespace glk {

// Whether every data chunk (IDAT) of a PNG stream declares no more bytes than the stream still
// holds. The decoder grows its buffer for a chunk's declared length, doubling up to gigabytes,
// before it finds that the bytes are not there and refuses the file; such a file is refused
// here without the allocation. Bytes that are no PNG stream pass.
bool pngDataChunksFit(std::span<const unsigned char> bytes);

// The same PNG stream without its data chunks (IDAT) of length zero, or nothing when it has
// none. Such a chunk is legal and carries no data, but when it comes first the decoder copies
// its zero bytes into a buffer it has not allocated yet (a null pointer). Dropping it changes no
// pixel of a valid file. Bytes that are no PNG stream give nothing.
std::optional<std::vector<unsigned char>> pngWithoutEmptyDataChunks(std::span<const unsigned char> bytes);

}  // namespace glk
