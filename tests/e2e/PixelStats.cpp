/*
 * Reduces RGB screenshots to shares, counts and percentiles that tests can compare with
 * thresholds. Small predicates classify one pixel from its three colour bytes, and the scanning
 * functions apply such a predicate, or a lightness or hue histogram, to the pixels of an image, a
 * mask or a rectangle. Grid comparison averages colours per cell, so two pictures of different
 * sizes can be matched. Nothing is kept between calls; masks and whole-image scans share the same
 * flat pixel index, so a mask fits only images of the size it was made from.
 */
#include "PixelStats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>

namespace glk::test {

namespace {

// Widened before multiplying, so the product is not computed in 32 bits.
size_t pixelCount(const PixelImage& image) { return size_t{image.width} * image.height; }

const uint8_t* pixel(const PixelImage& image, size_t index) { return &image.pixels[index * image.channels]; }

// Needs a pixel with some chroma, because the channel range is the divisor. Hue is counted in
// 60-degree units from 0 to 6, and doubling it gives the twelve sectors: (200, 0, 100) gives -0.5,
// wrapped to 5.5, hence sector 11.
int hueSector(const uint8_t* rgb) {
    const int r = rgb[0];
    const int g = rgb[1];
    const int b = rgb[2];
    const int top = std::max({r, g, b});
    const double range = top - std::min({r, g, b});
    double hue = 0.0;
    if (top == r) {
        hue = std::fmod((g - b) / range + 6.0, 6.0);
    } else if (top == g) {
        hue = (b - r) / range + 2.0;
    } else {
        hue = (r - g) / range + 4.0;
    }
    return std::min(11, static_cast<int>(hue * 2.0));
}

// The cell must lie inside the image, as nothing is clipped here, and must not be empty, since its
// area is the divisor.
std::array<double, 3> cellMean(const PixelImage& image, Rect cell) {
    std::array<double, 3> sum{};
    for (uint32_t y = cell.y; y < cell.y + cell.height; ++y) {
        for (uint32_t x = cell.x; x < cell.x + cell.width; ++x) {
            const uint8_t* rgb = image.at(x, y);
            for (int c = 0; c < 3; ++c) {
                sum[c] += rgb[c];
            }
        }
    }
    const double count = static_cast<double>(cell.width) * cell.height;
    return {sum[0] / count, sum[1] / count, sum[2] / count};
}

// Multiplying before dividing makes neighbouring cells share their edges, so they cover the region
// without gaps or overlap. With width 100 and 32 columns, column 7 spans 21 to 25 and column 8
// spans 25 to 28.
Rect gridCell(Rect region, uint32_t columns, uint32_t rows, uint32_t column, uint32_t row) {
    const uint32_t x0 = region.x + region.width * column / columns;
    const uint32_t x1 = region.x + region.width * (column + 1) / columns;
    const uint32_t y0 = region.y + region.height * row / rows;
    const uint32_t y1 = region.y + region.height * (row + 1) / rows;
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace

int chroma(const uint8_t* rgb) { return std::max({rgb[0], rgb[1], rgb[2]}) - std::min({rgb[0], rgb[1], rgb[2]}); }

int lightness(const uint8_t* rgb) { return (rgb[0] + rgb[1] + rgb[2]) / 3; }

bool isGrey(const uint8_t* rgb) { return chroma(rgb) <= 3; }

// Only green is checked against the range; the grey test keeps red and blue within 3 of it.
bool isClearColour(const uint8_t* rgb) { return isGrey(rgb) && rgb[1] >= 88 && rgb[1] <= 91; }

bool isFireColoured(const uint8_t* rgb) {
    // Red, green and blue must descend, give or take 2 steps, and the lead of 20 over blue rules
    // out greys: (90, 90, 90) fails, (255, 240, 230) passes.
    return rgb[0] >= 60 && rgb[0] + 2 >= rgb[1] && rgb[1] + 2 >= rgb[2] && rgb[0] >= rgb[2] + 20;
}

PixelMask maskWhere(const PixelImage& image, const PixelTest& test) {
    PixelMask mask(pixelCount(image));
    for (size_t i = 0; i < mask.size(); ++i) {
        mask[i] = test(pixel(image, i));
    }
    return mask;
}

size_t countOf(const PixelMask& mask) { return static_cast<size_t>(std::count(mask.begin(), mask.end(), true)); }

double fractionWhere(const PixelImage& image, const PixelTest& test, const PixelMask* mask) {
    size_t considered = 0;
    size_t passed = 0;
    for (size_t i = 0; i < pixelCount(image); ++i) {
        if (mask != nullptr && !(*mask)[i]) {
            continue;
        }
        ++considered;
        passed += test(pixel(image, i)) ? 1 : 0;
    }
    // With no pixels to consider the share is 0, not a division by zero.
    return considered == 0 ? 0.0 : static_cast<double>(passed) / static_cast<double>(considered);
}

int lightnessPercentile(const PixelImage& image, double p, const PixelMask* mask) {
    std::array<size_t, 256> histogram{};
    size_t considered = 0;
    for (size_t i = 0; i < pixelCount(image); ++i) {
        if (mask == nullptr || (*mask)[i]) {
            ++histogram[static_cast<size_t>(lightness(pixel(image, i)))];
            ++considered;
        }
    }
    const double wanted = p * static_cast<double>(considered);
    size_t below = 0;
    for (int value = 0; value < 256; ++value) {
        below += histogram[static_cast<size_t>(value)];
        // Requiring a counted pixel makes p = 0 return the darkest lightness present instead of 0.
        // With 100 pixels and p = 0.05, the result is the first value whose running count reaches
        // 5.
        if (static_cast<double>(below) >= wanted && below > 0) {
            return value;
        }
    }
    return 255;
}

int populatedHueSectors(const PixelImage& image, int minChroma, double minShare) {
    std::array<size_t, 12> sectors{};
    for (size_t i = 0; i < pixelCount(image); ++i) {
        const uint8_t* rgb = pixel(image, i);
        if (chroma(rgb) >= minChroma) {
            ++sectors[static_cast<size_t>(hueSector(rgb))];
        }
    }
    // The share is of all pixels, not just the colourful ones: 1% of 1920x1080 is 20736 pixels per
    // sector.
    const double needed = minShare * static_cast<double>(pixelCount(image));
    return static_cast<int>(
        std::count_if(sectors.begin(), sectors.end(), [&](size_t n) { return static_cast<double>(n) >= needed; }));
}

size_t countWhere(const PixelImage& image, Rect region, const PixelTest& test) {
    size_t count = 0;
    for (uint32_t y = region.y; y < std::min(region.y + region.height, image.height); ++y) {
        for (uint32_t x = region.x; x < std::min(region.x + region.width, image.width); ++x) {
            count += test(image.at(x, y)) ? 1 : 0;
        }
    }
    return count;
}

double gridAgreement(const PixelImage& a, Rect regionOfA, const PixelImage& b, uint32_t columns, uint32_t rows,
                     int tolerance) {
    const Rect wholeB{0, 0, b.width, b.height};
    size_t agreeing = 0;
    for (uint32_t row = 0; row < rows; ++row) {
        for (uint32_t column = 0; column < columns; ++column) {
            const auto meanA = cellMean(a, gridCell(regionOfA, columns, rows, column, row));
            const auto meanB = cellMean(b, gridCell(wholeB, columns, rows, column, row));
            bool close = true;
            for (int c = 0; c < 3; ++c) {
                // One channel beyond the tolerance rejects the whole cell. On a 32x18 grid, a
                // required agreement of 0.97 means at least 559 of 576 cells.
                close = close && std::abs(meanA[c] - meanB[c]) <= tolerance;
            }
            agreeing += close ? 1 : 0;
        }
    }
    return static_cast<double>(agreeing) / (static_cast<double>(columns) * rows);
}

std::string describe(const PixelImage& image) {
    std::ostringstream text;
    text << image.width << "x" << image.height << ": grey " << fractionWhere(image, isGrey) << ", clear colour "
         << fractionWhere(image, isClearColour) << ", fire-coloured " << fractionWhere(image, isFireColoured)
         << ", lightness 5%/50%/95% " << lightnessPercentile(image, 0.05) << "/" << lightnessPercentile(image, 0.5)
         << "/" << lightnessPercentile(image, 0.95) << ", hue sectors (chroma 40, 1%) "
         << populatedHueSectors(image, 40, 0.01);
    return text.str();
}

}  // namespace glk::test
