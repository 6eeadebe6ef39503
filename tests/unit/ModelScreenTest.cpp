// The checks on a model file's bytes before the import library reads them: a table of the
// smallest files that make the library allocate, loop or recurse beyond what the file holds,
// each beside a sound file of its kind that must pass.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/ModelScreen.h"

namespace glk {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Appends the lowest byte first, as GLB and little-endian PLY store integers. 0x4E4F534A goes in
// as 4A 53 4F 4E, which reads "JSON" in the file.
void put32(Bytes& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

// A GLB 2.0 file: header, JSON chunk padded to four bytes, optional binary chunk whose declared
// length can be made to lie.
Bytes glb(const std::string& json, const Bytes& binary = {}, std::optional<uint32_t> binaryLength = {}) {
    std::string paddedJson = json;
    // Rounds the length up to a multiple of four and fills with spaces, which JSON ignores. The 27
    // characters of {"asset":{"version":"2.0"}} give (27 + 3) & ~3 = 28, so one space is added.
    paddedJson.resize((json.size() + 3) & ~size_t{3}, ' ');
    // 12 bytes of file header, 8 of chunk header, then the data: 48 for the 28-character JSON
    // above, 64 with 8 binary bytes behind it. The sum uses the binary's real size even when
    // binaryLength lies, so that the chunk's own length is the one wrong number in the file.
    const size_t total = 12 + 8 + paddedJson.size() + (binary.empty() ? 0 : 8 + binary.size());
    Bytes bytes = bytesOf("glTF");
    put32(bytes, 2);
    put32(bytes, static_cast<uint32_t>(total));
    put32(bytes, static_cast<uint32_t>(paddedJson.size()));
    put32(bytes, 0x4E4F534A);  // "JSON"
    bytes.insert(bytes.end(), paddedJson.begin(), paddedJson.end());
    if (!binary.empty()) {
        // The declared length changes but the bytes appended below do not. An empty binary writes
        // no chunk at all, and binaryLength is then ignored. The binary is not padded here, so
        // callers pass a multiple of four bytes.
        put32(bytes, binaryLength.value_or(static_cast<uint32_t>(binary.size())));
        put32(bytes, 0x004E4942);  // "BIN\0"
        bytes.insert(bytes.end(), binary.begin(), binary.end());
    }
    return bytes;
}

// The 20 bytes of a GLB 2.0 file's header and JSON chunk header, and nothing after them.
Bytes glbHeaderOnly(uint32_t jsonLength) {
    Bytes bytes = bytesOf("glTF");
    put32(bytes, 2);
    // The total of 20 agrees with the bytes really present, which leaves the JSON chunk's length
    // as the single claim the screen can object to.
    put32(bytes, 20);
    put32(bytes, jsonLength);
    put32(bytes, 0x4E4F534A);
    return bytes;
}

// Nodes 0..n-1, each the only child of the one before (or each named twice by the one before).
std::string nestedNodes(size_t levels, bool twice = false) {
    std::string nodes;
    for (size_t i = 0; i + 1 < levels; ++i) {
        const std::string next = std::to_string(i + 1);
        nodes += "{\"children\":[" + next + (twice ? "," + next : "") + "]},";
    }
    nodes += "{}";
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[)" + nodes + "]}";
}

// The text has no '=' padding, so every four characters carry three bytes. The table's messages
// say "holds 36", and a change to this string's length must be carried into them.
const std::string TRIANGLE_BASE64 = "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA";  // 36 bytes

// Takes one buffer's JSON object as text. The version is 2.0, where buffers form an array, so
// messages name this one by its index, "buffer 0"; the 1.0 case in the table writes its own JSON
// because its buffers have keys instead.
std::string gltfWithBuffer(const std::string& buffer) {
    return R"({"asset":{"version":"2.0"},"buffers":[)" + buffer + "]}";
}

