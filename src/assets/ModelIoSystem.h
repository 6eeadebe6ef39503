#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <assimp/DefaultIOSystem.h>

namespace glk {

// The files the import library opens for one model (the model itself, an OBJ's material
// library, glTF buffers, anything it reads): each is opened only when it is a regular file no
// larger than a model file may be. The library's own file system would block forever in open()
// on a named pipe and read a device without end. A file that is refused makes the whole model
// refused, with a line that names it (`refusal`), even where the library would go on without it.
//
// Files can also be served from memory, under a path of their own: the model's bytes once they
// have been screened, so that the library reads exactly what was checked.
class ModelIoSystem : public Assimp::DefaultIOSystem {
public:
    explicit ModelIoSystem(uint64_t maxFileBytes);

    // Serves `bytes` whenever `path` is opened, instead of the file system.
    void serveFromMemory(const std::string& path, std::vector<unsigned char> bytes);

    // Why a file must not be read, as one line, or nothing.
    using Screen = std::function<std::optional<std::string>(const std::string& path, std::span<const unsigned char>)>;
    // From here on every file but `modelPath` is read whole when it is opened and given to
    // `screen` first, from memory or from the file system; the library then reads the bytes
    // that were screened.
    void screenOtherFiles(const std::string& modelPath, Screen screen);

    bool Exists(const char* path) const override;
    Assimp::IOStream* Open(const char* path, const char* mode = "rb") override;

    // The first file that was refused, as one line naming it.
    const std::optional<std::string>& refusal() const { return refusal_; }

    // Why the file at `path` may not be read as part of a model (not a regular file, or too
    // large), checked on the open file `fd`; nothing when it may.
    static std::optional<std::string> whyNotReadable(int fd, const std::string& path, uint64_t maxFileBytes);

private:
    Assimp::IOStream* screened(int fd, const std::string& path, size_t size);
    // Keeps the first refusal: the one the user can act on first.
    void remember(std::string refusal);

    uint64_t maxFileBytes_;
    std::string modelPath_;
    Screen screen_;
    std::map<std::string, std::vector<unsigned char>> inMemory_;
    std::optional<std::string> refusal_;
};

}  // namespace glk
