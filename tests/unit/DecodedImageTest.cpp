// Decoding texture bytes without a device, and the screens that keep crafted JPEG tables and
// any-map headers away from the decoder.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>

#include "assets/DecodedImage.h"
#include "assets/DecoderScreen.h"
#include "FixtureFiles.h"

namespace glk {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A Huffman-table segment with one table whose code counts add up to `codes`.
Bytes huffmanSegment(unsigned codes) {
    Bytes counts(16, 0);
    for (size_t i = 0; i < counts.size() && codes > 0; ++i) {
        counts[i] = static_cast<unsigned char>(std::min(codes, 255u));
        codes -= counts[i];
    }
    unsigned total = 0;
    for (unsigned char count : counts) {
        total += count;
    }
    const size_t length = 2 + 17 + total;
    Bytes segment{0xFF, 0xC4, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length & 0xFF), 0x10};
    for (unsigned char count : counts) {
        segment.push_back(count);
    }
    segment.resize(segment.size() + total, 0x01);
    return segment;
}

const Bytes START{0xFF, 0xD8};
const Bytes END{0xFF, 0xD9};
// A scan header followed by entropy-coded bytes with a stuffed 0xFF and a restart marker.
const Bytes SCAN{0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x3F, 0x00, 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56};

TEST(JpegScreenTest, RefusesEveryHuffmanTableTheDecoderWouldReachWithMoreThan256Codes) {
    const Bytes inComment = huffmanSegment(300);
    const size_t commentLength = 2 + inComment.size();
    const Bytes comment = join({{0xFF, 0xFE, static_cast<unsigned char>(commentLength >> 8),
                                 static_cast<unsigned char>(commentLength & 0xFF)},
                                inComment});
    Bytes truncated = join({START, huffmanSegment(300)});
    truncated.resize(START.size() + 4 + 1 + 3);  // the first three counts survive: 255 + 45 + 0 codes
    const struct {
        const char* name;
        Bytes bytes;
        bool fits;
    } cases[] = {
        {"256 codes", join({START, huffmanSegment(256), SCAN, END}), true},
        {"257 codes", join({START, huffmanSegment(257), SCAN, END}), false},
        {"second table of a segment",
         [] {
             Bytes two = huffmanSegment(10);
             const Bytes second = huffmanSegment(400);
             two.insert(two.end(), second.begin() + 4, second.end());
             const size_t length = two.size() - 2;
             two[2] = static_cast<unsigned char>(length >> 8);
             two[3] = static_cast<unsigned char>(length & 0xFF);
             return join({START, two, END});
         }(),
         false},
        {"between scans, after entropy-coded data", join({START, huffmanSegment(2), SCAN, huffmanSegment(257), SCAN, END}),
         false},
        {"after fill bytes", join({START, {0xFF, 0xFF}, huffmanSegment(257), END}), false},
        {"counts cut off by the end of the file", truncated, false},
        {"inside a comment the decoder skips", join({START, comment, huffmanSegment(4), END}), true},
        {"after the end of the image", join({START, END, huffmanSegment(300)}), true},
        {"not a JPEG at all", join({{0x89, 'P', 'N', 'G'}, huffmanSegment(300)}), true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(jpegHuffmanTablesFit(testCase.bytes), testCase.fits);
    }
}

TEST(PnmScreenTest, RefusesHeaderNumbersBeyondA32BitInteger) {
    const struct {
        const char* header;
        bool fits;
    } cases[] = {
        {"P5 4 4 255\n", true},
        {"P6\n# a comment 99999999999\n2147483647 1 65535\n", true},
        {"P5 2147483648 1 255\n", false},
        {"P6 1 99999999999 255\n", false},
        {"P5 4 4 4588888888888888888885\n", false},
        {"P5\n#c\n#d\n 1 1\n#e\n0000000000000000000255\n", true},  // leading zeros add nothing
        {"P3 99999999999 1 255\n", true},  // text any-maps are not decoded at all
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.header);
        const std::string header = testCase.header;
        EXPECT_EQ(pnmHeaderNumbersFit(Bytes(header.begin(), header.end())), testCase.fits);
    }
}

