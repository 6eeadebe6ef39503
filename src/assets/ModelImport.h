#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct aiScene;

namespace Assimp {
class Importer;
}

namespace glk {

class ModelIoSystem;

// One model file read by the import library with the renderer's post-processing steps. The
// scene lives as long as this object; a file that gives nothing to draw throws
// std::runtime_error with a one-line reason: the library's own words where it has them, else
// what the program refused and why.
//
// Before the library sees a file, the file must be a regular file of at most
// ModelScreen::MAX_FILE_BYTES, and its bytes pass the ModelScreen (sizes its header declares,
// nesting). The library then reads it on a thread with a large stack (LargeStackThread), with
// the files it opens going through ModelIoSystem, without post-processing first: a failed check
// of its own becomes an error (ImportAssertion), and the scene it read is checked
// (ImportedSceneCheck) before the steps, which trust it, run.
class ModelImport {
public:
    // The import thread's stack: a reservation, paid for only as the library's recursion
    // touches it. Text formats are refused past ModelScreen::MAX_NESTING levels (at most about
    // 1.3 KB of stack a level, Collada, so 13 MB). Binary formats are not screened for nesting:
    // the deepest measured, binary FBX, takes about 13 bytes of stack per byte of file (27-byte
    // records, 350 bytes of stack each), so a 128 MiB file needs at most about 1.7 GiB. 4 GiB
    // leaves room for formats not measured at up to 32 bytes of stack per byte of file.
    static constexpr size_t IMPORT_STACK_BYTES = size_t{4} << 30;

    explicit ModelImport(const std::string& path);
    // The bytes of a model file that is already in memory, read as the file at `path` would be;
    // `companions` are further files (a material library, a glTF buffer) served from memory
    // under their own paths. Other files the model names are read from the file system.
    ModelImport(const std::string& path, std::vector<unsigned char> bytes,
                std::map<std::string, std::vector<unsigned char>> companions = {});
    ~ModelImport();

    ModelImport(const ModelImport&) = delete;
    ModelImport& operator=(const ModelImport&) = delete;

    const aiScene& scene() const { return *scene_; }

private:
    void import(const std::string& path, std::vector<unsigned char> bytes,
                std::map<std::string, std::vector<unsigned char>> companions);
    void importOnThisThread(const std::string& path, ModelIoSystem* files);
    void failIfRefused(const ModelIoSystem& files, const aiScene* scene) const;

    std::unique_ptr<Assimp::Importer> importer_;
    const aiScene* scene_ = nullptr;
};

}  // namespace glk
