// Feeds arbitrary bytes to the model import as the program runs it: the screen, the import
// library on its large stack with the program's assertion hook and file system, and the checks
// on the scene it read. Whatever the bytes, the import must end in a scene or in a one-line
// error, without crashing, reading out of bounds or allocating beyond what the file holds.
//
// The first byte picks the format. For OBJ and glTF the rest is split at its first zero byte:
// before it the model, after it the file the model may name beside it ("fuzz.mtl" for an
// OBJ's material library, "fuzz.bin" for a glTF buffer). GLB, PLY and OFF take the rest whole.
// Everything is served from memory under /fuzz/, a folder that does not exist.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <assimp/scene.h>

#include "assets/ModelImport.h"

namespace {

struct Format {
    const char* extension;
    const char* companion;  // nullptr: the input is the model alone
};

constexpr Format FORMATS[] = {
    {"obj", "fuzz.mtl"}, {"gltf", "fuzz.bin"}, {"glb", nullptr}, {"ply", nullptr}, {"off", nullptr},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const Format& format = FORMATS[data[0] % std::size(FORMATS)];
    std::vector<unsigned char> model(data + 1, data + size);
    std::map<std::string, std::vector<unsigned char>> companions;
    if (format.companion != nullptr) {
        const auto zero = std::find(model.begin(), model.end(), 0);
        if (zero != model.end()) {
            companions["/fuzz/" + std::string{format.companion}] = std::vector<unsigned char>(zero + 1, model.end());
            model.erase(zero, model.end());
        }
    }
    try {
        const glk::ModelImport import{"/fuzz/model." + std::string{format.extension}, std::move(model),
                                      std::move(companions)};
        // What the renderer reads of a scene it was given must be there.
        const aiScene& scene = import.scene();
        if (scene.mRootNode == nullptr || scene.mNumMeshes == 0) {
            __builtin_trap();
        }
        for (unsigned int m = 0; m < scene.mNumMeshes; ++m) {
            const aiMesh* mesh = scene.mMeshes[m];
            if (mesh->mMaterialIndex >= scene.mNumMaterials) {
                __builtin_trap();
            }
            for (unsigned int f = 0; f < mesh->mNumFaces; ++f) {
                for (unsigned int i = 0; i < mesh->mFaces[f].mNumIndices; ++i) {
                    if (mesh->mFaces[f].mIndices[i] >= mesh->mNumVertices) {
                        __builtin_trap();
                    }
                }
            }
        }
    } catch (const std::runtime_error& error) {
        const std::string line = error.what();
        if (line.empty() || line.find('\n') != std::string::npos) {
            __builtin_trap();
        }
    }
    return 0;
}
