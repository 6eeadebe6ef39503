#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace glk {

// The checks on a glTF document (1.0 or 2.0; a .gltf file or the JSON chunk of a GLB file)
// that the import library's glTF readers leave out or make too late:
// - every buffer's declared byteLength against the data it names: a data: URI, the GLB's binary
//   chunk, or a file beside the model (the 1.0 reader allocates what the header says);
// - nesting: of the JSON itself (its parser recurses per level) and of the node hierarchy (the
//   readers recurse per level, and copy a node once for every parent that names it, so a few
//   hundred bytes of nodes that each name the next one twice make billions of nodes);
// - the same key twice in one object, which the readers and this screen would resolve to
//   different values, and text that is not UTF-8, which the readers read and this screen's
//   parser does not.
// Text that is not JSON at all passes: the readers refuse it with their own words.
class GltfScreen {
public:
    // The size of a regular file the document names by `uri` (relative to the model's folder),
    // or nothing when there is none to read.
    using NamedFileSize = std::function<std::optional<uint64_t>(const std::string& uri)>;

    static constexpr size_t MAX_NESTING = 10000;
    // Nodes once every copy is counted; each costs the library about a kilobyte.
    static constexpr uint64_t MAX_NODE_COPIES = uint64_t{1} << 20;

    static std::optional<std::string> refusal(std::span<const unsigned char> json, uint64_t binaryChunkBytes,
                                              const NamedFileSize& namedFileSize);
};

}  // namespace glk
