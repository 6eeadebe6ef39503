#pragma once

#include <random>

namespace glk {

// One uniform float in [a, b) from one 32-bit output: the top 24 bits scaled by 2^-24.
// The rule is fixed (unlike std::uniform_real_distribution, whose output is library-specific),
// so the generated kernel, noise and particles are the same with every standard library.
inline float uniformDraw(std::mt19937& rng, float a, float b) {
    const float u = static_cast<float>(rng() >> 8) * 0x1p-24f;
    return u * (b - a) + a;
}

}  // namespace glk