// The elements text must end in a line end, because end_header follows it directly.
std::string plyHeader(const std::string& format, const std::string& elements) {
    return "ply\nformat " + format + " 1.0\n" + elements + "end_header\n";
}

// In binary form a vertex takes 12 bytes and a triangle 13: one byte for the corner count and
// three four-byte indices. The sound binary file therefore carries 36 + 13 = 49 bytes after its
// header.
const std::string VERTICES_AND_FACES = "element vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                                       "element face 1\nproperty list uchar int vertex_indices\n";

Bytes binaryPlyTriangle() {
    Bytes bytes = bytesOf(plyHeader("binary_little_endian", VERTICES_AND_FACES));
    for (float value : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) {
        // Copies the float as it lies in memory, so the data agrees with the header's
        // binary_little_endian on a little-endian host.
        const auto* raw = reinterpret_cast<const unsigned char*>(&value);
        bytes.insert(bytes.end(), raw, raw + 4);
    }
    // The header types the list's count as uchar and its entries as int, hence one byte here and
    // four for each index.
    bytes.push_back(3);
    for (uint32_t index : {0u, 1u, 2u}) {
        put32(bytes, index);
    }
    return bytes;
}

// One row of the table: a file as the screen receives it and the outcome it must have.
struct ScreenCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters and
    // digits, as GoogleTest requires.
    const char* name;
    std::string fileName;
    Bytes bytes;
    // Compared as a prefix, so a row may give just the start of a message, as
    // GlbBinaryChunkClaimsMore does.
    std::optional<std::string> refusal;  // nothing: the bytes pass
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ScreenCase. With it a failure shows the row's name instead of a dump of its bytes.
void PrintTo(const ScreenCase& screenCase, std::ostream* out) { *out << screenCase.name; }

