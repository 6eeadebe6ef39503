// Feeds arbitrary bytes to the texture decoder, the way a texture file's bytes reach it: a
// result must hold every pixel it claims, and bytes it rejects must leave nothing behind.
#include <cstddef>
#include <cstdint>
#include <span>

#include "assets/DecodedImage.h"

namespace {

// Devices allow 16384 texels a side or more; a smaller bound keeps each input's decode small
// enough that the fuzzer spends its time on the decoder's parsing rather than on filling memory.
constexpr uint32_t MAX_DIMENSION = 2048;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto image = glk::DecodedImage::fromBytes(std::span{data, size}, MAX_DIMENSION);
    if (!image) {
        return 0;
    }
    if (image->width() == 0 || image->height() == 0 || image->width() > MAX_DIMENSION ||
        image->height() > MAX_DIMENSION || image->pixels() == nullptr) {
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
