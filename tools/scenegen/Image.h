#pragma once

#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace glk::scenegen {

// An RGB picture with components in [0, 1], already in the display (sRGB) encoding.
class Image {
public:
    Image(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }

    glm::vec3& at(int x, int y) { return pixels_[index(x, y)]; }
    const glm::vec3& at(int x, int y) const { return pixels_[index(x, y)]; }

    // Writes an 8-bit RGB PNG; throws when the file cannot be written.
    void writePng(const std::string& path) const;

private:
    std::size_t index(int x, int y) const { return static_cast<std::size_t>(y) * width_ + x; }

    int width_;
    int height_;
    std::vector<glm::vec3> pixels_;
};

}  // namespace glk::scenegen
