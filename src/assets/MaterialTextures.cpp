/*
 * Turns a texture name written in a material into a shared GPU texture. A name is first resolved
 * to a source, either embedded or a file, and pixels are decoded only when that source has not yet
 * been loaded in the requested role. One map remembers where each name led and the other holds the
 * finished textures, so two names that resolve to one source share its texture. The device and the
 * scene are held by reference and must outlive the object. Failures found here leave through one
 * helper that throws.
 */
#include "assets/MaterialTextures.h"

#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include <assimp/scene.h>

#include "assets/TextureLoadError.h"
#include "assets/TextureLocator.h"

namespace glk {

namespace {

[[noreturn]] void fail(const std::string& written, const std::string& why) {
    throw TextureLoadError("texture \"" + written + "\" not loaded: " + why);
}

// Empty text fails, so a bare "*" is refused, and so are the signs and leading spaces that
// std::stoul would accept.
bool allDigits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Looks at the directory entry itself without following a link, so a link whose target is gone
// still counts as found and ends the search.
bool exists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error)) && !error;
}

// The importer's texel order is BGRA.
std::vector<unsigned char> rgbaFromTexels(const aiTexel* texels, size_t count) {
    // Texel i starts at byte 4 * i: two texels take 8 bytes, and the second one's red is at index
    // 4.
    std::vector<unsigned char> rgba(count * 4);
    for (size_t i = 0; i < count; ++i) {
        rgba[i * 4 + 0] = texels[i].r;
        rgba[i * 4 + 1] = texels[i].g;
        rgba[i * 4 + 2] = texels[i].b;
        rgba[i * 4 + 3] = texels[i].a;
    }
    return rgba;
}

}  // namespace

MaterialTextures::MaterialTextures(GlkDevice& device, const aiScene& scene, std::string modelPath,
                                   std::string directory)
    : device_{device}, scene_{scene}, modelPath_{std::move(modelPath)}, directory_{std::move(directory)} {}

// Index 2 of "m/a.glb" gives "m/a.glb#*2".
std::string MaterialTextures::embeddedKey(const std::string& modelPath, unsigned int index) {
    return modelPath + "#*" + std::to_string(index);
}

bool MaterialTextures::namesNoTexture(const std::string& written) {
    return written.empty() || written == "$texture_dummy.bmp";
}

std::shared_ptr<GlkTexture> MaterialTextures::load(const std::string& written, const std::string& typeTag) {
    const Source source = locate(written);
    // Indexing inserts an empty pointer for a new pair. If decoding then throws, the entry stays
    // empty and the next request tries again.
    std::shared_ptr<GlkTexture>& texture = loaded_[{typeTag, source.key}];
    if (!texture) {
        texture = std::make_shared<GlkTexture>(device_, typeTag, source.key, decode(source, written));
    }
    return texture;
}

MaterialTextures::Source MaterialTextures::locate(const std::string& written) {
    // Only successes are remembered: a failed lookup throws before it reaches the emplace below.
    if (const auto found = located_.find(written); found != located_.end()) {
        return found->second;
    }
    Source source;
    // Keyed by index rather than by the written name, so "*0" and the name that texture 0 carries
    // lead to the same key.
    if (const std::optional<unsigned int> index = embeddedIndex(written)) {
        source = {embeddedKey(modelPath_, *index), index};
    } else {
        source = locateFile(written);
    }
    located_.emplace(written, source);
    return source;
}

std::optional<unsigned int> MaterialTextures::embeddedIndex(const std::string& written) const {
    if (!written.empty() && written.front() == '*') {
        const std::string digits = written.substr(1);
        // "*N" is the importer's own form: it never names a file, so an index the file does not
        // hold is an error here, not a path to look for.
        if (!allDigits(digits) || digits.size() > 9 || std::stoul(digits) >= scene_.mNumTextures) {
            fail(written, "the model file holds no embedded texture of that number (it holds " +
                              std::to_string(scene_.mNumTextures) + ")");
        }
        return static_cast<unsigned int>(std::stoul(digits));
    }
    if (scene_.mNumTextures == 0) {
        return std::nullopt;
    }
    // A negative index means that no embedded texture carries this name, and the caller goes on to
    // look for a file.
    const int index = scene_.GetEmbeddedTextureAndIndex(written.c_str()).second;
    return index < 0 ? std::nullopt : std::optional<unsigned int>{static_cast<unsigned int>(index)};
}

MaterialTextures::Source MaterialTextures::locateFile(const std::string& written) const {
    const std::vector<std::string> candidates = TextureLocator::candidatePaths(directory_, written);
    // The order of the candidates is their priority; the first hit wins even if it later fails to
    // decode.
    for (const std::string& path : candidates) {
        if (exists(path)) {
            return {path, std::nullopt};
        }
    }
    std::string tried;
    for (const std::string& path : candidates) {
        tried += (tried.empty() ? "\"" : ", \"") + path + "\"";
    }
    // fail() does not return, so this path needs no return value.
    fail(written, "tried " + tried + ": no such file");
}

DecodedImage MaterialTextures::decode(const Source& source, const std::string& written) const {
    if (source.embeddedIndex) {
        return decodeEmbedded(*source.embeddedIndex, written);
    }
    std::string whyNot;
    std::optional<DecodedImage> decoded =
        DecodedImage::fromFile(source.key, device_.gpuProperties().limits.maxImageDimension2D, &whyNot);
    if (!decoded) {
        fail(written, "\"" + source.key + "\": " + whyNot);
    }
    return std::move(*decoded);
}

// Compressed data (PNG, JPEG, ...) goes through the same decoder as files; raw texels are
// taken as they are, within the same size limit.
DecodedImage MaterialTextures::decodeEmbedded(unsigned int index, const std::string& written) const {
    const aiTexture& texture = *scene_.mTextures[index];
    const uint32_t maxDimension = device_.gpuProperties().limits.maxImageDimension2D;
    const std::string where = "embedded texture " + std::to_string(index) + " of \"" + modelPath_ + "\": ";
    // In an aiTexture, a height of 0 marks compressed data, and the width is then its length in
    // bytes.
    if (texture.mHeight == 0) {
        const std::span bytes{reinterpret_cast<const unsigned char*>(texture.pcData), texture.mWidth};
        std::string whyNot;
        std::optional<DecodedImage> decoded = DecodedImage::fromBytes(bytes, maxDimension, &whyNot);
        if (!decoded) {
            fail(written, where + whyNot);
        }
        return std::move(*decoded);
    }
    // Must come before the texels are read: it rules out a null pointer and bounds both sides by
    // the device's limit. A height of 0 has already been handled above.
    if (texture.mWidth == 0 || texture.mWidth > maxDimension || texture.mHeight > maxDimension ||
        texture.pcData == nullptr) {
        fail(written, where + "the image is " + std::to_string(texture.mWidth) + "x" +
                          std::to_string(texture.mHeight) + ", which the device cannot hold");
    }
    // Widened before multiplying: 65536 x 65536 would wrap to 0 in 32 bits.
    const size_t count = size_t{texture.mWidth} * texture.mHeight;
    return DecodedImage::fromRgba(rgbaFromTexels(texture.pcData, count), texture.mWidth, texture.mHeight);
}

}  // namespace glk