// Builds the rows on each call. The texts and byte strings that need several steps are made first,
// and rows that need a loop build their bytes in a lambda called on the spot.
std::vector<ScreenCase> screenCases() {
    const std::string asciiTriangle = plyHeader("ascii", VERTICES_AND_FACES) + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n";
    const std::string billion = "element vertex 1000000000\nproperty float x\nproperty float y\nproperty float z\n"
                                "element face 1000000000\nproperty list uchar int vertex_indices\n";
    Bytes binaryBillion = bytesOf(plyHeader("binary_little_endian", billion));
    // Forty bytes hold three vertices of 12 bytes with 4 left over, against the thousand million
    // the header declares.
    binaryBillion.resize(binaryBillion.size() + 40, 0);
    // Vertices of a single byte put the list's count right after the three bytes 0, 1, 2. The
    // vertices are complete, so the refusal has to come from the list.
    Bytes binaryHugeList = bytesOf(plyHeader("binary_little_endian",
                                             "element vertex 3\nproperty uchar x\n"
                                             "element face 1\nproperty list uint int vertex_indices\n"));
    binaryHugeList.insert(binaryHugeList.end(), {0, 1, 2});
    // The count still fits in 32 bits, but its entries of four bytes would need 16000000000 bytes,
    // which does not. No entry follows it.
    put32(binaryHugeList, 4000000000u);

    // Rows for a limit come in pairs where they can: MAX_NESTING levels pass and one more is
    // refused, 10000 open braces pass and 10001 are refused. The OFF rows count lines: "3 2 0"
    // asks for 3 + 2 = 5 lines after the header, and four are there. Some broken files are
    // expected to pass, such as JSON that does not parse or a glTF 2.0 cycle, because the library
    // is left to deal with those.
    return {
        {"GlbSound", "box.glb", glb(R"({"asset":{"version":"2.0"}})"), std::nullopt},
        {"GlbJsonChunkClaims4GB", "box.glb", glbHeaderOnly(0xFFFFFFFFu),
         "the GLB file's JSON chunk declares 4294967295 bytes but the file holds 20"},
        {"GlbBinaryChunkClaimsMore", "box.glb", glb(R"({"asset":{"version":"2.0"}})", Bytes(8, 0), 1u << 30),
         "the GLB file's binary chunk declares 1073741824 bytes"},
        {"GlbBufferClaimsMoreThanTheBinaryChunk", "box.glb",
         glb(R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":4096}]})", Bytes(8, 0)),
         "glTF buffer 0 declares 4096 bytes but its data holds 8"},
        {"GltfDataUriSound", "box.gltf",
         bytesOf(gltfWithBuffer(R"({"byteLength":36,"uri":"data:application/octet-stream;base64,)" +
                                TRIANGLE_BASE64 + "\"}")),
         std::nullopt},
        {"GltfDataUriClaimsMore", "box.gltf",
         bytesOf(gltfWithBuffer(R"({"byteLength":4294967296,"uri":"data:application/octet-stream;base64,)" +
                                TRIANGLE_BASE64 + "\"}")),
         "glTF buffer 0 declares 4294967296 bytes but its data holds 36"},
        {"GltfExternalBufferClaimsMore", "box.gltf", bytesOf(gltfWithBuffer(R"({"byteLength":100,"uri":"box.bin"})")),
         "glTF buffer 0 declares 100 bytes but its data holds 36"},
        {"GltfDataUriClaimsFarMore", "box.gltf",
         bytesOf(gltfWithBuffer(R"({"byteLength":1e300,"uri":"data:application/octet-stream;base64,)" +
                                TRIANGLE_BASE64 + "\"}")),
         "glTF buffer 0 declares 1e+300 bytes but its data holds 36"},
        {"Gltf1BufferObjectClaimsMore", "box.gltf",
         bytesOf(R"({"asset":{"version":"1.0"},"buffers":{"main":{"byteLength":100,"uri":"box.bin"}}})"),
         "glTF buffer main declares 100 bytes but its data holds 36"},
        {"GltfNodesAtTheNestingLimit", "deep.gltf", bytesOf(nestedNodes(ModelScreen::MAX_NESTING)), std::nullopt},
        {"GltfNodesNestedTooDeep", "deep.gltf", bytesOf(nestedNodes(ModelScreen::MAX_NESTING + 1)),
         "the glTF nodes nest deeper than 10000 levels"},
        {"GltfNodesNamedTwiceByEachParent", "copies.gltf", bytesOf(nestedNodes(24, true)),
         "the glTF nodes, copied for every parent that names them, make more than 1048576 nodes"},
        {"Gltf1NodeInsideItself", "cycle.gltf",
         bytesOf(R"({"asset":{"version":"1.0"},"nodes":{"a":{"children":["b"]},"b":{"children":["a"]}}})"),
         "the glTF nodes contain themselves"},
        {"Gltf2NodeInsideItselfIsLeftToTheLibrary", "cycle.gltf",
         bytesOf(R"({"asset":{"version":"2.0"},"nodes":[{"children":[1]},{"children":[0]}]})"), std::nullopt},
        {"GltfJsonNestedTooDeep", "deep.gltf",
         bytesOf(R"({"asset":{"version":"2.0"},"extras":)" + std::string(10001, '[') + std::string(10001, ']') + "}"),
         "the glTF JSON nests deeper than 10000 levels"},
        {"GltfSameKeyTwice", "twice.gltf",
         bytesOf(R"({"asset":{"version":"2.0"},"buffers":[],"buffers":[{"byteLength":99,"uri":"box.bin"}]})"),
         "the glTF JSON names the same key twice in one object"},
        {"GltfNotUtf8", "latin1.gltf", bytesOf("{\"asset\":{\"version\":\"2.0\",\"copyright\":\"\xA9\"}}"),
         "the glTF JSON is not UTF-8 text"},
        {"GltfNotJsonIsLeftToTheLibrary", "broken.gltf", bytesOf("{\"asset\":"), std::nullopt},
        {"PlyAsciiSound", "tri.ply", bytesOf(asciiTriangle), std::nullopt},
        {"PlyBinarySound", "tri.ply", binaryPlyTriangle(), std::nullopt},
        {"PlyAsciiDeclaresABillion", "big.ply", bytesOf(plyHeader("ascii", billion) + "0 0 0\n"),
         "the PLY file ends before the elements its header declares"},
        {"PlyBinaryDeclaresABillion", "big.ply", binaryBillion,
         "the PLY header declares 1000000000 elements of a kind, more than the file's data can hold"},
        {"PlyHeaderWithoutEnd", "open.ply", bytesOf("ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n"),
         "the PLY header does not end (no end_header line)"},
        {"PlyAsciiListLongerThanItsLine", "list.ply",
         bytesOf(plyHeader("ascii", VERTICES_AND_FACES) + "0 0 0\n1 0 0\n0 1 0\n200 0 1 2\n"),
         "a PLY list declares more entries than its line holds"},
        {"PlyBinaryListLongerThanTheFile", "list.ply", binaryHugeList,
         "a PLY list declares more entries than the file's data can hold"},
        {"PlyAfterZeroBytesAndLineEnds", "big.ply",
         [&] {
             // Seven zero bytes and an empty line stand before "ply". The expected message is the
             // one for the same header at the start of a file, so the screen must look past them
             // to find it.
             Bytes bytes(7, 0);
             const Bytes rest = bytesOf("\r\n" + plyHeader("ascii", billion) + "0 0 0\n");
             bytes.insert(bytes.end(), rest.begin(), rest.end());
             return bytes;
         }(),
         "the PLY file ends before the elements its header declares"},
        {"PlyTwoVertexElements", "two.ply",
         bytesOf(plyHeader("ascii", "element vertex 1\nproperty float x\nelement vertex 2\nproperty float x\n") +
                 "0\n0\n0\n"),
         "the PLY header declares more than one vertex or face element"},
        {"PlyFaceTextureCoordinatesWithoutIndices", "uv.ply",
         bytesOf(plyHeader("ascii", "element vertex 3\nproperty float x\nelement face 1\n"
                                    "property list uchar float texcoord\n") +
                 "0\n1\n2\n6 0 0 1 0 0 1\n"),
         "a PLY face has more texture coordinate pairs than vertex indices"},
        {"OffSound", "tri.off", bytesOf("OFF\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"), std::nullopt},
        {"OffDeclaresTwoFacesHoldsOne", "short.off", bytesOf("OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"),
         "the OFF header declares 3 vertices and 2 faces but only 4 lines follow it"},
        {"OffDeclaresABillion", "big.off", bytesOf("OFF\n1000000000 1000000000 0\n0 0 0\n"),
         "the OFF header declares 1000000000 vertices and 1000000000 faces but only 1 lines follow it"},
        {"OffWithoutItsKeywordIsReadByExtension", "bare.off", bytesOf("3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"),
         "the OFF header declares 3 vertices and 2 faces but only 4 lines follow it"},
        {"OffFacesWithoutCornersOutnumberItsFaces", "skips.off",
         bytesOf("OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n0\n3 0 1 2\n10 0 1 2\n0 1\n3 0 1 2\n"),
         "the OFF file's faces without corners outnumber the faces its header declares"},
        {"OffFacesWithoutCornersWithinItsFaces", "skips.off",
         bytesOf("OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n0\n3 0 1 2\n0\n3 0 1 2\n"), std::nullopt},
        {"OffLineLongerThanTheReadersArray", "long.off",
         bytesOf("OFF\n3 1 0\n0 0 0" + std::string(5000, ' ') + "\n1 0 0\n0 1 0\n3 0 1 2\n"),
         "a line of the OFF file is longer than 4095 characters"},
        {"BracesAtTheNestingLimit", "deep.x", bytesOf("xof 0303txt 0032\n" + std::string(10000, '{')), std::nullopt},
        {"BracesNestedTooDeep", "deep.x", bytesOf("xof 0303txt 0032\n" + std::string(10001, '{')),
         "the file nests brackets deeper than 10000 levels"},
        {"XmlElementsNestedTooDeep", "deep.dae", [] {
             // COLLADA and the 10000 unclosed node elements make 10001 levels, one above the
             // limit. The tag inside the comment, the '>' inside the quoted attribute and the
             // self-closing br elements add no level.
             std::string text = "<?xml version=\"1.0\"?><!-- <a> --><COLLADA a=\"x>y\">";
             for (int i = 0; i < 10000; ++i) {
                 text += "<node><br/>";
             }
             return bytesOf(text);
         }(),
         "the file nests XML elements deeper than 10000 levels"},
        {"XmlSiblingsAreNotNesting", "wide.dae", [] {
             // The depth never passes two. There are 20000 rounds, twice the limit, so taking the
             // CDATA text or the self-closing input for an opened element would add one level a
             // round and refuse the file.
             std::string text = "<COLLADA>";
             for (int i = 0; i < 20000; ++i) {
                 text += "<node></node><![CDATA[<x>]]><input/>";
             }
             return bytesOf(text + "</COLLADA>");
         }(),
         std::nullopt},
        {"BinaryBytesAreNotNesting", "box.stl", [] {
             // Almost 30000 open braces, three times the nesting limit, follow a zero byte. The
             // file must pass, since a brace in binary data opens nothing.
             Bytes bytes(30000, '{');
             bytes[0] = 0;
             return bytes;
         }(),
         std::nullopt},
    };
}

class ModelScreenTableTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ModelScreenTableTest, RefusesWithItsLineOrPasses) {
    const ScreenCase& screenCase = GetParam();
    // The screen asks this function for the size of a file that a model names. Here box.bin has 36
    // bytes and any other name is unknown, so the rows need no files on disk.
    const ModelScreen screen{[](const std::string& uri) -> std::optional<uint64_t> {
        return uri == "box.bin" ? std::optional<uint64_t>{36} : std::nullopt;
    }};
    const std::optional<std::string> refusal = screen.refusal(screenCase.fileName, screenCase.bytes);
    if (!screenCase.refusal) {
        // The message after << is evaluated when the check fails, which means a refusal exists, so
        // the empty optional is not dereferenced.
        EXPECT_FALSE(refusal.has_value()) << *refusal;
    } else {
        // ASSERT leaves the test here if nothing was refused; the next line dereferences the
        // result.
        ASSERT_TRUE(refusal.has_value());
        EXPECT_TRUE(refusal->starts_with(*screenCase.refusal)) << *refusal;
    }
}

// The last argument names each test after its row instead of its index, so a row can be run alone
// with a filter and keeps its name when others are inserted.
INSTANTIATE_TEST_SUITE_P(Files, ModelScreenTableTest, ::testing::ValuesIn(screenCases()),
                         [](const auto& param) { return std::string{param.param.name}; });

