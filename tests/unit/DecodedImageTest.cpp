// Decoding texture bytes without a device, and the screens that keep crafted JPEG tables and
// any-map headers away from the decoder.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>

#include "assets/DecodedImage.h"
#include "assets/DecoderScreen.h"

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
        {"pnm16-grey.pgm", 4, 4},
        {"pnm-maximum-overflows.pgm", 0, 0},
        {"gif-too-large.gif", 0, 0},  // 2050 x 38656, over the bound below
        {"png-empty-first-data-chunk.png", 0, 0},  // its data, once the empty chunk is gone, is corrupt
        {"jpeg-scan-runs-out.jpg", 0, 0},  // takes bits past where its scan ends, then meets a bad code
        {"png-data-chunk-past-end.png", 0, 0},  // a data chunk of 1.5 GB in a file of 139 bytes
        {"jpeg-undefined-huffman-table.jpg", 0, 0},  // its scan names a table the file never defined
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

}  // namespace
}  // namespace glk
