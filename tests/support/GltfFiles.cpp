/*
 * Builds small glTF models in memory and writes them as text or as a binary container. The
 * geometry is packed once into a buffer, and every mesh refers to the same accessors, so more
 * meshes add only JSON. The two output forms share that JSON up to the point where the image and
 * buffer are placed: as base64 URIs, or as chunks of one .glb. Byte offsets in the JSON must agree
 * with the order in which the arrays are appended.
 */
#include "GltfFiles.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace glk::test {

namespace {

// Turns each three bytes into four characters of six bits. Missing bytes count as zero and their
// characters become '=': the single byte 0x4D gives the triple 0x4D0000 and the text "TQ==".
std::string base64(const std::vector<uint8_t>& bytes) {
    static constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t b0 = bytes[i];
        const uint32_t b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0;
        const uint32_t b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
        const uint32_t triple = (b0 << 16) | (b1 << 8) | b2;
        text += ALPHABET[(triple >> 18) & 63];
        text += ALPHABET[(triple >> 12) & 63];
        text += i + 1 < bytes.size() ? ALPHABET[(triple >> 6) & 63] : '=';
        text += i + 2 < bytes.size() ? ALPHABET[triple & 63] : '=';
    }
    return text;
}

// Copies the values in the host's byte order; glTF is little-endian, so the result is right on a
// little-endian host.
template <typename T>
void append(std::vector<uint8_t>& bytes, const T* values, size_t count) {
    const auto* raw = reinterpret_cast<const uint8_t*>(values);
    bytes.insert(bytes.end(), raw, raw + count * sizeof(T));
}

void padTo4(std::vector<uint8_t>& bytes, uint8_t with) {
    while (bytes.size() % 4 != 0) {
        bytes.push_back(with);
    }
}

void appendWord(std::vector<uint8_t>& bytes, uint32_t word) { append(bytes, &word, 1); }

// One quad's geometry: positions (48 bytes), texture coordinates (32), indices (12).
constexpr float POSITIONS[] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
constexpr float UVS[] = {0, 1, 1, 1, 1, 0, 0, 0};
// Two triangles sharing the diagonal from corner 0 to corner 2, both counter-clockwise seen from
// +z.
constexpr uint16_t INDICES[] = {0, 1, 2, 0, 2, 3};

}  // namespace

std::vector<uint8_t> readFileBytes(const std::filesystem::path& path) {
    std::ifstream file{path, std::ios::binary};
    if (!file) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
}

void writeTexturedQuadsGltf(const std::filesystem::path& path, GltfImage where, const std::vector<uint8_t>& image,
                            const std::string& mimeType, int meshCount) {
    using nlohmann::json;
    std::vector<uint8_t> buffer;
    append(buffer, POSITIONS, std::size(POSITIONS));
    append(buffer, UVS, std::size(UVS));
    append(buffer, INDICES, std::size(INDICES));
    // The geometry is 48 + 32 + 12 = 92 bytes, already a multiple of 4, so this adds nothing
    // unless the arrays change.
    padTo4(buffer, 0);
    const size_t geometryBytes = buffer.size();

    json gltf;
    gltf["asset"] = {{"version", "2.0"}};
    gltf["scene"] = 0;
    gltf["bufferViews"] = json::array({{{"buffer", 0}, {"byteOffset", 0}, {"byteLength", 48}},
                                       {{"buffer", 0}, {"byteOffset", 48}, {"byteLength", 32}},
                                       {{"buffer", 0}, {"byteOffset", 80}, {"byteLength", 12}}});
    // Component type 5126 is float and 5123 unsigned short. glTF requires min and max on the
    // position accessor, so they must follow any change to the positions.
    gltf["accessors"] = json::array(
        {{{"bufferView", 0}, {"componentType", 5126}, {"count", 4}, {"type", "VEC3"},
          {"min", {-1, -1, 0}}, {"max", {1, 1, 0}}},
         {{"bufferView", 1}, {"componentType", 5126}, {"count", 4}, {"type", "VEC2"}},
         {{"bufferView", 2}, {"componentType", 5123}, {"count", 6}, {"type", "SCALAR"}}});
    gltf["textures"] = json::array({{{"source", 0}}});
    gltf["materials"] = json::array();
    gltf["meshes"] = json::array();
    gltf["nodes"] = json::array();
    json roots = json::array();
    for (int i = 0; i < meshCount; ++i) {
        // A material each, as the import joins the meshes of one material into one.
        gltf["materials"].push_back({{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}});
        json primitive = {{"attributes", {{"POSITION", 0}, {"TEXCOORD_0", 1}}}, {"indices", 2}, {"material", i}};
        gltf["meshes"].push_back({{"primitives", json::array({primitive})}});
        // Quads are 2 wide and placed 3 apart, leaving a gap of 1: the one with i = 2 spans x from
        // 5 to 7.
        gltf["nodes"].push_back({{"mesh", i}, {"translation", {3.0 * i, 0, 0}}});
        roots.push_back(i);
    }
    gltf["scenes"] = json::array({{{"nodes", roots}}});

    if (where == GltfImage::DATA_URI) {
        gltf["buffers"] = json::array({{{"byteLength", geometryBytes},
                                         {"uri", "data:application/octet-stream;base64," + base64(buffer)}}});
        gltf["images"] = json::array({{{"uri", "data:" + mimeType + ";base64," + base64(image)}}});
        std::ofstream{path} << gltf.dump(1);
        return;
    }
    buffer.insert(buffer.end(), image.begin(), image.end());
    padTo4(buffer, 0);
    // The view gives the image's own length, without padding. A 101-byte image starts at 92 and
    // ends at 193, while the buffer is padded to 196.
    gltf["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", geometryBytes}, {"byteLength", image.size()}});
    gltf["images"] = json::array({{{"bufferView", 3}, {"mimeType", mimeType}}});
    gltf["buffers"] = json::array({{{"byteLength", buffer.size()}}});
    std::string text = gltf.dump();
    // Chunks must end on a 4-byte boundary; spaces are used here because JSON allows trailing
    // whitespace, while the binary chunk takes zeros.
    while (text.size() % 4 != 0) {
        text += ' ';
    }
    std::vector<uint8_t> glb;
    append(glb, "glTF", 4);
    appendWord(glb, 2);
    // The total covers the 12-byte file header and an 8-byte header per chunk: 800 bytes of text
    // and a 196-byte buffer give 1024. Both parts must be padded before this sum.
    appendWord(glb, static_cast<uint32_t>(12 + 8 + text.size() + 8 + buffer.size()));
    appendWord(glb, static_cast<uint32_t>(text.size()));
    append(glb, "JSON", 4);
    append(glb, text.data(), text.size());
    appendWord(glb, static_cast<uint32_t>(buffer.size()));
    // The explicit count of 4 includes the zero byte that belongs to the chunk type.
    append(glb, "BIN\0", 4);
    glb.insert(glb.end(), buffer.begin(), buffer.end());
    std::ofstream{path, std::ios::binary}.write(reinterpret_cast<const char*>(glb.data()),
                                                 static_cast<std::streamsize>(glb.size()));
}

}  // namespace glk::test
