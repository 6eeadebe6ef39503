/*
 * Writes small image files, loads them through GlkTexture and reads the uploaded image back from
 * the device to compare it with the RGBA texels expected. The decoding cases are tables: a row
 * says what to write and what must come back, and SCOPED_TRACE names the row in a failure. Other
 * tests cover the descriptor info, the ids given to paths, load errors and layout transitions. The
 * fixture supplies the directory for the files and helpers for reading texels back and for
 * expecting a load to fail.
 */
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FixtureFiles.h"
#include "GpuFixture.h"
#include "assets/GlkTexture.h"

namespace glk::test {
namespace {

class TextureTest : public GpuTest {
protected:
    // The layout named here must be the one the constructor leaves the image in. The 4 is bytes
    // per texel, so a 3 x 2 image comes back as 24 bytes.
    std::vector<uint8_t> readTexels(const GlkTexture& texture) {
        return readImage(device(), texture.image(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, texture.width(),
                         texture.height(), 4);
    }

    // A failed load has to throw std::runtime_error with exactly this text. Another exception type
    // passes the catch and ends the test, while ADD_FAILURE only records, so a caller's loop goes
    // on to its next file.
    void expectLoadFails(const std::string& path) {
        try {
            GlkTexture texture{device(), "texture_diffuse", path};
            ADD_FAILURE() << "loading " << path << " should have failed";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "failed to load texture image!");
        }
    }

