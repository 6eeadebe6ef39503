#include "assets/PlyScreen.h"

#include <cstdint>
#include <cstring>
#include <exception>
#include <vector>

#include <assimp/IOStreamBuffer.h>
#include <assimp/MemoryIOWrapper.h>
#include <assimp/ParsingUtils.h>
#include <assimp/fast_atof.h>

// Everything here follows the PLY reader of the import library (Assimp 5.2.5, PlyLoader.cpp and
// PlyParser.cpp) step for step, down to the line buffer it reuses from line to line: it reads on
// past a line's end into what earlier, longer lines left in that buffer, so what it makes of a
// line depends on the lines before it. Only the reading is repeated here; whatever the reader
// builds from the values is left out.

namespace glk {

namespace {

using Buffer = std::vector<char>;

// The block the reader reads its file in; past the end of a short file the block holds the
// line ends it was filled with, and the binary reader goes on reading those as data.
constexpr size_t READER_BLOCK = 1024 * 1024;
// The reader copies and shifts its whole line buffer (up to a block) several times for every
// header line and for every line of an element it does not know; both cost time in proportion
// to the count times the buffer, so both are bounded.
constexpr size_t MAX_HEADER_LINES = 256;
constexpr uint64_t MAX_SKIPPED_BUFFER_BYTES = uint64_t{1} << 30;

struct Refused {
    std::string reason;
};
// The reader stops with an error of its own at this point (after nothing the checks so far have
// not bounded), so there is nothing more to check.
struct ReaderGivesUp {};
// What the reader's number parser throws at text that is no number; the reader stops there too.
struct NotANumber {
    template <typename... Parts>
    explicit NotANumber(Parts&&...) {}
};

enum class Type { INVALID, CHAR, UCHAR, SHORT, USHORT, INT, UINT, FLOAT, DOUBLE };
enum class Kind { UNKNOWN, VERTEX, FACE, TRISTRIPS, EDGE, MATERIAL, TEXTURE_FILE };
enum class Role { OTHER, VERTEX_INDEX, TEXCOORD };

struct Property {
    bool list = false;
    Type countType = Type::INVALID;
    Type type = Type::INVALID;
    Role role = Role::OTHER;
};

struct Element {
    Kind kind = Kind::UNKNOWN;
    uint32_t count = 0;
    std::vector<Property> properties;
};

size_t sizeOf(Type type) {
    switch (type) {
        case Type::CHAR:
        case Type::UCHAR:
            return 1;
        case Type::SHORT:
        case Type::USHORT:
            return 2;
        case Type::INT:
        case Type::UINT:
        case Type::FLOAT:
            return 4;
        case Type::DOUBLE:
            return 8;
        case Type::INVALID:
            break;
    }
    return 0;
}

bool isSigned(Type type) { return type == Type::CHAR || type == Type::SHORT || type == Type::INT; }
bool isReal(Type type) { return type == Type::FLOAT || type == Type::DOUBLE; }

// A value as the reader holds it, kept wide enough to say what it turns into as a count.
struct Value {
    uint32_t bits = 0;  // the integer types, as the reader stores them
    double real = 0.0;  // the real types
};

// The entry count the reader makes of a value of `type`, or nothing when the conversion leaves
// the 32-bit range (the reader then gets a huge or undefined count).
std::optional<uint64_t> asCount(const Value& value, Type type) {
    if (isReal(type)) {
        if (!(value.real >= 0.0 && value.real < 4294967296.0)) {
            return std::nullopt;
        }
        return static_cast<uint64_t>(value.real);
    }
    if (isSigned(type) && (value.bits & 0x80000000u) != 0) {
        return std::nullopt;
    }
    return value.bits;
}

// The reader's token helpers on its line buffer: each looks at the buffer's start and erases
// what it passed over.
template <typename Step>
bool onBuffer(Buffer& buffer, Step step) {
    if (buffer.empty()) {
        return false;
    }
    const char* start = buffer.data();
    const char* at = start;
    const bool result = step(at);
    buffer.erase(buffer.begin(), buffer.begin() + (at - start));
    return result;
}

bool skipSpaces(Buffer& buffer) {
    return onBuffer(buffer, [](const char*& at) { return Assimp::SkipSpaces(at, &at); });
}
bool skipLine(Buffer& buffer) {
    return onBuffer(buffer, [](const char*& at) { return Assimp::SkipLine(at, &at); });
}
bool skipSpacesAndLineEnd(Buffer& buffer) {
    return onBuffer(buffer, [](const char*& at) { return Assimp::SkipSpacesAndLineEnd(at, &at); });
}
bool tokenMatch(Buffer& buffer, const char* token) {
    const auto length = static_cast<unsigned>(std::strlen(token));
    return onBuffer(buffer, [&](const char*& at) { return Assimp::TokenMatch(at, token, length); });
}

// Where the reader asserts that the buffer is not empty: with the program's assertion hook that
// ends its import.
void requireContent(const Buffer& buffer) {
    if (buffer.empty()) {
        throw ReaderGivesUp{};
    }
}

// A comment line is skipped, unless it names a texture file; the reader tries this on a copy of
// the buffer that replaces the buffer only when a comment was skipped. Here the copy is a
// pointer into the buffer, since only erasing from the start is ever done to it.
bool skipComments(Buffer& buffer) {
    requireContent(buffer);
    const char* start = buffer.data();
    const char* const end = start + buffer.size();
    const char* at = start;
    const auto more = [&] { return at < end; };
    if (!Assimp::SkipSpaces(at, &at)) {
        return false;
    }
    if (!more() || !Assimp::TokenMatch(at, "comment", 7)) {
        return false;
    }
    if (more() && !Assimp::SkipSpaces(at, &at) && more()) {
        Assimp::SkipLine(at, &at);
    }
    if (more() && Assimp::TokenMatch(at, "TextureFile", 11)) {
        return true;
    }
    if (more()) {
        Assimp::SkipLine(at, &at);
    }
    buffer.erase(buffer.begin(), buffer.begin() + (at - start));
    return true;
}

Type parseType(Buffer& buffer) {
    requireContent(buffer);
    if (tokenMatch(buffer, "char") || tokenMatch(buffer, "int8")) {
        return Type::CHAR;
    }
    if (tokenMatch(buffer, "uchar") || tokenMatch(buffer, "uint8")) {
        return Type::UCHAR;
    }
    if (tokenMatch(buffer, "short") || tokenMatch(buffer, "int16")) {
        return Type::SHORT;
    }
    if (tokenMatch(buffer, "ushort") || tokenMatch(buffer, "uint16")) {
        return Type::USHORT;
    }
    if (tokenMatch(buffer, "int32") || tokenMatch(buffer, "int")) {
        return Type::INT;
    }
    if (tokenMatch(buffer, "uint32") || tokenMatch(buffer, "uint")) {
        return Type::UINT;
    }
    if (tokenMatch(buffer, "float") || tokenMatch(buffer, "float32")) {
        return Type::FLOAT;
    }
    if (tokenMatch(buffer, "double64") || tokenMatch(buffer, "double") || tokenMatch(buffer, "float64")) {
        return Type::DOUBLE;
    }
    return Type::INVALID;
}

// Property names the reader knows, in the order it tries them; it erases the one it finds.
constexpr const char* KNOWN_PROPERTY_NAMES[] = {
    "red", "green", "blue", "alpha", "vertex_index", "vertex_indices", "texcoord", "material_index",
    "ambient_red", "ambient_green", "ambient_blue", "ambient_alpha", "diffuse_red", "diffuse_green",
    "diffuse_blue", "diffuse_alpha", "specular_red", "specular_green", "specular_blue", "specular_alpha",
    "opacity", "specular_power", "r", "g", "b", "u", "s", "tx", "texture_u", "v", "t", "ty", "texture_v",
    "x", "y", "z", "nx", "ny", "nz"};

Role parseRole(Buffer& buffer) {
    requireContent(buffer);
    for (const char* name : KNOWN_PROPERTY_NAMES) {
        if (tokenMatch(buffer, name)) {
            const std::string_view found{name};
            if (found == "vertex_index" || found == "vertex_indices") {
                return Role::VERTEX_INDEX;
            }
            return found == "texcoord" ? Role::TEXCOORD : Role::OTHER;
        }
    }
    skipLine(buffer);
    return Role::OTHER;
}

Kind parseKind(Buffer& buffer) {
    requireContent(buffer);
    constexpr std::pair<const char*, Kind> KINDS[] = {{"vertex", Kind::VERTEX},     {"face", Kind::FACE},
                                                      {"tristrips", Kind::TRISTRIPS}, {"edge", Kind::EDGE},
                                                      {"material", Kind::MATERIAL}, {"TextureFile", Kind::TEXTURE_FILE}};
    for (const auto& [name, kind] : KINDS) {
        if (tokenMatch(buffer, name)) {
            return kind;
        }
    }
    return Kind::UNKNOWN;
}

bool parseProperty(Buffer& buffer, Property& property) {
    requireContent(buffer);
    if (!skipSpaces(buffer) || !tokenMatch(buffer, "property") || !skipSpaces(buffer)) {
        return false;
    }
    if (tokenMatch(buffer, "list")) {
        property.list = true;
        property.countType = parseType(buffer);
        if (property.countType == Type::INVALID) {
            skipLine(buffer);
            return false;
        }
        if (!skipSpaces(buffer)) {
            return false;
        }
    }
    property.type = parseType(buffer);
    if (property.type == Type::INVALID) {
        skipLine(buffer);
        return false;
    }
    if (!skipSpaces(buffer)) {
        return false;
    }
    property.role = parseRole(buffer);
    skipSpacesAndLineEnd(buffer);
    return true;
}

unsigned readUnsigned(const char*& at) { return Assimp::strtoul10(at, &at); }

// The reader's signed variant negates an int; here the same bits come out without overflow.
uint32_t readSigned(const char*& at) {
    const bool negative = *at == '-';
    if (negative || *at == '+') {
        ++at;
    }
    const uint32_t magnitude = Assimp::strtoul10(at, &at);
    return negative ? 0u - magnitude : magnitude;
}

// The data of one PLY file read as the library's reader reads it.
class PlyWalk {
public:
    explicit PlyWalk(std::span<const unsigned char> bytes)
        : file_{bytes.data(), bytes.size()}, stream_{READER_BLOCK}, fileSize_{bytes.size()} {}

