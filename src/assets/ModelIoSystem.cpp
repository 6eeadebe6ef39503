/*
 * Supplies the import library with the files it asks for, from memory when the path was registered
 * and otherwise from disk. A file that is not regular, is too large or fails the screen is
 * answered with a null stream, and the first reason is kept for the caller to report after the
 * import. Files and screen must be set before the library starts opening. Streams over registered
 * bytes point into this object's map, so it must outlive them.
 */
#include "assets/ModelIoSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <assimp/IOStream.hpp>
#include <assimp/MemoryIOWrapper.h>

namespace glk {

namespace {

// A regular file opened for reading; its size is taken once, when it is opened.
class RegularFileStream : public Assimp::IOStream {
public:
    RegularFileStream(FILE* file, size_t size) : file_{file}, size_{size} {}
    // The stream owns the FILE, and closing it also closes the descriptor beneath.
    ~RegularFileStream() override { std::fclose(file_); }
    RegularFileStream(const RegularFileStream&) = delete;
    RegularFileStream& operator=(const RegularFileStream&) = delete;

    size_t Read(void* buffer, size_t size, size_t count) override {
        // Counts whole items, as fread does: 10 remaining bytes read as items of 4 give 2.
        return size == 0 || count == 0 ? 0 : std::fread(buffer, size, count, file_);
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        const int whence = origin == aiOrigin_SET ? SEEK_SET : origin == aiOrigin_CUR ? SEEK_CUR : SEEK_END;
        // A negative offset arrives wrapped in the unsigned type; where off_t has the same width,
        // the cast turns it back into, say, -4.
        return fseeko(file_, static_cast<off_t>(offset), whence) == 0 ? aiReturn_SUCCESS : aiReturn_FAILURE;
    }
    size_t Tell() const override {
        const off_t at = ftello(file_);
        return at < 0 ? 0 : static_cast<size_t>(at);
    }
    size_t FileSize() const override { return size_; }
    void Flush() override {}

private:
    FILE* file_;
    size_t size_;
};

std::string sizeText(uint64_t bytes) {
    constexpr uint64_t MEBIBYTE = uint64_t{1} << 20;
    // 134217728 reads "128 MiB", while 1500000, not a whole number of MiB, reads "1500000 bytes".
    return bytes % MEBIBYTE == 0 ? std::to_string(bytes / MEBIBYTE) + " MiB" : std::to_string(bytes) + " bytes";
}

// "rb" passes as reading; "wb", "a" and "r+" all count as writing.
bool writes(const char* mode) { return std::strpbrk(mode, "wa+") != nullptr; }

}  // namespace

ModelIoSystem::ModelIoSystem(uint64_t maxFileBytes) : maxFileBytes_{maxFileBytes} {}

void ModelIoSystem::serveFromMemory(const std::string& path, std::vector<unsigned char> bytes) {
    // Replaces bytes already held under this path, so it must not run while a stream over them is
    // open.
    inMemory_[path] = std::move(bytes);
}

std::optional<std::string> ModelIoSystem::whyNotReadable(int fd, const std::string& path, uint64_t maxFileBytes) {
    struct stat status {};
    // Asks the open descriptor, not the path, so the answer holds for the very file that will be
    // read. A size equal to the limit is accepted.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return path + " is not a regular file";
    }
    if (static_cast<uint64_t>(status.st_size) > maxFileBytes) {
        return path + " is larger than " + sizeText(maxFileBytes) + ", the most a model file may be";
    }
    return std::nullopt;
}

void ModelIoSystem::screenOtherFiles(const std::string& modelPath, Screen screen) {
    modelPath_ = modelPath;
    screen_ = std::move(screen);
}

bool ModelIoSystem::Exists(const char* path) const {
    // By name only: opening a named pipe to see whether it is there would block. What it is
    // decides when it is opened.
    struct stat status {};
    return inMemory_.contains(path) || stat(path, &status) == 0;
}

Assimp::IOStream* ModelIoSystem::Open(const char* path, const char* mode) {
    if (writes(mode)) {
        return nullptr;
    }
    // The model is exempt only under the exact spelling given to screenOtherFiles(). Without a
    // screen set, no file is screened.
    const bool screen = screen_ && path != modelPath_;
    if (const auto served = inMemory_.find(path); served != inMemory_.end()) {
        if (screen) {
            if (auto reason = screen_(path, served->second)) {
                remember(std::move(*reason));
                return nullptr;
            }
        }
        // Not a copy: the stream reads the map's own bytes and does not free them.
        return new Assimp::MemoryIOStream(served->second.data(), served->second.size());
    }
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come.
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    if (auto reason = whyNotReadable(fd, path, maxFileBytes_)) {
        close(fd);
        remember(std::move(*reason));
        return nullptr;
    }
    struct stat status {};
    fstat(fd, &status);
    // The flag was needed only for opening; reads from here on use the ordinary blocking mode.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (screen) {
        // Hands over the descriptor, which screened() closes whatever the outcome.
        return screened(fd, path, static_cast<size_t>(status.st_size));
    }
    FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        // Until fdopen succeeds the descriptor has no other owner, so it is closed by hand.
        close(fd);
        return nullptr;
    }
    return new RegularFileStream(file, static_cast<size_t>(status.st_size));
}

void ModelIoSystem::remember(std::string refusal) {
    // Later refusals are dropped, so the reported reason is the one that came first.
    if (!refusal_) {
        refusal_ = std::move(refusal);
    }
}

Assimp::IOStream* ModelIoSystem::screened(int fd, const std::string& path, size_t size) {
    // Allocated with new[] because the owning memory stream releases it with delete[]. An empty
    // file still gets one byte, so the pointer is a real one.
    auto* bytes = new uint8_t[std::max<size_t>(size, 1)];
    size_t done = 0;
    while (done < size) {
        // One read may return less than asked, hence the loop; done, not size, is the length used
        // afterwards.
        const ssize_t got = read(fd, bytes + done, size - done);
        if (got <= 0) {
            break;
        }
        done += static_cast<size_t>(got);
    }
    close(fd);
    if (auto reason = screen_(path, std::span<const unsigned char>{bytes, done})) {
        delete[] bytes;
        remember(std::move(*reason));
        return nullptr;
    }
    // The library gets the same buffer that was screened, so a change on disk in between cannot
    // slip past the check. The stream now owns it.
    return new Assimp::MemoryIOStream(bytes, done, true);
}

}  // namespace glk
