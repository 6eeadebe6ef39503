/*
 * Holds a grid of heights, zero at first, and derives a normal map from central differences,
 * reading neighbours across the edges so that the map tiles.
 */
#include "HeightField.h"

namespace glk::scenegen {

HeightField::HeightField(int width, int height)
    : width_(width), height_(height), samples_(static_cast<std::size_t>(width) * height, 0.0f) {}

float HeightField::wrapped(int x, int y) const {
    // A negative remainder stays negative in C++, hence the added width: x = -1 at width 8 gives
    // 7.
    const int wx = ((x % width_) + width_) % width_;
    const int wy = ((y % height_) + height_) % height_;
    return samples_[index(wx, wy)];
}

Image HeightField::toNormalMap(float strength) const {
    Image normals(width_, height_);
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            const float slopeU = (wrapped(x + 1, y) - wrapped(x - 1, y)) * 0.5f * strength;
            // Rows run down the image, so the slope towards the top is the negated row slope.
            const float slopeUp = (wrapped(x, y - 1) - wrapped(x, y + 1)) * 0.5f * strength;
            const glm::vec3 n = glm::normalize(glm::vec3{-slopeU, -slopeUp, 1.0f});
            // Moves components from [-1, 1] to [0, 1]: flat ground becomes (0.5, 0.5, 1).
            normals.at(x, y) = n * 0.5f + glm::vec3{0.5f};
        }
    }
    return normals;
}

}  // namespace glk::scenegen
