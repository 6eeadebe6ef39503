#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace glk {

class GlkModel;

// One import per model file for the objects of a scene: objects that name the same file share its
// model, and a file whose import failed is remembered with the reason, so every object that names
// it is reported without reading the file again.
class ModelCache {
public:
    using Load = std::function<std::shared_ptr<GlkModel>(const std::string& path)>;

    struct Entry {
        std::shared_ptr<GlkModel> model;     // empty when the load failed
        std::optional<std::string> failure;  // the error's message
        // A second line for the user where the error carries one (the texture that failed).
        std::optional<std::string> failureDetail;
    };

    // `load` imports one file; what it throws from the standard exception family is a failure.
    explicit ModelCache(Load load) : load_{std::move(load)} {}

    // The model of the file `path` names, loaded on the first request for that file. The entry
    // stays where it is for the cache's lifetime.
    const Entry& get(const std::string& path);

    // What identifies a file: its canonical path, so "a.obj", "./a.obj", the full path and a
    // symbolic link to it are one file; for a path that names nothing, the path made absolute.
    static std::string fileKey(const std::string& path);

    size_t fileCount() const { return entries_.size(); }

private:
    Load load_;
    std::map<std::string, Entry> entries_;
};

}  // namespace glk
