#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ImageFile.h"

namespace glk::test {

// Screenshot checks by statistics rather than golden images: the light circles, the particles
// move and rasterisation details may change, but what each view is made of does not.
using PixelTest = std::function<bool(const uint8_t* rgb)>;
using PixelMask = std::vector<bool>;

int chroma(const uint8_t* rgb);
int lightness(const uint8_t* rgb);
bool isGrey(const uint8_t* rgb);
// The presentation pass clears to 0.1 linear, which the sRGB target stores as 89 or 90.
bool isClearColour(const uint8_t* rgb);
// What the particles are drawn with: white-hot to orange to a dark red ember, never bluish.
bool isFireColoured(const uint8_t* rgb);

PixelMask maskWhere(const PixelImage& image, const PixelTest& test);
size_t countOf(const PixelMask& mask);
// Share of the pixels (of those in `mask`, when given) that pass `test`.
double fractionWhere(const PixelImage& image, const PixelTest& test, const PixelMask* mask = nullptr);
// The lightness below which the share `p` (0..1) of the masked pixels lies.
int lightnessPercentile(const PixelImage& image, double p, const PixelMask* mask = nullptr);
// How many of twelve 30-degree hue sectors each hold at least `minShare` of all pixels with a
// chroma of at least `minChroma`.
int populatedHueSectors(const PixelImage& image, int minChroma, double minShare);

struct Rect {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// How many pixels of `region` pass `test`; the part of the region outside the image counts as none.
size_t countWhere(const PixelImage& image, Rect region, const PixelTest& test);

// Splits `regionOfA` and the whole of `b` into the same grid and compares the mean colours of
// corresponding cells: the share of cells whose means differ by at most `tolerance` in every
// channel. Tells whether `b` shows what `regionOfA` shows, whatever their sizes.
double gridAgreement(const PixelImage& a, Rect regionOfA, const PixelImage& b, uint32_t columns, uint32_t rows,
                     int tolerance);

// A few numbers that describe a capture, for failure messages.
std::string describe(const PixelImage& image);

}  // namespace glk::test
