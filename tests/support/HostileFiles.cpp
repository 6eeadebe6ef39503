/*
 * Builds small model files as strings in memory, so that a test can hand an importer an oversized
 * length claim, a deep node chain or an unreferenced light.
 */
#include "HostileFiles.h"

#include <cstdint>

namespace glk::test {

namespace {

const std::string TRIANGLE_BASE64 = "AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA";  // three vertices, 36 bytes

}  // namespace

// The magic and four words, each written low byte first, make 4 + 4 * 4 = 20 bytes, matching the
// stated total of 20, while nothing follows the chunk header that claims 0xFFFFFFFF.
std::string glbClaiming4GB() {
    std::string bytes{"glTF"};
    for (uint32_t word : {2u, 20u, 0xFFFFFFFFu, 0x4E4F534Au}) {
        for (int i = 0; i < 4; ++i) {
            bytes += static_cast<char>((word >> (8 * i)) & 0xFF);
        }
    }
    return bytes;
}

// With levels = 3, nodes 0 and 1 name 1 and 2, and node 2 holds the mesh. Naming each child twice
// doubles the paths per level, so 2^(levels - 1) of them reach the mesh.
std::string gltfChain(size_t levels, bool twice, const std::string& bufferUri) {
    std::string nodes;
    // Written as i + 1 < levels because levels - 1 would wrap for 0, which here gives the mesh
    // node alone.
    for (size_t i = 0; i + 1 < levels; ++i) {
        const std::string next = std::to_string(i + 1);
        nodes += "{\"children\":[" + next + (twice ? "," + next : "") + "]},";
    }
    nodes += "{\"mesh\":0}";
    const std::string uri = bufferUri.empty() ? "data:application/octet-stream;base64," + TRIANGLE_BASE64 : bufferUri;
    return R"({"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[)" + nodes +
           R"(],"meshes":[{"primitives":[{"attributes":{"POSITION":0}}]}],)"
           R"("accessors":[{"bufferView":0,"componentType":5126,"count":3,"type":"VEC3","max":[1,1,0],"min":[0,0,0]}],)"
           R"("bufferViews":[{"buffer":0,"byteLength":36}],"buffers":[{"byteLength":36,"uri":")" +
           uri + "\"}]}";
}

std::string ogexLightWithoutNode() {
    return R"(GeometryNode $node1 {ObjectRef {ref {$geometry1}}}
LightNode $node2 {ObjectRef {ref {$light1}}}
GeometryObject $geometry1
{
	Mesh (primitive = "triangles")
	{
		VertexArray (attrib = "position") {float[3] {{0.0, 0.0, 0.0}, {1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}}}
		IndexArray {unsigned_int32[3] {{0, 1, 2}}}
	}
}
LightObject $light1 (type = "point") {Color (attrib = "light") {float[3] {{1.0, 1.0, 1.0}}}}
)";
}

}  // namespace glk::test
