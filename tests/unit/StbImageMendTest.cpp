// The packaged image decoder with our mends, compiled here once more with an allocator that hands
// out memory filled with one chosen byte, as memory left by earlier allocations would be. The
// decoder never clears its JPEG tables, so what a scan reading an undefined table does depends on
// what the memory held; here it is the same every run, and the sanitized build reports any
// undefined behaviour it leads to. (The program refuses such files before decoding them; these
// calls go to the decoder directly, past that check.)
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

unsigned char staleByte = 0;

void* staleAllocation(size_t size) {
    void* memory = std::malloc(size);
    if (memory != nullptr) {
        std::memset(memory, staleByte, size);
    }
    return memory;
}

}  // namespace

#define STBI_MALLOC(size) staleAllocation(size)
#define STBI_REALLOC(memory, size) std::realloc(memory, size)
#define STBI_FREE(memory) std::free(memory)
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image_mended.h>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<unsigned char>;

Bytes segment(unsigned char marker, const Bytes& payload) {
    Bytes bytes{0xFF, marker, 0, static_cast<unsigned char>(payload.size() + 2)};
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

// A progressive JPEG of one 8x8 grey block whose first scan reads DC table 1, which it never
// defines (it defines table 0).
Bytes jpegReadingAnUndefinedDcTable() {
    Bytes bytes{0xFF, 0xD8};
    Bytes quantization(65, 1);
    quantization[0] = 0;
    Bytes huffman(18, 0);
    huffman[1] = 1;  // one code of one bit, for symbol 0
    for (const Bytes& part : {segment(0xDB, quantization), segment(0xC2, {8, 0, 8, 0, 8, 1, 1, 0x11, 0}),
                              segment(0xC4, huffman), segment(0xDA, {1, 1, 0x10, 0, 0, 0}), Bytes{0x00, 0xFF, 0xD9}}) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

// With every byte 0x20, the undefined table's fast lookup gives a code of 32 bits while the bit
// buffer holds 32: shifting it by 32 is undefined (the sanitizers reported it in the unmended
// decoder). Other fillings take other ways through the table; none may do worse than refuse.
TEST(StbImageMendTest, UndefinedHuffmanTablesGiveABadCodeWhateverTheMemoryHeld) {
    const Bytes jpeg = jpegReadingAnUndefinedDcTable();
    for (const unsigned char filling : {0x20, 0x00, 0x01, 0x10, 0xBE, 0xFF}) {
        SCOPED_TRACE(static_cast<int>(filling));
        staleByte = filling;
        int width = 0;
        int height = 0;
        int channels = 0;
        stbi_uc* pixels = stbi_load_from_memory(jpeg.data(), static_cast<int>(jpeg.size()), &width, &height, &channels, 4);
        if (filling == 0x20) {
            EXPECT_EQ(pixels, nullptr);
        }
        stbi_image_free(pixels);
    }
}

}  // namespace
