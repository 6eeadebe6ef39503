#pragma once

#include <stdexcept>
#include <string>

namespace glk {

// A material texture that could not be loaded. Its message is the fixed one every texture
// failure carries; the detail line names the texture as the material wrote it, each path that
// was tried and why it gave no image, so that a user can mend the file.
class TextureLoadError : public std::runtime_error {
public:
    static constexpr const char* MESSAGE = "failed to load texture image!";

    explicit TextureLoadError(std::string detail) : std::runtime_error{MESSAGE}, detail_{std::move(detail)} {}

    const std::string& detail() const { return detail_; }

private:
    std::string detail_;
};

}  // namespace glk
