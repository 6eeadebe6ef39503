#include "assets/ModelImport.h"

#include <stdexcept>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

namespace glk {

namespace {

constexpr unsigned int IMPORT_STEPS = aiProcess_CalcTangentSpace | aiProcess_Triangulate |
                                      aiProcess_PreTransformVertices | aiProcess_SortByPType |
                                      aiProcess_ConvertToLeftHanded;
static_assert(IMPORT_STEPS == 0x180810D);

}  // namespace

ModelImport::ModelImport(const std::string& path) : importer_{std::make_unique<Assimp::Importer>()} {
    scene_ = importer_->ReadFile(path, IMPORT_STEPS);
    if (scene_ == nullptr || (scene_->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0 || scene_->mRootNode == nullptr) {
        throw std::runtime_error(importer_->GetErrorString());
    }
}

ModelImport::~ModelImport() = default;

}  // namespace glk
