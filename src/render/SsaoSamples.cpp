/*
 * Generates the SSAO kernel and noise on the CPU from uniformDraw. Each function starts its own
 * default-seeded generator, so neither depends on whether or when the other ran. The order of the
 * draws decides the values, so reordering them changes the result.
 */
#include "render/SsaoSamples.h"

#include <cmath>
#include <random>

#include "render/UniformDraw.h"

namespace glk {

std::vector<glm::vec4> makeSsaoKernel() {
    std::mt19937 rng;  // default seed: the kernel is the same on every run
    std::vector<glm::vec4> kernel;
    kernel.reserve(SSAO_KERNEL_SIZE);
    for (uint32_t i = 0; i < SSAO_KERNEL_SIZE; ++i) {
        const float z = uniformDraw(rng, 0.0f, 1.0f);
        const float y = 2.0f * uniformDraw(rng, 0.0f, 1.0f) - 1.0f;
        const float x = 2.0f * uniformDraw(rng, 0.0f, 1.0f) - 1.0f;
        const float inv = 1.0f / std::sqrt((x * x + y * y) + z * z);
        const float length = uniformDraw(rng, 0.0f, 1.0f);
        // Quadratic falloff: most samples stay close to the shaded point.
        const float s = static_cast<float>(i) * 0.015625f;
        // Grows from 0.1 at i = 0 through 0.325 at i = 32 to about 0.972 at i = 63; the 0.015625
        // above is 1/64, tied to SSAO_KERNEL_SIZE.
        const float scale = s * s * 0.9f + 0.1f;
        kernel.emplace_back(((inv * x) * length) * scale, ((inv * y) * length) * scale,
                            ((inv * z) * length) * scale, 0.0f);
    }
    return kernel;
}

std::vector<glm::vec4> makeSsaoNoise() {
    std::mt19937 rng;
    std::vector<glm::vec4> noise;
    noise.reserve(SSAO_NOISE_SIZE * SSAO_NOISE_SIZE);
    for (uint32_t j = 0; j < SSAO_NOISE_SIZE * SSAO_NOISE_SIZE; ++j) {
        const float d1 = uniformDraw(rng, 0.0f, 1.0f);
        const float d2 = uniformDraw(rng, 0.0f, 1.0f);
        noise.emplace_back(2.0f * d2 - 1.0f, 2.0f * d1 - 1.0f, 0.0f, 0.0f);
    }
    return noise;
}

}  // namespace glk