Bytes readCorpusFile(const std::string& name) {
    std::ifstream file{std::string{GLK_SOURCE_DIR} + "/tests/fuzz/corpus/texture/" + name, std::ios::binary};
    EXPECT_TRUE(file) << name;
    return {std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
}

// The seed images of the texture fuzzer, among them the inputs it found: each decodes to what it
// declares, or to nothing.
TEST(DecodedImageTest, DecodesEveryKindOfImageAndRefusesWhatCannotBeATexture) {
    const struct {
        const char* file;
        uint32_t width;  // 0: no image
        uint32_t height;
    } cases[] = {
        {"png8-c1.png", 4, 4},     {"png16-c3.png", 4, 4},    {"zlib-rgba.png", 8, 8},
        {"rgb.jpg", 4, 4},         {"rgba.bmp", 4, 4},        {"rle.tga", 4, 4},
        {"rgb.hdr", 4, 4},         {"tiny.gif", 2, 2},        {"grey.pgm", 4, 4},
        {"pnm-zero-height.ppm", 0, 0},  // the decoder hands back a buffer for no rows
        {"jpeg-too-many-codes.jpg", 0, 0},
        {"pnm16-grey.pgm", 0, 0},  // 28 of its 32 bytes of samples: the rest came from leftover memory
        {"pnm-maximum-overflows.pgm", 0, 0},
        {"gif-too-large.gif", 0, 0},  // 2050 x 38656, over the bound below
        {"png-empty-first-data-chunk.png", 0, 0},  // its data, once the empty chunk is gone, is corrupt
        {"jpeg-scan-runs-out.jpg", 0, 0},  // takes bits past where its scan ends, then meets a bad code
        {"png-data-chunk-past-end.png", 0, 0},  // a data chunk of 1.5 GB in a file of 139 bytes
        {"jpeg-undefined-huffman-table.jpg", 0, 0},  // its scan names a table the file never defined
        {"jpeg-progressive.jpg", 8, 8},
        {"jpeg-progressive-undefined-ac-table.jpg", 0, 0},  // would be decoded from leftover memory
        {"jpeg-undefined-dc-table-fast-path.jpg", 0, 0},  // shifted the bit buffer by 32 in the fast lookup
        {"pnm-samples-cut-short.ppm", 0, 0},  // 12 of 12288 bytes: the rest was leftover heap memory
        {"pnm16-samples-cut-short.pgm", 0, 0},
        {"pnm-119-bytes-declaring-16384.pgm", 0, 0},
        {"png16-rgba-16384.png", 0, 0},  // its inflated size overflowed the decoder's int to negative
        {"tga-rows-cut-short.tga", 0, 0},
        {"hdr-flat-cut-short.hdr", 0, 0},
        {"tga-rle-28-bytes-declaring-8253x8224.tga", 0, 0},  // decoded from zeros past the end, slowly
        {"tga15-131-bytes-declaring-3855.tga", 0, 0},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.file);
        const auto image = DecodedImage::fromBytes(readCorpusFile(testCase.file), 16384 / 2);
        if (testCase.width == 0) {
            EXPECT_FALSE(image);
            continue;
        }
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), testCase.width);
        EXPECT_EQ(image->height(), testCase.height);
        EXPECT_EQ(image->byteSize(), size_t{testCase.width} * testCase.height * 4);
    }
}

// The decoder's own widening of these reads past its buffer and yields noise.
TEST(DecodedImageTest, SixteenBitAnyMapsKeepTheirHighBytesAndGainOpaqueAlpha) {
    const struct {
        const char* name;
        std::string header;
        Bytes samples;
        Bytes rgba;
    } cases[] = {
        {"grey", "P5\n2 1\n65535\n", {0x12, 0x34, 0xAB, 0xCD}, {0x12, 0x12, 0x12, 255, 0xAB, 0xAB, 0xAB, 255}},
        {"rgb", "P6\n2 1\n65535\n",
         {0x10, 0x01, 0x20, 0x02, 0x30, 0x03, 0xF0, 0x0F, 0xE0, 0x0E, 0xD0, 0x0D},
         {0x10, 0x20, 0x30, 255, 0xF0, 0xE0, 0xD0, 255}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto image =
            DecodedImage::fromBytes(join({Bytes(testCase.header.begin(), testCase.header.end()), testCase.samples}), 16);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), 2u);
        EXPECT_EQ(image->height(), 1u);
        EXPECT_EQ(Bytes(image->pixels(), image->pixels() + image->byteSize()), testCase.rgba);
    }
}

