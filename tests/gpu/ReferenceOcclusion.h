#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "DeferredFrame.h"

namespace glk::test {

// What the occlusion of a frame is computed from: the read-back G-buffer, the kernel, the 4x4
// noise tile (row-major) and the SSAO push values.
struct OcclusionInputs {
    uint32_t width = 0;
    uint32_t height = 0;
    const std::vector<GTexel>* gbuffer = nullptr;
    const std::vector<glm::vec4>* kernel = nullptr;
    const std::vector<glm::vec4>* noise = nullptr;
    glm::mat4 projection{1.0f};
    float radius = 0.0f;
    float bias = 0.0f;
};

// Every kernel sample at every pixel, as an 8-bit target stores it (1 = open), computed the
// straightforward way on the CPU.
std::vector<float> fullKernelOcclusion(const OcclusionInputs& inputs);

// The plain 4x4 box (offsets -2..1, edge texels repeated) that the full kernel was blurred with,
// rounded to 8 bits.
std::vector<float> boxBlur4x4(const std::vector<float>& image, uint32_t width, uint32_t height);

}  // namespace glk::test
