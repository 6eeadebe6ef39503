#include "assets/ModelImport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "assets/ImportAssertion.h"
#include "assets/ImportedSceneCheck.h"
#include "assets/LargeStackThread.h"
#include "assets/ModelIoSystem.h"
#include "assets/ModelScreen.h"

namespace glk {

namespace {

constexpr unsigned int IMPORT_STEPS = aiProcess_CalcTangentSpace | aiProcess_Triangulate |
                                      aiProcess_PreTransformVertices | aiProcess_SortByPType |
                                      aiProcess_ConvertToLeftHanded;
static_assert(IMPORT_STEPS == 0x180810D);

using Files = std::map<std::string, std::vector<unsigned char>>;

// An open file descriptor, closed when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(const std::string& path) : fd_{open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)} {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }

private:
    int fd_;
};

// The whole of a regular file no larger than a model file may be; nothing when it cannot be
// opened at all (the library then says so in its own words). Opened without blocking: a named
// pipe would wait for a writer.
std::optional<std::vector<unsigned char>> readModelFile(const std::string& path) {
    const FileDescriptor file{path};
    if (file.get() < 0) {
        return std::nullopt;
    }
    if (auto reason = ModelIoSystem::whyNotReadable(file.get(), path, ModelScreen::MAX_FILE_BYTES)) {
        throw std::runtime_error(*reason);
    }
    struct stat status {};
    fstat(file.get(), &status);
    std::vector<unsigned char> bytes(static_cast<size_t>(status.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = read(file.get(), bytes.data() + done, bytes.size() - done);
        if (got <= 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

// The folder the glTF readers resolve a buffer's URI against: the model path up to its last
// separator, with it.
std::string assetFolder(const std::string& path) {
    const size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? std::string{} : path.substr(0, separator + 1);
}

bool extensionIs(const std::string& path, std::string_view extension) {
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || path.size() - dot - 1 != extension.size()) {
        return false;
    }
    return std::equal(extension.begin(), extension.end(), path.begin() + static_cast<std::ptrdiff_t>(dot) + 1,
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

std::optional<uint64_t> regularFileSize(const std::string& path) {
    const FileDescriptor file{path};
    struct stat status {};
    if (file.get() < 0 || fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return static_cast<uint64_t>(status.st_size);
}

// The library's reason for a failed step, or the failed assertion it swallowed, or a reason of
// our own where it gives none: its readers flag a scene incomplete, and say nothing, when they
// found no meshes in the file.
std::string failureText(const Assimp::Importer& importer, const aiScene* scene) {
    std::string text = importer.GetErrorString();
    if (text.empty()) {
        text = ImportAssertion::takeLast().value_or("");
    }
    if (text.empty()) {
        text = scene != nullptr ? "the file holds no meshes" : "the import library read nothing it could use";
    }
    return text;
}

}  // namespace

ModelImport::ModelImport(const std::string& path) : importer_{std::make_unique<Assimp::Importer>()} {
    std::optional<std::vector<unsigned char>> bytes = readModelFile(path);
    if (!bytes) {
        // Missing or unreadable: the library's own words say which.
        import(path, {}, {});
        return;
    }
    import(path, std::move(*bytes), {});
}

ModelImport::ModelImport(const std::string& path, std::vector<unsigned char> bytes, Files companions)
    : importer_{std::make_unique<Assimp::Importer>()} {
    import(path, std::move(bytes), std::move(companions));
}

ModelImport::~ModelImport() = default;

void ModelImport::import(const std::string& path, std::vector<unsigned char> bytes, Files companions) {
    auto* files = new ModelIoSystem(ModelScreen::MAX_FILE_BYTES);
    importer_->SetIOHandler(files);  // the importer owns it from here
    if (!bytes.empty() || companions.contains(path)) {
        const std::string folder = assetFolder(path);
        const ModelScreen screen{[&](const std::string& uri) -> std::optional<uint64_t> {
            if (const auto served = companions.find(folder + uri); served != companions.end()) {
                return served->second.size();
            }
            return regularFileSize(folder + uri);
        }};
        if (auto reason = screen.refusal(path, bytes)) {
            throw std::runtime_error(*reason);
        }
        files->serveFromMemory(path, std::move(bytes));
    }
    for (auto& [companionPath, companionBytes] : companions) {
        files->serveFromMemory(companionPath, std::move(companionBytes));
    }
    // All an OBJ reader opens besides the model are material libraries.
    if (extensionIs(path, "obj")) {
        files->screenOtherFiles(path, [](const std::string& file, std::span<const unsigned char> contents) {
            std::optional<std::string> reason = ModelScreen::materialLibraryRefusal(contents);
            return reason ? std::optional<std::string>{file + ": " + *reason} : std::nullopt;
        });
    }
    LargeStackThread::run(IMPORT_STACK_BYTES, [&] { importOnThisThread(path, files); });
}

void ModelImport::failIfRefused(const ModelIoSystem& files, const aiScene* scene) const {
    if (files.refusal()) {
        throw std::runtime_error(*files.refusal());
    }
    if (scene == nullptr || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) != 0 || scene->mRootNode == nullptr) {
        throw std::runtime_error(failureText(*importer_, scene));
    }
}

void ModelImport::importOnThisThread(const std::string& path, ModelIoSystem* files) {
    ImportAssertion::clear();
    // Points and lines have no surface to draw, and the renderer draws triangle lists.
    importer_->SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    // A file of bones without meshes (motion capture, a bare skeleton) holds nothing to draw;
    // left to themselves, some readers make up a mesh of the skeleton for it.
    importer_->SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    try {
        const aiScene* read = importer_->ReadFile(path, 0);
        failIfRefused(*files, read);
        if (read->mNumMeshes == 0) {
            throw std::runtime_error("the file holds no meshes");
        }
        ImportedSceneCheck::checkStructure(*read);
        ImportedSceneCheck::checkFaces(*read);
        ImportedSceneCheck::checkPlacedVertices(*read);
        const aiScene* processed = importer_->ApplyPostProcessing(IMPORT_STEPS);
        failIfRefused(*files, processed);
        if (processed->mNumMeshes == 0) {
            throw std::runtime_error("the file holds no triangles to draw");
        }
        scene_ = processed;
    } catch (...) {
        // A refused scene may nest deeply: it is freed here, on the large stack.
        importer_->FreeScene();
        throw;
    }
}

}  // namespace glk
