#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "assets/DecodedImage.h"
#include "assets/GlkTexture.h"
#include "gpu/GlkDevice.h"

struct aiScene;

namespace glk {

// The textures the materials of one model name, each decoded and uploaded once however many
// meshes use it. A name is read, in this order:
//  - from the model file itself when it names a texture embedded there (the importer's "*N"
//    form, or the name an embedded texture carries);
//  - from the first of TextureLocator's candidate paths that exists.
// A texture that cannot be loaded throws TextureLoadError, whose detail names it as the
// material wrote it, the paths tried and why each gave no image.
class MaterialTextures {
public:
    // `modelPath` keys the ids of embedded textures; `directory` is the model's folder.
    MaterialTextures(GlkDevice& device, const aiScene& scene, std::string modelPath, std::string directory);

    MaterialTextures(const MaterialTextures&) = delete;
    MaterialTextures& operator=(const MaterialTextures&) = delete;

    std::shared_ptr<GlkTexture> load(const std::string& written, const std::string& typeTag);

    // Whether a name stands for no texture at all, though an importer filled it in: an empty
    // name (an MD5 shader without a map), or the placeholder the MD2 and MDL importers give a
    // model that names no skin. Such a material has no texture, as its file says.
    static bool namesNoTexture(const std::string& written);

    // The registry key of an embedded texture: the model's path and the texture's index, which
    // no file path of the model's folder can spell.
    static std::string embeddedKey(const std::string& modelPath, unsigned int index);

private:
    // Where a name was found: the key its texture is registered under, and either the index
    // of an embedded texture or the path of a file.
    struct Source {
        std::string key;
        std::optional<unsigned int> embeddedIndex;
    };

    Source locate(const std::string& written);
    std::optional<unsigned int> embeddedIndex(const std::string& written) const;
    Source locateFile(const std::string& written) const;
    DecodedImage decode(const Source& source, const std::string& written) const;
    DecodedImage decodeEmbedded(unsigned int index, const std::string& written) const;

    GlkDevice& device_;
    const aiScene& scene_;
    std::string modelPath_;
    std::string directory_;
    std::map<std::string, Source> located_;
    // Keyed by role and source: the same file as a diffuse map and as a normal map is two
    // textures, each with the role its meshes read it in.
    std::map<std::pair<std::string, std::string>, std::shared_ptr<GlkTexture>> loaded_;
};

}  // namespace glk
