#include "assets/ModelScreen.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

#include <assimp/BaseImporter.h>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/ParsingUtils.h>
#include <assimp/fast_atof.h>

#include "assets/PlyScreen.h"

namespace glk {

namespace {

uint32_t littleEndian32(std::span<const unsigned char> bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

bool startsWithIgnoringCase(std::span<const unsigned char> bytes, std::string_view prefix) {
    if (bytes.size() < prefix.size()) {
        return false;
    }
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(bytes[i]) != prefix[i]) {
            return false;
        }
    }
    return true;
}

// What follows the last dot of the file name, in lower case, as the library matches extensions.
std::string extensionOf(const std::string& fileName) {
    const size_t slash = fileName.find_last_of("/\\");
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    std::string extension = fileName.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The file as the library's text readers see it: byte-order mark taken off, a zero at the end.
std::optional<std::vector<char>> asReadersText(std::span<const unsigned char> bytes) {
    Assimp::MemoryIOStream stream{bytes.data(), bytes.size()};
    std::vector<char> text;
    try {
        Assimp::BaseImporter::TextFileToBuffer(&stream, text);
    } catch (const std::exception&) {
        return std::nullopt;  // empty or too short: the reader refuses it the same way
    }
    return text;
}

// Lines as the readers' GetNextLine takes them from `at`, up to `enough` of them; and whether one
// is as long as their line array (which then gets its terminating zero one byte past its end).
struct Lines {
    uint64_t count = 0;
    bool overlong = false;
};

Lines countLines(const char* at, uint64_t enough) {
    Lines lines;
    while (*at != '\0' && lines.count < enough) {
        size_t length = 0;
        while (!Assimp::IsLineEnd(*at) && length <= ModelScreen::MAX_LINE) {
            ++at;
            ++length;
        }
        if (length > ModelScreen::MAX_LINE) {
            lines.overlong = true;
            return lines;
        }
        while (Assimp::IsLineEnd(*at) && *at != '\0') {
            ++at;
        }
        ++lines.count;
    }
    return lines;
}

// The readers' GetNextLine: a line of up to 4096 characters (a longer one is cut there and its
// rest is the next line), then every line end after it.
const char* nextLine(const char* at) {
    for (size_t length = 0; !Assimp::IsLineEnd(*at) && length < ModelScreen::MAX_LINE + 1; ++length) {
        ++at;
    }
    while (Assimp::IsLineEnd(*at) && *at != '\0') {
        ++at;
    }
    return at;
}

// The blanks, line ends and comment lines the OFF reader skips between header tokens.
void nextOffToken(const char** at, const char* end) {
    Assimp::SkipSpacesAndLineEnd(at);
    while (*at < end && (**at == '#' || **at == '\n' || **at == '\r')) {
        Assimp::SkipLine(at);
        Assimp::SkipSpacesAndLineEnd(at);
    }
}

size_t xmlNesting(std::string_view text) {
    size_t depth = 0;
    size_t deepest = 0;
    size_t at = 0;
    const auto skipPast = [&](std::string_view closing) {
        const size_t found = text.find(closing, at);
        at = found == std::string_view::npos ? text.size() : found + closing.size();
    };
    while ((at = text.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = text.substr(at);
        if (rest.starts_with("<!--")) {
            skipPast("-->");
        } else if (rest.starts_with("<![CDATA[")) {
            skipPast("]]>");
        } else if (rest.starts_with("<?")) {
            skipPast("?>");
        } else if (rest.starts_with("<!") || rest.starts_with("</")) {
            if (rest.starts_with("</") && depth > 0) {
                --depth;
            }
            skipPast(">");
        } else {
            // An opening tag; quoted attribute values may hold '>'.
            char quote = 0;
            size_t end = at + 1;
            for (; end < text.size() && (quote != 0 || text[end] != '>'); ++end) {
                if (quote == 0 && (text[end] == '"' || text[end] == '\'')) {
                    quote = text[end];
                } else if (quote != 0 && text[end] == quote) {
                    quote = 0;
                }
            }
            if (end >= text.size() || text[end - 1] != '/') {
                deepest = std::max(deepest, ++depth);
            }
            at = end + 1;
        }
    }
    return deepest;
}

size_t bracketNesting(std::string_view text) {
    size_t depth = 0;
    size_t deepest = 0;
    for (const char c : text) {
        if (c == '{' || c == '[') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == '}' || c == ']') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

}  // namespace

ModelScreen::ModelScreen(GltfScreen::NamedFileSize namedFileSize) : namedFileSize_{std::move(namedFileSize)} {}

std::optional<std::string> ModelScreen::refusal(const std::string& fileName,
                                                std::span<const unsigned char> bytes) const {
    if (bytes.size() > MAX_FILE_BYTES) {
        return "the file is larger than " + std::to_string(MAX_FILE_BYTES >> 20) + " MiB, the most a model file may be";
    }
    const std::string extension = extensionOf(fileName);
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0) {
        return glbRefusal(bytes);
    }
    // The PLY reader finds its magic word after any line ends and zero bytes, and is chosen by
    // the extension or by that word.
    if (auto refusal = PlyScreen::refusal(bytes)) {
        return refusal;
    }
    if (extension == "off" || startsWithIgnoringCase(bytes, "off")) {
        if (auto refusal = offRefusal(bytes)) {
            return refusal;
        }
    }
    if (extension == "raw") {
        if (auto refusal = rawRefusal(bytes)) {
            return refusal;
        }
    }
    const std::string_view text{reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    const size_t first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    if (extension == "gltf" || (first != std::string_view::npos && text[first] == '{')) {
        return GltfScreen::refusal(bytes, 0, namedFileSize_);
    }
    return nestingRefusal(bytes);
}

// GLB 2.0: a 12-byte header, then chunks of 8-byte header and data, JSON first; 1.0: a 20-byte
// header with the scene's length, then the scene, then the body up to the declared total.
std::optional<std::string> ModelScreen::glbRefusal(std::span<const unsigned char> bytes) const {
    if (bytes.size() < 20) {
        return std::nullopt;  // the reader cannot read the header and says so
    }
    const uint32_t version = littleEndian32(bytes, 4);
    const uint32_t total = littleEndian32(bytes, 8);
    const uint64_t jsonLength = littleEndian32(bytes, 12);
    if (jsonLength > bytes.size() - 20) {
        return "the GLB file's JSON chunk declares " + std::to_string(jsonLength) + " bytes but the file holds " +
               std::to_string(bytes.size());
    }
    const auto json = bytes.subspan(20, jsonLength);
    uint64_t binaryBytes = 0;
    if (version == 1) {
        // The reader allocates the body as the total declares, and reads it only then.
        const uint64_t bodyOffset = (20 + jsonLength + 3) & ~uint64_t{3};
        if (total < bodyOffset || total - bodyOffset > bytes.size()) {
            return "the GLB file's header declares " + std::to_string(total) + " bytes but the file holds " +
                   std::to_string(bytes.size());
        }
        binaryBytes = total - bodyOffset;
    } else if (version == 2) {
        const uint64_t chunkOffset = 20 + ((jsonLength + 3) & ~uint64_t{3});
        if (total >= chunkOffset + 8 && chunkOffset + 8 <= bytes.size()) {
            binaryBytes = littleEndian32(bytes, chunkOffset);
            if (binaryBytes > bytes.size() - (chunkOffset + 8)) {
                return "the GLB file's binary chunk declares " + std::to_string(binaryBytes) +
                       " bytes but the file holds " + std::to_string(bytes.size());
            }
        }
    } else {
        return std::nullopt;
    }
    return GltfScreen::refusal(json, binaryBytes, namedFileSize_);
}

// The OFF reader takes the vertex and face counts from the header and allocates for them; then
// each vertex and each face is a line of its own.
std::optional<std::string> ModelScreen::offRefusal(std::span<const unsigned char> bytes) {
    const std::optional<std::vector<char>> text = asReadersText(bytes);
    if (!text) {
        return std::nullopt;
    }
    const char* at = text->data();
    const char* const end = at + text->size();
    nextOffToken(&at, end);
    if (at < end - 2 && at[0] == 'S' && at[1] == 'T') {
        at += 2;
    }
    for (const char flag : {'C', 'N', '4'}) {
        if (at < end - 1 && at[0] == flag) {
            ++at;
        }
    }
    const bool hasDimension = at < end - 1 && at[0] == 'n';
    if (hasDimension) {
        ++at;
    }
    if (at < end - 3 && at[0] == 'O' && at[1] == 'F' && at[2] == 'F') {
        at += 3;
    }
    nextOffToken(&at, end);
    if (hasDimension) {
        Assimp::strtoul10(at, &at);
        nextOffToken(&at, end);
    }
    nextOffToken(&at, end);
    const uint64_t vertices = Assimp::strtoul10(at, &at);
    nextOffToken(&at, end);
    const uint64_t faces = Assimp::strtoul10(at, &at);
    nextOffToken(&at, end);
    Assimp::strtoul10(at, &at);
    nextOffToken(&at, end);

    const Lines lines = countLines(at, UINT64_MAX);
    if (lines.overlong) {
        return "a line of the OFF file is longer than " + std::to_string(MAX_LINE) + " characters";
    }
    if (vertices + faces > lines.count) {
        return "the OFF header declares " + std::to_string(vertices) + " vertices and " + std::to_string(faces) +
               " faces but only " + std::to_string(lines.count) + " lines follow it";
    }
    // The reader skips a face line that names no corners (or more than nine) and takes one off
    // the mesh's face count for it, which goes round past zero when such lines outnumber the
    // declared faces: the steps then read faces far past the array.
    for (uint64_t vertex = 0; vertex < vertices; ++vertex) {
        at = nextLine(at);
    }
    uint64_t read = 0;
    uint64_t skipped = 0;
    while (read < faces && *at != '\0') {
        const char* corners = at;
        Assimp::SkipSpaces(&corners);
        const unsigned count = Assimp::strtoul10(corners);
        if (count == 0 || count > 9) {
            if (++skipped > faces) {
                return std::string{"the OFF file's faces without corners outnumber the faces its header declares"};
            }
        } else {
            ++read;
        }
        at = nextLine(at);
    }
    return std::nullopt;
}

std::optional<std::string> ModelScreen::rawRefusal(std::span<const unsigned char> bytes) {
    const std::optional<std::vector<char>> text = asReadersText(bytes);
    if (text && countLines(text->data(), UINT64_MAX).overlong) {
        return "a line of the RAW file is longer than " + std::to_string(MAX_LINE) + " characters";
    }
    return std::nullopt;
}

// Each line as the material reader dispatches it: by its first character, after the blanks
// that begin every line but the first.
std::optional<std::string> ModelScreen::materialLibraryRefusal(std::span<const unsigned char> bytes) {
    const std::optional<std::vector<char>> text = asReadersText(bytes);
    if (!text) {
        return std::nullopt;
    }
    const char* at = text->data();
    const char* const end = at + text->size();
    const auto next = [&](size_t ahead) { return at + ahead < end ? at[ahead] : '\0'; };
    while (at < end) {
        const char first = *at;
        if ((first == 'n' || first == 'N') && next(1) == 'e') {
            return std::nullopt;  // a material from here on
        }
        const bool texture = first == 'm' || first == 'b' || first == 'r' ||
                             ((first == 'n' || first == 'N') && next(1) == 'o') ||
                             (first == 'd' && next(1) == 'i' && next(2) == 's' && next(3) == 'p');
        if (texture || first == 'a') {
            return std::string{"the material library gives a setting before its first newmtl"};
        }
        while (at < end && !Assimp::IsLineEnd(*at)) {
            ++at;
        }
        if (at < end) {
            ++at;
        }
        while (at < end && (*at == ' ' || *at == '\t')) {
            ++at;
        }
    }
    return std::nullopt;
}

// Only text (no zero byte): in binary data the same byte values mean nothing.
std::optional<std::string> ModelScreen::nestingRefusal(std::span<const unsigned char> bytes) {
    const std::string_view text{reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    if (text.find('\0') != std::string_view::npos) {
        return std::nullopt;
    }
    const size_t first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    const bool xml = first != std::string_view::npos && text[first] == '<';
    if ((xml ? xmlNesting(text) : bracketNesting(text)) > MAX_NESTING) {
        return "the file nests " + std::string{xml ? "XML elements" : "brackets"} + " deeper than " +
               std::to_string(MAX_NESTING) + " levels";
    }
    return std::nullopt;
}

}  // namespace glk
