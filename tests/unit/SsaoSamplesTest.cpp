#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "render/SsaoSamples.h"
#include "render/UniformDraw.h"

namespace glk {
namespace {

// The draw rule written out independently: the top 24 bits of one output, scaled by 2^-24.
float unitFrom(uint32_t output) {
    return std::ldexp(static_cast<float>(output >> 8), -24);
}

bool sameBits(const glm::vec4& a, const glm::vec4& b) {
    return std::memcmp(&a, &b, sizeof(glm::vec4)) == 0;
}

glm::vec4 expectedSample(uint32_t i) {
    std::mt19937 rng(5489u);
    rng.discard(4ull * i);
    const float z = unitFrom(rng());
    const float y = 2.0f * unitFrom(rng()) - 1.0f;
    const float x = 2.0f * unitFrom(rng()) - 1.0f;
    const float length = unitFrom(rng());
    const float inv = 1.0f / std::sqrt((x * x + y * y) + z * z);
    const float s = float(i) / 64.0f;
    const float scale = s * s * 0.9f + 0.1f;
    return {((inv * x) * length) * scale, ((inv * y) * length) * scale, ((inv * z) * length) * scale, 0.0f};
}

TEST(UniformDrawTest, UsesTheTopTwentyFourBitsOfOneOutput) {
    std::mt19937 rng(123u);
    std::mt19937 reference(123u);
    for (int i = 0; i < 1000; ++i) {
        const uint32_t r = reference();
        ASSERT_EQ(uniformDraw(rng, -1.0f, 1.0f), unitFrom(r) * 2.0f - 1.0f) << "draw " << i;
    }
}

TEST(UniformDrawTest, StaysBelowTheUpperBound) {
    // The largest possible output must not round up to b: 24 bits fit a float exactly.
    const float largest = unitFrom(0xFFFFFFFFu);
    EXPECT_LT(largest, 1.0f);
    EXPECT_LT(largest * 2.0f - 1.0f, 1.0f);
    EXPECT_LT(largest * 30000.0f, 30000.0f);
}

class SsaoKernelTest : public ::testing::Test {
protected:
    std::vector<glm::vec4> kernel = makeSsaoKernel();
    std::vector<glm::vec4> noise = makeSsaoNoise();
};

TEST_F(SsaoKernelTest, EverySampleMatchesAnIndependentComputationBitForBit) {
    ASSERT_EQ(kernel.size(), 64u);
    for (uint32_t i = 0; i < 64; ++i) {
        EXPECT_TRUE(sameBits(kernel[i], expectedSample(i))) << "sample " << i;
    }
}

TEST_F(SsaoKernelTest, SamplesLieInTheGrowingHemisphere) {
    EXPECT_LE(glm::length(kernel[0]), 0.1f);
    EXPECT_LE(glm::length(kernel[63]), 0.1f + 0.9f * (63.0f / 64.0f) * (63.0f / 64.0f) + 1e-6f);
    for (uint32_t i = 0; i < kernel.size(); ++i) {
        const float s = float(i) / 64.0f;
        EXPECT_LE(glm::length(glm::vec3(kernel[i])), s * s * 0.9f + 0.1f + 1e-6f) << "sample " << i;
        EXPECT_GE(kernel[i].z, 0.0f) << "sample " << i;
        EXPECT_EQ(kernel[i].w, 0.0f) << "sample " << i;
    }
}

TEST_F(SsaoKernelTest, RepeatsExactlyOnEveryCall) {
    const std::vector<glm::vec4> again = makeSsaoKernel();
    const std::vector<glm::vec4> noiseAgain = makeSsaoNoise();
    ASSERT_EQ(again.size(), kernel.size());
    ASSERT_EQ(noiseAgain.size(), noise.size());
    EXPECT_EQ(std::memcmp(again.data(), kernel.data(), kernel.size() * sizeof(glm::vec4)), 0);
    EXPECT_EQ(std::memcmp(noiseAgain.data(), noise.data(), noise.size() * sizeof(glm::vec4)), 0);
}

TEST_F(SsaoKernelTest, NoiseTexelsMatchAnIndependentComputation) {
    ASSERT_EQ(noise.size(), 16u);
    std::mt19937 rng(5489u);
    for (std::size_t j = 0; j < noise.size(); ++j) {
        const float d1 = unitFrom(rng());
        const float d2 = unitFrom(rng());
        EXPECT_TRUE(sameBits(noise[j], glm::vec4(2.0f * d2 - 1.0f, 2.0f * d1 - 1.0f, 0.0f, 0.0f))) << "texel " << j;
        EXPECT_EQ(noise[j].z, 0.0f);
        EXPECT_EQ(noise[j].w, 0.0f);
        for (int c = 0; c < 2; ++c) {
            EXPECT_GE(noise[j][c], -1.0f);
            EXPECT_LT(noise[j][c], 1.0f);
        }
    }
}

TEST_F(SsaoKernelTest, FirstNoiseTexelReusesTheFirstSamplesZAndYDraws) {
    // Both start from the same seed: noise y comes from the draw that made kernel[0].z and
    // noise x from the one that made kernel[0].y, so their ratio is the sample's y/z ratio.
    const float sampleZ = (noise[0].y + 1.0f) / 2.0f;
    const float sampleY = noise[0].x;
    EXPECT_NEAR(kernel[0].y / kernel[0].z, sampleY / sampleZ, 1e-4f * std::abs(sampleY / sampleZ));
}

}  // namespace
}  // namespace glk
