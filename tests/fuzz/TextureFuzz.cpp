// Feeds arbitrary bytes to the texture decoder, the way a texture file's bytes reach it: a
// result must hold every pixel it claims, and bytes it rejects must leave nothing behind.
#include <cstddef>
#include <cstdint>
#include <span>

#include "assets/DecodedImage.h"

namespace {

// The side the renderer's device (lavapipe, and most GPUs) allows, so that every check of the
// declared size runs at the bound it has in the program; the file-size bound that goes with it
// (DecodedImage::maxFileBytes) is checked on the bytes as well, though no input comes near it.
// scripts/fuzz lets a single allocation and the whole process grow as far as the largest image
// this bound admits needs.
constexpr uint32_t MAX_DIMENSION = 16384;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto image = glk::DecodedImage::fromBytes(std::span{data, size}, MAX_DIMENSION);
    if (!image) {
        return 0;
    }
    if (image->width() == 0 || image->height() == 0 || image->width() > MAX_DIMENSION ||
        image->height() > MAX_DIMENSION || image->pixels() == nullptr ||
        image->byteSize() != size_t{image->width()} * image->height() * 4) {
        __builtin_trap();
    }
    // Touch every byte the upload would copy, so a short buffer shows as an out-of-bounds read.
    unsigned sum = 0;
    for (size_t i = 0; i < image->byteSize(); ++i) {
        sum += image->pixels()[i];
    }
    volatile unsigned sink = sum;
    (void)sink;
    return 0;
}
