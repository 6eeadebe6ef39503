#pragma once

#include <cstddef>
#include <string>

namespace glk::test {

// Model files that once made the import library abort, crash or exhaust memory, as small as
// they can be; shared by the import's tests and the whole-program test.

// A GLB header whose JSON chunk claims 4 GB, in 20 bytes.
std::string glbClaiming4GB();

// A glTF with one triangle at the end of a chain of `levels` nodes, each the only child of the
// one before (or named twice by it); its buffer is `bufferUri`.
std::string gltfChain(size_t levels, bool twice = false, const std::string& bufferUri = "");

// An OpenGEX scene with a light that no node refers to: the library's pre-transform step
// asserts that every light has a node.
std::string ogexLightWithoutNode();

}  // namespace glk::test