// The OBJ reader writes a texture name, a bump scale or an anisotropy through the current
// material, which before the first "newmtl" is a null pointer; the other settings it skips. It
// knows a line by its first characters ("Ne..." is a new material, "NE..." is not), after the
// blanks that begin every line but the first.
TEST(ModelScreenTest, RefusesAMaterialLibraryThatSetsATextureBeforeItsFirstMaterial) {
    const std::string refusal = "the material library gives a setting before its first newmtl";
    // Each text reaches a texture or anisotropy line with no newmtl before it. A newmtl that comes
    // later does not help, the harmless Kd is passed over, and the upper-case NEWMTL does not
    // count as a material.
    for (const char* text : {"map_Kd stone.png\nnewmtl stone\n", "  # stone\nbump b.png\n", "refl -type sphere r.png\n",
                             "# x\n\t norm n.png\n", "disp d.png\n", "NEWMTL upper\nmap_Kd a.png\n", "aniso 1\n", "Kd 1 1 1\r\nmap_Ka a.png\r\n"}) {
        SCOPED_TRACE(text);
        // The whole message is compared here, not a prefix as in the table.
        EXPECT_EQ(ModelScreen::materialLibraryRefusal(bytesOf(text)), refusal);
    }
    // These pass for different reasons: a material comes first (even one without a name), the
    // settings are of the skipped kind, or, in the last text, the blanks before the first line
    // keep it from being read as map_Kd.
    for (const char* text : {"# a library\nKd 1 1 1\nd 0.5\nnewmtl stone\nmap_Kd stone.png\nbump b.png\n",
                             "Newmtl mixed\nmap_Kd a.png\n", "newmtl\naniso 1\n", "illum 2\nNs 10\n",
                             "\t map_Kd first-line-blanks-are-not-skipped.png\n"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ModelScreen::materialLibraryRefusal(bytesOf(text)), std::nullopt);
    }
}

