#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace glk::test {

// The bytes of a file, for embedding one file in another.
std::vector<uint8_t> readFileBytes(const std::filesystem::path& path);

// glTF 2.0 models as exporters write them: `meshCount` unit quads in the z = 0 plane of the file
// (u along +x, v along -y as glTF's image space has it: the image's top row at y = 1), each
// its own mesh in its own node side by side along x, each with a material of its own whose base
// colour is the one image, given as an image file's bytes (PNG or JPEG).
enum class GltfImage {
    DATA_URI,     // .gltf, the buffer and the image both in data: URIs
    BINARY,       // .glb, the buffer and the image in its binary chunk
};
void writeTexturedQuadsGltf(const std::filesystem::path& path, GltfImage where, const std::vector<uint8_t>& image,
                            const std::string& mimeType, int meshCount = 1);

}  // namespace glk::test