// A data chunk that declares more bytes than the file holds is refused before the decoder
// allocates for it. The decoder refuses each of these itself, later: the screen's verdict must
// be the decoder's, or a file it could decode would be lost.
TEST(PngScreenTest, RefusesDataChunksThatRunPastTheEndAsTheDecoderWould) {
    const Bytes png = readCorpusFile("zlib-rgba.png");
    const size_t firstData = 33;  // after the signature (8 bytes) and the header chunk (12 + 13)
    const auto withLength = [&png](size_t at, uint32_t length) {
        Bytes changed = png;
        for (size_t i = 0; i < 4; ++i) {
            changed[at + i] = static_cast<unsigned char>(length >> (24 - 8 * i));
        }
        return changed;
    };
    const Bytes end{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    const Bytes strayData{0x7F, 0xFF, 0xFF, 0xFF, 'I', 'D', 'A', 'T'};
    const struct {
        const char* name;
        Bytes bytes;
        bool fits;
    } cases[] = {
        {"the file as it is", png, true},
        {"no PNG", readCorpusFile("rgb.jpg"), true},
        {"cut inside its first data chunk", Bytes(png.begin(), png.begin() + firstData + 20), false},
        {"first data chunk of 2 GB", withLength(firstData, 0x7FFFFFFF), false},
        {"header chunk running past the end", withLength(8, 0x7FFFFFFF), true},  // the decoder's own error
        {"a huge data chunk after the end chunk", join({png, end, strayData}), true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(pngDataChunksFit(testCase.bytes), testCase.fits);
        int width = 0;
        int height = 0;
        int channels = 0;
        stbi_uc* decoded = stbi_load_from_memory(testCase.bytes.data(), static_cast<int>(testCase.bytes.size()), &width,
                                                 &height, &channels, 4);
        if (!testCase.fits) {
            EXPECT_EQ(decoded, nullptr) << "the decoder would have decoded what the screen refused";
        }
        stbi_image_free(decoded);
    }
}

// An empty data chunk carries nothing: dropping it leaves the stream the decoder reads the same,
// and the image the same, while the decoder would copy it into a buffer it has not allocated.
TEST(PngScreenTest, DropsEmptyDataChunksAndKeepsEveryPixel) {
    const Bytes png = readCorpusFile("zlib-rgba.png");
    // After the signature (8 bytes) and the header chunk (12 + 13), before the first data chunk.
    const auto afterHeader = png.begin() + 33;
    const Bytes emptyData{0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    const Bytes withEmpty = join({Bytes(png.begin(), afterHeader), emptyData, Bytes(afterHeader, png.end())});

    EXPECT_FALSE(pngWithoutEmptyDataChunks(png)) << "nothing to drop, nothing copied";
    EXPECT_FALSE(pngWithoutEmptyDataChunks(readCorpusFile("rgb.jpg")));
    EXPECT_EQ(pngWithoutEmptyDataChunks(withEmpty), png);
    EXPECT_EQ(pngWithoutEmptyDataChunks(join({withEmpty, emptyData})), png) << "a trailing one as well";
    // Cut inside the empty chunk's checksum: what is left of it goes.
    EXPECT_EQ(pngWithoutEmptyDataChunks(Bytes(withEmpty.begin(), withEmpty.begin() + 43)),
              Bytes(png.begin(), afterHeader));

    const auto plain = DecodedImage::fromBytes(png, 16);
    const auto padded = DecodedImage::fromBytes(withEmpty, 16);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(padded);
    EXPECT_EQ(Bytes(padded->pixels(), padded->pixels() + padded->byteSize()),
              Bytes(plain->pixels(), plain->pixels() + plain->byteSize()));
}

TEST(DecodedImageTest, RefusesEmptyBytesAndImagesPastTheBound) {
    EXPECT_FALSE(DecodedImage::fromBytes({}, 16));
    const Bytes png = readCorpusFile("zlib-rgba.png");
    EXPECT_TRUE(DecodedImage::fromBytes(png, 8));
    EXPECT_FALSE(DecodedImage::fromBytes(png, 7));
}


Bytes text(std::string_view characters) { return Bytes(characters.begin(), characters.end()); }

Bytes filled(size_t count, unsigned char value) { return Bytes(count, value); }

struct Decoded {
    std::optional<DecodedImage> image;
    std::string whyNot;
};

Decoded decode(const Bytes& bytes, uint32_t maxDimension) {
    Decoded result;
    result.image = DecodedImage::fromBytes(bytes, maxDimension, &result.whyNot);
    return result;
}

// Each file either decodes to the size it declares or is refused with a reason that says what
// is wrong with it. Where one is cut short, the same file whole decodes.
struct RefusalCase {
    const char* name;
    Bytes bytes;
    uint32_t maxDimension;
    const char* reason;  // a part of the reason; nullptr: decodes
    uint32_t width = 0;
    uint32_t height = 0;
};

void expectDecodedOrRefused(const RefusalCase& testCase) {
    SCOPED_TRACE(testCase.name);
    const Decoded result = decode(testCase.bytes, testCase.maxDimension);
    if (testCase.reason != nullptr) {
        EXPECT_FALSE(result.image);
        EXPECT_NE(result.whyNot.find(testCase.reason), std::string::npos) << "why not: " << result.whyNot;
        return;
    }
    ASSERT_TRUE(result.image) << "why not: " << result.whyNot;
    EXPECT_EQ(result.image->width(), testCase.width);
    EXPECT_EQ(result.image->height(), testCase.height);
}

// The decoder copied an any-map's samples in one read whose failure it ignored: a file cut short
// was decoded from the memory its buffer held before (12,286 of 12,288 bytes came from freed
// memory in a test). Uncompressed TGA rows and flat HDR pixels went the same way.
TEST(DecodedImageTest, RefusesImagesWhoseDataEndsBeforeTheirHeaderSays) {
    const Bytes tgaHeader{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0};  // 4x4, 24 bits, no compression
    const Bytes hdrHeader = text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 4 +X 4\n");  // under 8 wide: flat
    const Bytes png = readCorpusFile("zlib-rgba.png");
    const Bytes rleTgaHeader{0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 4, 0, 24, 0};
    // 3 x 2, 24 bits: rows of 9 bytes padded to 12.
    const Bytes bmp = join({{'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0},
                            {40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0},
                            filled(24, 0),  // no compression, sizes and colours left to the reader
                            filled(12, 40),
                            filled(12, 200)});
    const RefusalCase cases[] = {
        {"P6 cut short", join({text("P6 64 64 255\n"), filled(12, 7)}), 64, "holds 12 of the 12288 bytes"},
        {"P6 whole", join({text("P6 64 64 255\n"), filled(12288, 7)}), 64, nullptr, 64, 64},
        {"P6 with bytes to spare", join({text("P6 64 64 255\n"), filled(12289, 7)}), 64, nullptr, 64, 64},
        {"P5 one byte short", join({text("P5\r# made by hand\r4 4\r255\r"), filled(15, 7)}), 64, "holds 15 of the 16"},
        {"P5 whole", join({text("P5\r# made by hand\r4 4\r255\r"), filled(16, 7)}), 64, nullptr, 4, 4},
        {"16-bit P5 one byte short", join({text("P5 4 4 65535\n"), filled(31, 7)}), 64, "holds 31 of the 32"},
        {"16-bit P5 whole", join({text("P5 4 4 65535\n"), filled(32, 7)}), 64, nullptr, 4, 4},
        {"16-bit P6 one byte short", join({text("P6 2 2 1000\n"), filled(23, 7)}), 64, "holds 23 of the 24"},
        {"16-bit P6 whole", join({text("P6 2 2 1000\n"), filled(24, 7)}), 64, nullptr, 2, 2},
        // 119 bytes that became a texture of 16384 x 16384.
        {"119-byte P5 declaring 16384 a side", join({text("P5\n16384 16384\n255\n"), filled(100, 7)}), 16384,
         "holds 100 of the 268435456 bytes"},
        {"TGA rows one byte short", join({tgaHeader, filled(47, 7)}), 64, "truncated"},
        {"TGA whole", join({tgaHeader, filled(48, 7)}), 64, nullptr, 4, 4},
        {"flat HDR one byte short", join({hdrHeader, filled(63, 128)}), 64, "truncated"},
        {"flat HDR whole", join({hdrHeader, filled(64, 128)}), 64, nullptr, 4, 4},
        // Where the data runs out, most readers take zeros for the rest and went on.
        {"run-length TGA of one packet for 16 pixels", join({rleTgaHeader, {0x81, 1, 2, 3}}), 64, "truncated"},
        {"run-length TGA whole", join({rleTgaHeader, {0x8F, 1, 2, 3}}), 64, nullptr, 4, 4},
        {"BMP 9 bytes short", Bytes(bmp.begin(), bmp.end() - 9), 64, "truncated"},
        {"BMP without its last row's padding", Bytes(bmp.begin(), bmp.end() - 3), 64, nullptr, 3, 2},
        {"PNG without its last checksum", Bytes(png.begin(), png.end() - 4), 64, nullptr, 8, 8},
    };
    for (const auto& testCase : cases) {
        expectDecodedOrRefused(testCase);
    }
}

uint32_t crcOf(const Bytes& bytes) {
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
        }
    }
    return ~crc;
}

Bytes bigEndian(uint32_t value) {
    return {static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
            static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
}

Bytes pngChunk(const char* type, const Bytes& data) {
    const Bytes typed = join({text(type), data});
    return join({bigEndian(static_cast<uint32_t>(data.size())), typed, bigEndian(crcOf(typed))});
}

// A PNG's signature and header chunk, then the given chunks and the end chunk.
Bytes pngWith(uint32_t width, uint32_t height, unsigned char depth, unsigned char colour, const Bytes& chunks = {}) {
    const Bytes header = join({bigEndian(width), bigEndian(height), {depth, colour, 0, 0, 0}});
    return join({{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, pngChunk("IHDR", header), chunks, pngChunk("IEND", {})});
}

// A data chunk of a few zero bytes, compressed as stored blocks.
const Bytes SOME_DATA = pngChunk("IDAT", {0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF, 0, 0, 0, 0, 0x00, 0x04, 0x00, 0x01});

// Headers are read first: what the device or the decoder cannot hold is refused before a byte is
// decoded. The decoder sized the inflated data of a 16-bit RGBA PNG of 16384 x 16384 (2 GiB and
// a filter byte a row) with a signed 32-bit integer, which went negative; the sanitizers ended
// the process on the allocation. Images just within the bounds pass these checks and reach the
// decoder, which refuses them for the data they lack.
TEST(DecodedImageTest, RefusesBeforeDecodingImagesTheDeviceOrTheDecoderCannotHold) {
    const Bytes hdr = text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 11586 +X 11586\n");
    const RefusalCase cases[] = {
        {"16-bit RGBA, 16384 a side", pngWith(16384, 16384, 16, 6, SOME_DATA), 16384,
         "16384x16384 with 16-bit samples, more than the decoder can hold"},
        {"16-bit grey, 16384 a side", pngWith(16384, 16384, 16, 0, SOME_DATA), 16384, "with 16-bit samples"},
        {"16-bit RGBA, one row less", pngWith(16384, 16383, 16, 6), 16384, "the decoder refused it: no IDAT"},
        {"8-bit RGBA, 16384 a side", pngWith(16384, 16384, 8, 6), 16384, "the decoder refused it: no IDAT"},
        {"8-bit RGBA, one column more", pngWith(16385, 1, 8, 6, SOME_DATA), 16384,
         "the image is 16385x1, more than the device's 16384 a side"},
        {"floating-point, 11586 a side", hdr, 16384, "11586x11586 with floating-point samples"},
    };
    for (const auto& testCase : cases) {
        expectDecodedOrRefused(testCase);
    }
}

TEST(PngScreenTest, RefusesHeadersWhoseInflatedDataOverflowsTheDecodersCount) {
    const struct {
        const char* name;
        Bytes bytes;
        bool fits;
    } cases[] = {
        {"16-bit RGBA, 16384 a side: 2^31 + 16384", pngWith(16384, 16384, 16, 6), false},
        {"16-bit RGBA, one row less", pngWith(16384, 16383, 16, 6), true},
        {"16-bit RGB, 16384 a side", pngWith(16384, 16384, 16, 2), true},
        {"8-bit RGBA, 16384 a side", pngWith(16384, 16384, 8, 6), true},
        {"16-bit grey and alpha, 32768 a side", pngWith(32768, 32768, 16, 4), false},
        {"8-bit palette, 65535 a side", pngWith(65535, 65535, 8, 3), false},
        {"1-bit grey, 65535 a side", pngWith(65535, 65535, 1, 0), true},
        {"cut inside its header", [] {
             Bytes cut = pngWith(16384, 16384, 16, 6);
             cut.resize(20);
             return cut;
         }(),
         true},
        {"no PNG", readCorpusFile("rgb.jpg"), true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(pngExpandedDataFits(testCase.bytes), testCase.fits);
    }
}

// The header is read byte by byte as the decoder reads it: one white-space byte ends the maximum
// value, and a digit that is the last byte of the file is not counted.
TEST(PnmScreenTest, CountsTheSampleBytesAsTheDecoderReadsTheHeader) {
    const struct {
        const char* name;
        Bytes bytes;
        std::optional<PnmSampleBytes> samples;
    } cases[] = {
        {"grey", join({text("P5 2 2 255\n"), filled(4, 0)}), PnmSampleBytes{4, 4}},
        {"RGB", join({text("P6 2 2 255\n"), filled(5, 0)}), PnmSampleBytes{12, 5}},
        {"16-bit", join({text("P5 2 2 256\n"), filled(8, 0)}), PnmSampleBytes{8, 8}},
        {"comments between numbers", join({text("P5 #a\n 3 # b\r2 255 "), filled(6, 0)}), PnmSampleBytes{6, 6}},
        {"a second newline is a sample", text("P5 1 1 255\n\n"), PnmSampleBytes{1, 1}},
        {"ends inside the maximum value", text("P5 1 1 255"), PnmSampleBytes{1, 0}},
        {"maximum value over 65535", text("P5 1 1 65536\n"), std::nullopt},
        {"numbers beyond 32 bits", text("P5 2147483648 1 255\n"), std::nullopt},
        {"text any-map", text("P2 1 1 255\n0\n"), std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const auto samples = pnmSampleBytes(testCase.bytes);
        ASSERT_EQ(samples.has_value(), testCase.samples.has_value());
        if (samples) {
            EXPECT_EQ(samples->declared, testCase.samples->declared);
            EXPECT_EQ(samples->held, testCase.samples->held);
        }
    }
}

Bytes jpegSegment(unsigned char marker, const Bytes& payload) {
    const size_t length = payload.size() + 2;
    return join({{0xFF, marker, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length & 0xFF)},
                 payload});
}

Bytes quantizationTable(unsigned char slot) { return jpegSegment(0xDB, join({{slot}, filled(64, 1)})); }

// One 8x8 grey component (id 1) that reads quantization table `slot`.
Bytes jpegFrame(unsigned char marker, unsigned char slot = 0) {
    return jpegSegment(marker, {8, 0, 8, 0, 8, 1, 1, 0x11, slot});
}

// One code of one bit, for symbol 0 (a zero difference; an end of block).
Bytes huffmanTable(unsigned char tableClass, unsigned char slot) {
    return jpegSegment(0xC4, join({{static_cast<unsigned char>(tableClass << 4 | slot), 1}, filled(15, 0), {0}}));
}

// A scan of component 1 with the given DC and AC table selectors, and one byte of data.
Bytes jpegScan(unsigned char dcTable, unsigned char acTable, unsigned char spectralStart, unsigned char spectralEnd,
               unsigned char successive = 0) {
    return join({jpegSegment(0xDA, {1, 1, static_cast<unsigned char>(dcTable << 4 | acTable), spectralStart,
                                    spectralEnd, successive}),
                 {0x00}});
}

// The decoder never clears its tables: a scan that reads one the file never defined decodes with
// what that memory held before. Only the tables the decoder reads for the scan count.
TEST(JpegScreenTest, RefusesScansThatReadTablesTheFileNeverDefined) {
    const Bytes tables = join({quantizationTable(0), huffmanTable(0, 0), huffmanTable(1, 0)});
    const Bytes baseline = jpegFrame(0xC0);
    const Bytes progressive = jpegFrame(0xC2);
    const Bytes dcScan = jpegScan(0, 0, 0, 0);
    const struct {
        const char* name;
        Bytes bytes;
        bool defined;
    } cases[] = {
        {"baseline, every table", join({START, tables, baseline, jpegScan(0, 0, 0, 63), END}), true},
        {"baseline, no AC table",
         join({START, quantizationTable(0), huffmanTable(0, 0), baseline, jpegScan(0, 0, 0, 63), END}), false},
        {"baseline, AC table after the scan",
         join({START, quantizationTable(0), huffmanTable(0, 0), baseline, jpegScan(0, 0, 0, 63), huffmanTable(1, 0), END}),
         false},
        {"baseline, DC table in another slot", join({START, tables, baseline, jpegScan(2, 0, 0, 63), END}), false},
        {"baseline, no quantization table",
         join({START, huffmanTable(0, 0), huffmanTable(1, 0), baseline, jpegScan(0, 0, 0, 63), END}), false},
        {"baseline, quantization table in another slot",
         join({START, tables, jpegFrame(0xC0, 1), jpegScan(0, 0, 0, 63), END}), false},
        {"baseline, table selector beyond the four slots", join({START, tables, baseline, jpegScan(0, 5, 0, 63), END}),
         true},  // the decoder's own error
        {"progressive, AC scan reads an undefined table",
         join({START, tables, progressive, dcScan, jpegScan(0, 1, 1, 63), END}), false},
        {"progressive, that table defined between the scans",
         join({START, tables, progressive, dcScan, huffmanTable(1, 1), jpegScan(0, 1, 1, 63), END}), true},
        {"progressive, first DC scan reads an undefined table",
         join({START, tables, progressive, jpegScan(3, 0, 0, 0), END}), false},
        {"progressive, DC scan names an undefined AC table it never reads",
         join({START, tables, progressive, jpegScan(0, 3, 0, 0), END}), true},
        {"progressive, DC refinement reads no table",
         join({START, tables, progressive, dcScan, jpegScan(3, 3, 0, 0, 0x10), END}), true},
        {"progressive, AC scan names an undefined DC table it never reads",
         join({START, tables, progressive, dcScan, jpegScan(3, 0, 1, 63), END}), true},
        {"not a JPEG", join({{0x89, 'P', 'N', 'G'}, baseline, jpegScan(3, 3, 0, 63)}), true},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(jpegScansUseDefinedTables(testCase.bytes), testCase.defined);
    }
    // Such a file would decode to leftover memory; the same file with the table decodes.
    const Bytes undefined = join({START, tables, progressive, dcScan, jpegScan(0, 1, 1, 63), END});
    const Bytes defined = join({START, tables, huffmanTable(1, 1), progressive, dcScan, jpegScan(0, 1, 1, 63), END});
    expectDecodedOrRefused({"undefined", undefined, 16, "a scan uses a table the file never defines"});
    expectDecodedOrRefused({"defined", defined, 16, nullptr, 8, 8});
}

TEST(DecodedImageTest, NamesWhatTheScreensFindWrong) {
    const RefusalCase cases[] = {
        {"empty", {}, 16, "the file is empty"},
        {"Huffman table of 257 codes", join({START, huffmanSegment(257), SCAN, END}), 16,
         "a huffman table declares more than 256 codes"},
        {"any-map width beyond 32 bits", text("P5 2147483648 1 255\n"), 16, "a number in its header is too large"},
        {"PNG data chunk past the end", pngWith(4, 4, 8, 6, {0x7F, 0xFF, 0xFF, 0xFF, 'I', 'D', 'A', 'T'}), 16,
         "a data chunk runs past the end of the file"},
        {"no image at all", text("hello"), 16, "the decoder refused it: unknown image type"},
    };
    for (const auto& testCase : cases) {
        expectDecodedOrRefused(testCase);
    }
}

Bytes readFile(const std::string& path) {
    std::ifstream file{path, std::ios::binary};
    return {std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
}

// The data chunks of a PNG file, framing and all.
Bytes dataChunksOf(const Bytes& png) {
    Bytes chunks;
    for (size_t at = 8; at + 12 <= png.size();) {
        const size_t length = size_t{png[at]} << 24 | size_t{png[at + 1]} << 16 | size_t{png[at + 2]} << 8 | png[at + 3];
        if (std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8)) ==
            "IDAT") {
            chunks.insert(chunks.end(), png.begin() + static_cast<std::ptrdiff_t>(at),
                          png.begin() + static_cast<std::ptrdiff_t>(at + 12 + length));
        }
        at += 12 + length;
    }
    return chunks;
}

// The decoder let its inflate buffer double for as long as the data went on: a few kilobytes
// declaring one pixel took megabytes (and a few megabytes, gigabytes). It may now grow to twice
// the size the header declares and 64 KiB, which an interlaced image's extra rows never need.
TEST(DecodedImageTest, RefusesPngDataThatInflatesFarPastTheDeclaredImage) {
    const test::TempDir dir;
    const std::string large = dir.file("large.png");
    test::writePng8(large, 2048, 2048, 1, std::vector<uint8_t>(2048 * 2048, 0));  // 4 MiB inflated
    const Bytes onePixel = pngWith(1, 1, 8, 0, dataChunksOf(readFile(large)));
    ASSERT_LT(onePixel.size(), 64 * 1024u);
    expectDecodedOrRefused({"4 MiB of data for one pixel", onePixel, 16, "the decoder refused it: too much data"});

    // Tall and narrow, the interlaced passes' filter bytes make the data outgrow the first size.
    const struct {
        uint32_t width;
        uint32_t height;
        uint32_t channels;
    } interlaced[] = {{8, 40000, 1}, {3, 5, 1}, {1, 9, 4}, {640, 480, 3}};
    for (const auto& image : interlaced) {
        SCOPED_TRACE(std::to_string(image.width) + "x" + std::to_string(image.height));
        std::vector<uint8_t> samples(size_t{image.width} * image.height * image.channels);
        for (size_t i = 0; i < samples.size(); ++i) {
            samples[i] = static_cast<uint8_t>(i * 7 + i / 13);
        }
        const std::string path = dir.file("interlaced.png");
        test::writeInterlacedPng8(path, image.width, image.height, image.channels, samples);
        std::string whyNot;
        const auto decoded = DecodedImage::fromFile(path, 65536, &whyNot);
        ASSERT_TRUE(decoded) << whyNot;
        ASSERT_EQ(decoded->byteSize(), size_t{image.width} * image.height * 4);
        for (size_t pixel = 0; pixel < size_t{image.width} * image.height; ++pixel) {
            const uint8_t expected = samples[pixel * image.channels];
            ASSERT_EQ(decoded->pixels()[pixel * 4], expected) << "pixel " << pixel;
        }
    }
}

}  // namespace
}  // namespace glk
