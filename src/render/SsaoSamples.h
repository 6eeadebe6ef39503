#pragma once

#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace glk {

inline constexpr uint32_t SSAO_KERNEL_SIZE = 64;
inline constexpr uint32_t SSAO_NOISE_SIZE = 4;  // texels per side

// Hemisphere samples (+z), denser near the origin; w = 0. Fixed seed: identical every run.
std::vector<glm::vec4> makeSsaoKernel();

// SSAO_NOISE_SIZE^2 rotation texels (x, y, 0, 0), row-major. Same fixed seed as the kernel.
std::vector<glm::vec4> makeSsaoNoise();

}  // namespace glk
