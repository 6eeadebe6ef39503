#pragma once

#include <memory>
#include <string>

struct aiScene;

namespace Assimp {
class Importer;
}

namespace glk {

// One model file read by the import library with the renderer's post-processing steps. The
// scene lives as long as this object; a file that gives nothing to draw throws
// std::runtime_error with a one-line reason.
class ModelImport {
public:
    explicit ModelImport(const std::string& path);
    ~ModelImport();

    ModelImport(const ModelImport&) = delete;
    ModelImport& operator=(const ModelImport&) = delete;

    const aiScene& scene() const { return *scene_; }

private:
    std::unique_ptr<Assimp::Importer> importer_;
    const aiScene* scene_ = nullptr;
};

}  // namespace glk