    void run();

private:
    void nextHeaderLine();
    void readHeader(bool binary);
    bool readElement(Element& element);
    void checkElementKinds() const;
    void walkAscii();
    void skipAsciiInstances(const Element& element);
    void readAsciiInstance(const Element& element, std::vector<size_t>& listSizes);
    bool readAsciiProperty(const char*& at, const Property& property, size_t& listSize);
    Value readAsciiValue(const char*& at, Type type);
    void walkBinary(bool bigEndian);
    uint64_t binaryBytesLeft() const;
    Value readBinaryValue(Type type, bool bigEndian);
    void afterAsciiLine(bool fresh);
    static void checkFace(const Element& element, const std::vector<size_t>& listSizes);

    Assimp::MemoryIOStream file_;
    Assimp::IOStreamBuffer<char> stream_;
    size_t fileSize_;
    Buffer buffer_;
    std::vector<Element> elements_;
    size_t headerLines_ = 0;
    // Binary data: the reader's current block, where it reads in it and how much is left.
    size_t at_ = 0;
    size_t left_ = 0;
    // Ascii data: whether the line buffer still holds the last line because the file ended, and
    // how many element instances were read from such a stale line.
    bool stale_ = false;
    size_t staleInstances_ = 0;
};

void PlyWalk::run() {
    stream_.open(&file_);
    Buffer magic;
    stream_.getNextLine(magic);
    if (magic.size() < 3 || (magic[0] != 'p' && magic[0] != 'P') || (magic[1] != 'l' && magic[1] != 'L') ||
        (magic[2] != 'y' && magic[2] != 'Y')) {
        throw ReaderGivesUp{};
    }
    Buffer formatLine;
    stream_.getNextLine(formatLine);
    const char* at = formatLine.data();
    Assimp::SkipSpacesAndLineEnd(at, &at);
    if (!Assimp::TokenMatch(at, "format", 6)) {
        throw ReaderGivesUp{};
    }
    bool binary = false;
    bool bigEndian = false;
    if (Assimp::TokenMatch(at, "ascii", 5)) {
        binary = false;
    } else if (std::strncmp(at, "binary_", 7) == 0) {
        binary = true;
        bigEndian = at[7] == 'b' || at[7] == 'B';
    } else {
        throw ReaderGivesUp{};
    }
    nextHeaderLine();
    readHeader(binary);
    checkElementKinds();
    if (binary) {
        walkBinary(bigEndian);
    } else {
        walkAscii();
    }
}

// At the end of the file the reader keeps its last line and reads it again and again; in the
// header that loops for ever.
void PlyWalk::nextHeaderLine() {
    if (++headerLines_ > MAX_HEADER_LINES) {
        throw Refused{"the PLY header has more than " + std::to_string(MAX_HEADER_LINES) + " lines"};
    }
    if (!stream_.getNextLine(buffer_)) {
        throw Refused{"the PLY header does not end (no end_header line)"};
    }
}

void PlyWalk::readHeader(bool binary) {
    while (!buffer_.empty()) {
        skipComments(buffer_);
        Element element;
        if (readElement(element)) {
            elements_.push_back(std::move(element));
        } else if (tokenMatch(buffer_, "end_header")) {
            break;
        } else {
            nextHeaderLine();
        }
    }
    if (!binary) {
        skipSpacesAndLineEnd(buffer_);
    }
}

bool PlyWalk::readElement(Element& element) {
    if (!skipSpaces(buffer_) || (!tokenMatch(buffer_, "element") && !tokenMatch(buffer_, "comment")) ||
        !skipSpaces(buffer_)) {
        return false;
    }
    element.kind = parseKind(buffer_);
    if (!skipSpaces(buffer_)) {
        return false;
    }
    if (element.kind == Kind::TEXTURE_FILE) {
        skipSpacesAndLineEnd(buffer_);
        return true;
    }
    element.count = Assimp::strtoul10(buffer_.data());
    skipSpacesAndLineEnd(buffer_);
    for (;;) {
        nextHeaderLine();
        skipComments(buffer_);
        Property property;
        if (!parseProperty(buffer_, property)) {
            break;
        }
        element.properties.push_back(property);
    }
    return true;
}

// The reader sizes its vertex array by the first vertex element and its face array by the first
// face or strip element, then writes every later one of the kind into them too.
void PlyWalk::checkElementKinds() const {
    size_t vertexElements = 0;
    size_t faceElements = 0;
    for (const Element& element : elements_) {
        vertexElements += element.kind == Kind::VERTEX;
        faceElements += element.kind == Kind::FACE || element.kind == Kind::TRISTRIPS;
    }
    if (vertexElements > 1 || faceElements > 1) {
        throw Refused{"the PLY header declares more than one vertex or face element"};
    }
}

// A face whose texture coordinates come as a list of six is matched, pair by pair, to the
// vertex indices of the same face; fewer indices than pairs, or none, and the reader reads past
// them.
void PlyWalk::checkFace(const Element& element, const std::vector<size_t>& listSizes) {
    if (element.kind != Kind::FACE) {
        return;
    }
    std::optional<size_t> indices;
    std::optional<size_t> coordinates;
    for (size_t i = 0; i < element.properties.size(); ++i) {
        const Property& property = element.properties[i];
        if (property.list && property.role == Role::VERTEX_INDEX) {
            indices = listSizes[i];
        } else if (property.list && property.role == Role::TEXCOORD) {
            coordinates = listSizes[i];
        }
    }
    if (coordinates && *coordinates / 3 == 2 && (!indices || *indices <= (*coordinates - 1) / 2)) {
        throw Refused{"a PLY face has more texture coordinate pairs than vertex indices"};
    }
}

void PlyWalk::afterAsciiLine(bool fresh) {
    if (!fresh) {
        stale_ = true;
    }
}

void PlyWalk::walkAscii() {
    afterAsciiLine(stream_.getNextLine(buffer_));
    for (const Element& element : elements_) {
        if (element.kind == Kind::UNKNOWN || element.properties.empty()) {
            skipAsciiInstances(element);
            continue;
        }
        std::vector<size_t> listSizes(element.properties.size());
        for (uint32_t i = 0; i < element.count; ++i) {
            readAsciiInstance(element, listSizes);
            checkFace(element, listSizes);
            afterAsciiLine(stream_.getNextLine(buffer_));
        }
    }
}

// Lines of an element the reader does not read are skipped one at a time, each with a copy of
// the whole line buffer.
void PlyWalk::skipAsciiInstances(const Element& element) {
    if (static_cast<uint64_t>(element.count) * buffer_.size() > MAX_SKIPPED_BUFFER_BYTES) {
        throw Refused{"the PLY file has " + std::to_string(element.count) +
                      " lines of an element the importer skips, too many to skip in reasonable time"};
    }
    for (uint32_t i = 0; i < element.count; ++i) {
        if (stale_ && ++staleInstances_ > 1) {
            throw Refused{"the PLY file ends before the elements its header declares"};
        }
        skipComments(buffer_);
        skipLine(buffer_);
        afterAsciiLine(stream_.getNextLine(buffer_));
    }
}

void PlyWalk::readAsciiInstance(const Element& element, std::vector<size_t>& listSizes) {
    // One stale line can be a last line without a line end, which the reader does read whole.
    if (stale_ && ++staleInstances_ > 1) {
        throw Refused{"the PLY file ends before the elements its header declares"};
    }
    if (buffer_.empty()) {
        throw Refused{"the PLY data cannot be read"};  // the reader would read through a null pointer
    }
    const char* at = buffer_.data();
    for (size_t i = 0; i < element.properties.size(); ++i) {
        size_t listSize = 0;
        if (!readAsciiProperty(at, element.properties[i], listSize)) {
            ++listSize;  // the reader adds one default value where it could not read one
        }
        listSizes[i] = listSize;
    }
}

bool PlyWalk::readAsciiProperty(const char*& at, const Property& property, size_t& listSize) {
    if (!Assimp::SkipSpaces(&at)) {
        return false;
    }
    if (property.list) {
        const Value countValue = readAsciiValue(at, property.countType);
        const std::optional<uint64_t> count = asCount(countValue, property.countType);
        // Each entry needs a character before the next line end; the reader allocates for the
        // count first.
        const char* lineEnd = at;
        const char* const bufferEnd = buffer_.data() + buffer_.size();
        while (lineEnd < bufferEnd && !Assimp::IsLineEnd(*lineEnd)) {
            ++lineEnd;
        }
        if (!count || *count > static_cast<uint64_t>(lineEnd - at)) {
            throw Refused{"a PLY list declares more entries than its line holds"};
        }
        listSize = *count;
        for (uint64_t i = 0; i < *count; ++i) {
            if (!Assimp::SkipSpaces(&at)) {
                return false;
            }
            readAsciiValue(at, property.type);
        }
    } else {
        readAsciiValue(at, property.type);
        listSize = 1;
    }
    Assimp::SkipSpacesAndLineEnd(&at);
    return true;
}

Value PlyWalk::readAsciiValue(const char*& at, Type type) {
    Value value;
    switch (type) {
        case Type::UINT:
        case Type::USHORT:
        case Type::UCHAR:
            value.bits = readUnsigned(at);
            break;
        case Type::INT:
        case Type::SHORT:
        case Type::CHAR:
            value.bits = readSigned(at);
            break;
        case Type::FLOAT: {
            ai_real real = 0;
            at = Assimp::fast_atoreal_move<ai_real, NotANumber>(at, real);
            value.real = real;
            break;
        }
        case Type::DOUBLE:
            at = Assimp::fast_atoreal_move<double, NotANumber>(at, value.real);
            break;
        case Type::INVALID:
            break;
    }
    return value;
}

// What the reader can still read: the rest of its block, then every further block of the file
// in full, stale tail included.
uint64_t PlyWalk::binaryBytesLeft() const {
    const uint64_t fileLeft = fileSize_ - std::min<uint64_t>(fileSize_, stream_.getFilePos());
    const uint64_t block = std::max<uint64_t>(1, stream_.cacheSize());
    return left_ + (fileLeft + block - 1) / block * READER_BLOCK;
}

Value PlyWalk::readBinaryValue(Type type, bool bigEndian) {
    const size_t size = sizeOf(type);
    if (left_ < size) {
        Buffer next;
        if (!stream_.getNextBlock(next)) {
            throw ReaderGivesUp{};  // "File corrupted"
        }
        buffer_ = Buffer(buffer_.end() - static_cast<std::ptrdiff_t>(left_), buffer_.end());
        buffer_.insert(buffer_.end(), next.begin(), next.end());
        at_ = 0;
        left_ = buffer_.size();
    }
    unsigned char raw[8] = {};
    std::memcpy(raw, buffer_.data() + at_, size);
    at_ += size;
    left_ -= size;
    if (bigEndian) {
        std::reverse(raw, raw + size);
    }
    Value value;
    switch (type) {
        case Type::CHAR:
            value.bits = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(raw[0])));
            break;
        case Type::UCHAR:
            value.bits = raw[0];
            break;
        case Type::SHORT: {
            int16_t v;
            std::memcpy(&v, raw, 2);
            value.bits = static_cast<uint32_t>(static_cast<int32_t>(v));
            break;
        }
        case Type::USHORT: {
            uint16_t v;
            std::memcpy(&v, raw, 2);
            value.bits = v;
            break;
        }
        case Type::INT:
        case Type::UINT:
            std::memcpy(&value.bits, raw, 4);
            break;
        case Type::FLOAT: {
            float v;
            std::memcpy(&v, raw, 4);
            value.real = v;
            break;
        }
        case Type::DOUBLE:
            std::memcpy(&value.real, raw, 8);
            break;
        case Type::INVALID:
            break;
    }
    return value;
}

