#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace glk {

// Checks on image bytes for the inputs that make the image decoder (a packaged library) write or
// read out of bounds, overflow, or decode pixels from memory the file never filled; such bytes
// are refused before decoding. The faults no check of the bytes can find before decoding are
// mended in the decoder as we compile it (cmake/MendedStbImage.cmake).
//
// The JPEG checks walk the stream as the decoder does: segments are skipped by their length,
// everything else (entropy-coded data, padding) is scanned byte by byte for markers, so every
// segment the decoder could reach is looked at, in the order it would read them.

// Whether every Huffman table a JPEG decoder would read from these bytes declares at most 256
// codes. The image decoder builds each table in fixed arrays of 256 entries and trusts the
// declared count, so a crafted file writes past them. Bytes that are no JPEG pass.
bool jpegHuffmanTablesFit(std::span<const unsigned char> bytes);

// Whether every scan of a JPEG stream decodes with Huffman and quantization tables that the
// stream defined before it. The decoder keeps its tables in memory it never clears, so a scan
// that names a table never defined decodes with whatever that memory held before: pixels made
// of leftovers. Only the tables the decoder reads for the scan count (a progressive scan of DC
// coefficients has no AC table, a refinement of them none at all). Bytes that are no JPEG pass.
bool jpegScansUseDefinedTables(std::span<const unsigned char> bytes);

}  // namespace glk

namespace glk {

// Whether the width, height and maximum value of a binary any-map (P5, P6) header each fit a
// signed 32-bit integer. The decoder accumulates them in one without a check, which overflows.
// Bytes that are no such header pass.
bool pnmHeaderNumbersFit(std::span<const unsigned char> bytes);

// The bytes of samples a binary any-map's header declares, and those that follow the header.
struct PnmSampleBytes {
    uint64_t declared;
    uint64_t held;
};

// What a binary any-map (P5, P6) holds of the samples its header declares, read as the decoder
// reads the header; nothing for bytes that are no such any-map, or whose header the decoder
// refuses itself (numbers that do not fit, a maximum value over 65535). The decoder copies the
// samples in one read whose failure it ignores: a file cut short leaves its whole buffer as the
// heap held it, and that becomes the picture.
std::optional<PnmSampleBytes> pnmSampleBytes(std::span<const unsigned char> bytes);

}  // namespace glk

namespace glk {

// Whether every data chunk (IDAT) of a PNG stream declares no more bytes than the stream still
// holds. The decoder grows its buffer for a chunk's declared length, doubling up to gigabytes,
// before it finds that the bytes are not there and refuses the file; such a file is refused
// here without the allocation. Bytes that are no PNG stream pass.
bool pngDataChunksFit(std::span<const unsigned char> bytes);

// Whether the bytes a PNG stream's data expands to, as its header chunk declares them (each row
// of packed samples after a filter byte), fit a signed 32-bit integer. The decoder sizes the
// buffer it inflates into with one, so a 16-bit RGBA image of 16384 x 16384 (2 GiB and a row of
// filter bytes) asks for a negative size. Bytes that are no PNG stream pass.
bool pngExpandedDataFits(std::span<const unsigned char> bytes);

// The same PNG stream without its data chunks (IDAT) of length zero, or nothing when it has
// none. Such a chunk is legal and carries no data, but when it comes first the decoder copies
// its zero bytes into a buffer it has not allocated yet (a null pointer). Dropping it changes no
// pixel of a valid file. Bytes that are no PNG stream give nothing.
std::optional<std::vector<unsigned char>> pngWithoutEmptyDataChunks(std::span<const unsigned char> bytes);

}  // namespace glk
