#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "assets/GltfScreen.h"

namespace glk {

// Checks on a model file's bytes before the import library reads them, for what makes the
// library allocate what a header only declares, loop or recurse without end, or write past what
// it allocated. Only cheap checks of formats whose headers declare sizes (GLB, glTF, PLY, OFF)
// and of the nesting of text files; everything else is the library's to refuse.
//
// The format is told from the bytes where the library tells it that way (a file named anything
// that starts as a PLY or GLB file is read as one) and otherwise from the name's extension; a
// check that does not apply to a file's bytes passes them.
class ModelScreen {
public:
    // No model file may be larger: each format's checks bound what the library allocates by the
    // file's size, so this bounds that too.
    static constexpr uint64_t MAX_FILE_BYTES = uint64_t{128} << 20;
    // Text formats nest with brackets or XML elements, and the library recurses once per level:
    // 10000 levels take it at most about 13 MB of stack (its deepest, Collada, about 1.3 KB per
    // level), against the import thread's reserve.
    static constexpr size_t MAX_NESTING = GltfScreen::MAX_NESTING;
    // The library copies each of these lines into a 4096-byte array with its terminating zero
    // one byte past the end.
    static constexpr size_t MAX_LINE = 4095;

    explicit ModelScreen(GltfScreen::NamedFileSize namedFileSize = {});

    // Why the library must not be given the bytes of the model file named `fileName`, as one
    // line for the user, or nothing.
    std::optional<std::string> refusal(const std::string& fileName, std::span<const unsigned char> bytes) const;

    // Why the OBJ reader must not be given these bytes as a material library, or nothing: it
    // writes a texture name, a bump scale or an anisotropy through the current material, which
    // is not there before the library's first "newmtl" (a null pointer).
    static std::optional<std::string> materialLibraryRefusal(std::span<const unsigned char> bytes);

private:
    std::optional<std::string> glbRefusal(std::span<const unsigned char> bytes) const;
    static std::optional<std::string> offRefusal(std::span<const unsigned char> bytes);
    static std::optional<std::string> rawRefusal(std::span<const unsigned char> bytes);
    static std::optional<std::string> nestingRefusal(std::span<const unsigned char> bytes);

    GltfScreen::NamedFileSize namedFileSize_;
};

}  // namespace glk
