#pragma once

#include <vector>

#include "Image.h"

namespace glk::scenegen {

// A tileable single-channel surface height, the source of a tangent-space normal map.
class HeightField {
public:
    HeightField(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }

    float& at(int x, int y) { return samples_[index(x, y)]; }
    // Reads wrap around, so the normal map tiles like the texture it belongs to.
    float wrapped(int x, int y) const;

    // Normal map in the usual "green up" tangent frame (x to the right of the image, y up the
    // image, z out of the surface), each component stored as n * 0.5 + 0.5. `strength` turns a
    // height difference of 1.0 between neighbouring texels into a slope.
    Image toNormalMap(float strength) const;

private:
    std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }

    int width_;
    int height_;
    std::vector<float> samples_;
};

}  // namespace glk::scenegen