TEST(ModelScreenTest, RefusesAFileLargerThanTheLimitWhateverItHolds) {
    // One byte over the limit, and all blanks, so that the size is the one thing to refuse. The
    // test really allocates this much memory.
    const Bytes large(ModelScreen::MAX_FILE_BYTES + 1, ' ');
    EXPECT_EQ(ModelScreen{}.refusal("large.obj", large), "the file is larger than 128 MiB, the most a model file may be");
}

// The public test models of the import library's own suite (Debian's assimp-testmodels), when
// installed: the screens must not refuse one of them, save the one written to exhaust memory.
TEST(ModelScreenTest, PassesEveryPublicTestModel) {
    const std::filesystem::path corpus{"/usr/share/assimp/models"};
    if (!std::filesystem::is_directory(corpus)) {
        GTEST_SKIP() << corpus << " is not installed (package assimp-testmodels)";
    }
    size_t checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
        // The skipped file has a test of its own below, which expects a refusal.
        if (!entry.is_regular_file() || entry.path().filename() == "OutOfMemory.off") {
            continue;
        }
        std::ifstream file{entry.path(), std::ios::binary};
        // The empty braces stand for the end-of-stream iterator, so the whole file is read.
        const Bytes bytes{std::istreambuf_iterator<char>{file}, {}};
        const std::string folder = entry.path().parent_path().string() + "/";
        // Names of companion files are resolved against the folder of the model that mentions
        // them. The error_code form of file_size reports a missing file without throwing, and the
        // screen is then told that the size is unknown.
        const ModelScreen screen{[&](const std::string& uri) -> std::optional<uint64_t> {
            std::error_code error;
            const auto size = std::filesystem::file_size(folder + uri, error);
            return error ? std::nullopt : std::optional<uint64_t>{size};
        }};
        const std::optional<std::string> refusal = screen.refusal(entry.path().string(), bytes);
        EXPECT_FALSE(refusal.has_value()) << entry.path() << ": " << *refusal;
        ++checked;
    }
    // Without this an empty or moved folder would check nothing and still pass.
    EXPECT_GT(checked, 100u);
}

TEST(ModelScreenTest, RefusesTheTestModelWrittenToExhaustMemory) {
    const std::filesystem::path path{"/usr/share/assimp/models/invalid/OutOfMemory.off"};
    if (!std::filesystem::is_regular_file(path)) {
        GTEST_SKIP() << path << " is not installed (package assimp-testmodels)";
    }
    std::ifstream file{path, std::ios::binary};
    const Bytes bytes{std::istreambuf_iterator<char>{file}, {}};
    // A screen without a size function is enough, as an OFF file is judged by its own lines.
    const std::optional<std::string> refusal = ModelScreen{}.refusal(path.string(), bytes);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_TRUE(refusal->starts_with("the OFF header declares 1347917086 vertices")) << *refusal;
}

}  // namespace
}  // namespace glk