void PlyWalk::walkBinary(bool bigEndian) {
    stream_.getNextBlock(buffer_);
    if (buffer_.empty()) {
        throw ReaderGivesUp{};
    }
    if (buffer_[0] == '\n') {
        buffer_.erase(buffer_.begin());
    }
    at_ = 0;
    left_ = buffer_.size();
    for (const Element& element : elements_) {
        uint64_t instanceBytes = 0;
        for (const Property& property : element.properties) {
            instanceBytes += sizeOf(property.list ? property.countType : property.type);
        }
        // The reader allocates for the count before it reads the first instance; each instance
        // takes its bytes, and one with no bytes at all is still held to one.
        if (static_cast<uint64_t>(element.count) * std::max<uint64_t>(instanceBytes, 1) > binaryBytesLeft()) {
            throw Refused{"the PLY header declares " + std::to_string(element.count) +
                          " elements of a kind, more than the file's data can hold"};
        }
        std::vector<size_t> listSizes(element.properties.size());
        for (uint32_t i = 0; i < element.count; ++i) {
            for (size_t p = 0; p < element.properties.size(); ++p) {
                const Property& property = element.properties[p];
                if (!property.list) {
                    readBinaryValue(property.type, bigEndian);
                    listSizes[p] = 1;
                    continue;
                }
                const std::optional<uint64_t> count =
                    asCount(readBinaryValue(property.countType, bigEndian), property.countType);
                if (!count || *count * sizeOf(property.type) > binaryBytesLeft()) {
                    throw Refused{"a PLY list declares more entries than the file's data can hold"};
                }
                for (uint64_t entry = 0; entry < *count; ++entry) {
                    readBinaryValue(property.type, bigEndian);
                }
                listSizes[p] = *count;
            }
            checkFace(element, listSizes);
        }
    }
}

}  // namespace

std::optional<std::string> PlyScreen::refusal(std::span<const unsigned char> bytes) {
    if (bytes.size() < 3) {
        return std::nullopt;
    }
    try {
        PlyWalk{bytes}.run();
    } catch (const Refused& refused) {
        return refused.reason;
    } catch (const ReaderGivesUp&) {
    } catch (const NotANumber&) {
    }
    return std::nullopt;
}

}  // namespace glk