    TempDir dir;
};

// Samples are held in 16 bits for both depths, so one table serves both writers. expectedRgba has
// four bytes per pixel whatever channels says: grey is copied to red, green and blue, and a
// missing alpha becomes 255. The greyAlpha8 pixel {10, 0} thus becomes 10, 10, 10, 0.
struct DecodeCase {
    const char* name;
    uint32_t channels;
    bool sixteenBit;
    std::vector<uint16_t> samples;  // 3 x 2 pixels, rows top to bottom
    std::vector<uint8_t> expectedRgba;
};

// 16-bit samples are reduced to their high byte; the low bytes differ so a wrong reduction shows.
const DecodeCase DECODE_CASES[] = {
    {"rgb8", 3, false, {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30, 40, 50, 60, 70, 80, 90},
     {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255}},
    {"grey8", 1, false, {0, 64, 128, 192, 255, 7},
     {0, 0, 0, 255, 64, 64, 64, 255, 128, 128, 128, 255, 192, 192, 192, 255, 255, 255, 255, 255, 7, 7, 7, 255}},
    {"greyAlpha8", 2, false, {10, 0, 20, 50, 30, 100, 40, 150, 50, 200, 60, 255},
     {10, 10, 10, 0, 20, 20, 20, 50, 30, 30, 30, 100, 40, 40, 40, 150, 50, 50, 50, 200, 60, 60, 60, 255}},
    {"rgba8", 4, false, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24},
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
    {"rgb16", 3, true,
     {0xFF01, 0x0002, 0x10FF, 0x2080, 0x3000, 0x40FE, 0x5011, 0x6022, 0x7033, 0x8044, 0x9055, 0xA066, 0xB077, 0xC088,
      0xD099, 0xE0AA, 0xF0BB, 0x00CC},
     {0xFF, 0x00, 0x10, 255, 0x20, 0x30, 0x40, 255, 0x50, 0x60, 0x70, 255, 0x80, 0x90, 0xA0, 255, 0xB0, 0xC0, 0xD0,
      255, 0xE0, 0xF0, 0x00, 255}},
    {"grey16", 1, true, {0x0000, 0x01FF, 0x7F80, 0x8000, 0xFEFF, 0xFFFF},
     {0, 0, 0, 255, 1, 1, 1, 255, 0x7F, 0x7F, 0x7F, 255, 0x80, 0x80, 0x80, 255, 0xFE, 0xFE, 0xFE, 255, 0xFF, 0xFF,
      0xFF, 255}},
};

// The image is sRGB, but an upload stores the bytes unchanged; only sampling converts them.
TEST_F(TextureTest, DecodesEveryPngKindToRgba8AndUploadsTheTexelsUnchanged) {
    for (const DecodeCase& testCase : DECODE_CASES) {
        SCOPED_TRACE(testCase.name);
        const std::string path = dir.file(std::string{testCase.name} + ".png");
        if (testCase.sixteenBit) {
            writePng16(path, 3, 2, testCase.channels, testCase.samples);
        } else {
            // The braces build a byte vector from the iterator range, narrowing each sample.
            // Nothing is lost, as the rows with sixteenBit false hold no value above 255.
            writePng8(path, 3, 2, testCase.channels, {testCase.samples.begin(), testCase.samples.end()});
        }
        GlkTexture texture{device(), "texture_diffuse", path};
        EXPECT_EQ(texture.width(), 3u);
        EXPECT_EQ(texture.height(), 2u);
        // For example, the rgb16 sample 0x10FF has to arrive as 0x10; scaling with rounding, 4351
        // / 257, would give 17 instead.
        EXPECT_EQ(readTexels(texture), testCase.expectedRgba);
    }
}

// Files as other programs write them: palette images with and without transparency, Adam7
// interlacing, and JPEG, whose lossy blocks are compared within a bound.
struct EncodedCase {
    const char* name;
    uint32_t width;
    uint32_t height;
    std::function<void(const std::string&)> write;
    std::vector<uint8_t> expectedRgba;
    // Largest difference allowed in a single channel of a texel. The PNG rows use 0 because the
    // format is lossless; the JPEG rows allow 12 for colour and 4 for grey.
    int tolerance;
};

// Four solid 8 x 8 blocks, so that JPEG's 8 x 8 transform keeps each one flat.
std::vector<uint8_t> blocks(const std::vector<std::vector<uint8_t>>& colours, uint32_t channels, bool withAlpha) {
    std::vector<uint8_t> samples;
    for (uint32_t y = 0; y < 16; ++y) {
        for (uint32_t x = 0; x < 16; ++x) {
            // Blocks are numbered row by row: y = 9, x = 3 gives 1 * 2 + 0 = 2, the bottom left
            // one. So colours needs four entries, each with at least channels values.
            const std::vector<uint8_t>& colour = colours[(y / 8) * 2 + x / 8];
            samples.insert(samples.end(), colour.begin(), colour.begin() + channels);
            if (withAlpha) {
                samples.push_back(255);
            }
        }
    }
    return samples;
}

// Neighbouring pixels and channels differ, so a pixel put in the wrong place shows. Pixel 3,
// channel 2 is (111 + 182) % 256 = 37. Called without alpha for the file and with alpha for the
// expected texels, it gives the same colours both times.
std::vector<uint8_t> ramp(uint32_t count, uint32_t channels, bool withAlpha) {
    std::vector<uint8_t> samples;
    for (uint32_t i = 0; i < count; ++i) {
        for (uint32_t c = 0; c < channels; ++c) {
            samples.push_back(static_cast<uint8_t>((i * 37 + c * 91) % 256));
        }
        if (withAlpha) {
            samples.push_back(255);
        }
    }
    return samples;
}

// Mirrors what loading a grey file should produce: 30 becomes 30, 30, 30, 255.
std::vector<uint8_t> expandedGrey(const std::vector<uint8_t>& grey) {
    std::vector<uint8_t> rgba;
    for (const uint8_t value : grey) {
        rgba.insert(rgba.end(), {value, value, value, 255});
    }
    return rgba;
}

TEST_F(TextureTest, DecodesPaletteInterlacedAndJpegFiles) {
    // Four entries of three bytes, so index 3 is white. The palette-alpha row gives alpha values,
    // 0 and 128, for the first two entries only and expects the other two to be opaque.
    const std::vector<uint8_t> palette{200, 10, 20, 30, 220, 40, 50, 60, 240, 255, 255, 255};
    const std::vector<uint8_t> indices{0, 1, 2, 3, 2, 1};
    const std::vector<std::vector<uint8_t>> colours{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
    const std::vector<std::vector<uint8_t>> greys{{30}, {90}, {160}, {230}};
    // Some of the lambdas capture the vectors above by reference, so the table must not outlive
    // this scope.
    const EncodedCase cases[] = {
        {"palette", 3, 2, [&](const std::string& path) { writePalettePng(path, 3, 2, palette, {}, indices); },
         {200, 10, 20, 255, 30, 220, 40, 255, 50, 60, 240, 255, 255, 255, 255, 255, 50, 60, 240, 255, 30, 220, 40, 255},
         0},
        {"palette-alpha", 3, 2, [&](const std::string& path) { writePalettePng(path, 3, 2, palette, {0, 128}, indices); },
         {200, 10, 20, 0, 30, 220, 40, 128, 50, 60, 240, 255, 255, 255, 255, 255, 50, 60, 240, 255, 30, 220, 40, 128},
         0},
        {"interlaced", 9, 7, [](const std::string& path) { writeInterlacedPng8(path, 9, 7, 3, ramp(63, 3, false)); },
         ramp(63, 3, true), 0},
        {"jpeg-rgb", 16, 16, [&](const std::string& path) { writeJpeg(path, 16, 16, 3, blocks(colours, 3, false)); },
         blocks(colours, 3, true), 12},
        {"jpeg-grey", 16, 16, [&](const std::string& path) { writeJpeg(path, 16, 16, 1, blocks(greys, 1, false)); },
         expandedGrey(blocks(greys, 1, false)), 4},
    };
    for (const EncodedCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The name has no extension, so loading cannot depend on one to tell PNG from JPEG.
        const std::string path = dir.file(testCase.name);
        testCase.write(path);
        GlkTexture texture{device(), "texture_diffuse", path};
        ASSERT_EQ(texture.width(), testCase.width);
        ASSERT_EQ(texture.height(), testCase.height);
        const std::vector<uint8_t> texels = readTexels(texture);
        // An ASSERT, because the loop below indexes both vectors with one counter and must not run
        // when their sizes differ.
        ASSERT_EQ(texels.size(), testCase.expectedRgba.size());
        size_t worst = 0;
        int worstDifference = 0;
        for (size_t i = 0; i < texels.size(); ++i) {
            const int difference = std::abs(int{texels[i]} - int{testCase.expectedRgba[i]});
            // Strictly greater, so the first of several equally bad bytes is reported. With four
            // bytes per texel, byte 10 is shown as texel 2, channel 2.
            if (difference > worstDifference) {
                worstDifference = difference;
                worst = i;
            }
        }
        EXPECT_LE(worstDifference, testCase.tolerance)
            << "texel " << worst / 4 << " channel " << worst % 4 << ": " << int{texels[worst]} << " instead of "
            << int{testCase.expectedRgba[worst]};
    }
}

TEST_F(TextureTest, KeepsItsTagPathAndADescriptorInfoForTheSharedSampler) {
    const std::string path = dir.file("info.png");
    writePng8(path, 1, 1, 4, {1, 2, 3, 4});
    GlkTexture texture{device(), "texture_normal", path};
    EXPECT_EQ(texture.typeTag(), "texture_normal");
    EXPECT_EQ(texture.filePath(), path);
    // Asking for the id of a path that is already loaded must return the texture's number, not
    // take a new one.
    EXPECT_EQ(texture.textureId(), textureIdForPath(path));
    EXPECT_EQ(texture.imageInfo().sampler, device().sharedSampler());
    // The view belongs to this texture, while the sampler compared above is shared by the device.
    EXPECT_EQ(texture.imageInfo().imageView, texture.imageView());
    EXPECT_NE(texture.imageView(), VK_NULL_HANDLE);
    EXPECT_EQ(texture.imageInfo().imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
}

TEST_F(TextureTest, MissingOrUndecodableFilesFailWithoutTakingAnId) {
    const std::string missing = dir.file("missing.png");
    const std::string corrupt = dir.file("corrupt.png");
    const std::string truncated = dir.file("truncated.png");
    writeTextFile(corrupt, "this is not an image");
    writePng8(truncated, 2, 2, 3, std::vector<uint8_t>(12, 9));
    // A PNG starts with an 8-byte signature and a 25-byte IHDR chunk, 33 bytes together. Cutting
    // at 40 keeps the declared size but no pixel data, so a valid header alone must not be enough.
    std::filesystem::resize_file(truncated, 40);
    // The decoder hands back a buffer for a header that declares no rows.
    const std::string noRows = dir.file("no-rows.ppm");
    writeTextFile(noRows, "P6\n4 0\n255\n");

    // A path not seen before takes the next id, so two probes measure the ids used in between. If
    // each of the five failed loads took one, the second probe would return before + 6.
    const uint32_t before = textureIdForPath(dir.file("probe-before"));
    // The last entry is the directory itself: a path that exists but holds no image.
    for (const std::string& path : {missing, corrupt, truncated, noRows, dir.path().string()}) {
        SCOPED_TRACE(path);
        expectLoadFails(path);
    }
    EXPECT_EQ(textureIdForPath(dir.file("probe-after")), before + 1) << "a failed load consumed an id";
}

// A grey PNM of the given size; its header alone says how large the image is.
void writeGreyPnm(const std::string& path, uint32_t width, uint32_t height) {
    // One byte per pixel follows the header. Widening to size_t first keeps the product out of
    // 32-bit arithmetic.
    writeTextFile(path, "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" +
                            std::string(size_t{width} * height, '\x7f'));
}

// An image the device cannot hold fails like an unreadable one instead of reaching image creation.
TEST_F(TextureTest, ImagesBeyondTheDevicesImageSizeFailToLoad) {
    // Read from the device because it differs between GPUs. The other side of each image is 1,
    // which keeps the files small: a limit of 16384 needs about 16 KB.
    const uint32_t limit = device().gpuProperties().limits.maxImageDimension2D;
    const struct {
        const char* name;
        uint32_t width;
        uint32_t height;
        bool loads;
    } cases[] = {
        {"as wide as allowed", limit, 1, true},
        {"one texel too wide", limit + 1, 1, false},
        {"one texel too tall", 1, limit + 1, false},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::string path = dir.file(std::string{testCase.name} + ".pgm");
        writeGreyPnm(path, testCase.width, testCase.height);
        if (!testCase.loads) {
            expectLoadFails(path);
            continue;
        }
        // A size exactly at the limit has to load, which would expose a comparison that is off by
        // one.
        const GlkTexture texture{device(), "texture_diffuse", path};
        EXPECT_EQ(texture.width(), testCase.width);
        EXPECT_EQ(texture.height(), testCase.height);
    }
}

TEST_F(TextureTest, OneFileLoadedTwiceSharesAnIdWhileAnotherSpellingGetsItsOwn) {
    writePng8(dir.file("same.png"), 1, 1, 3, {9, 8, 7});
    // The relative names below resolve inside this directory, so that "same.png" and "./same.png"
    // lead to one file.
    const ScopedWorkingDirectory inDir{dir.path()};
    GlkTexture first{device(), "texture_diffuse", "same.png"};
    GlkTexture second{device(), "texture_specular", "same.png"};
    GlkTexture dotted{device(), "texture_diffuse", "./same.png"};
    EXPECT_EQ(first.textureId(), second.textureId());
    // The second load reused the first id, so the next new spelling is just one higher. Ids go by
    // the text of the path, not by the file it leads to.
    EXPECT_EQ(dotted.textureId(), first.textureId() + 1) << "ids are dense and follow the order of loading";
    EXPECT_NE(first.image(), second.image()) << "each reference is decoded and uploaded on its own";
}

TEST_F(TextureTest, OnlyTheTwoUploadTransitionsAreSupported) {
    const std::string path = dir.file("layout.png");
    writePng8(path, 1, 1, 1, {5});
    GlkTexture texture{device(), "texture_diffuse", path};
    // Each pair is old layout, new layout: going back from shader reading, skipping the copy
    // stage, a depth layout, and a layout to itself.
    const VkImageLayout unsupported[][2] = {
        {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL},
        {VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL},
        {VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL},
        {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL},
    };
    for (const auto& pair : unsupported) {
        try {
            texture.transitionLayout(texture.image(), pair[0], pair[1]);
            ADD_FAILURE() << "transition " << pair[0] << " -> " << pair[1] << " was accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "unsupported layout transition!");
        }
    }
    // The texture is still intact and readable in its final layout.
    EXPECT_EQ(readTexels(texture), (std::vector<uint8_t>{5, 5, 5, 255}));
}

}  // namespace
}  // namespace glk::test
