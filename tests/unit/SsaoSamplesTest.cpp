#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "render/SsaoSamples.h"
#include "render/UniformDraw.h"

namespace glk {
namespace {

// The draw rule written out independently: the top 24 bits of one output, scaled by 2^-24.
float unitFrom(uint32_t output) { return std::ldexp(static_cast<float>(output >> 8), -24); }

// The radius sample i may reach: it grows with the square of its place in the kernel, so
// most samples stay close to the point they test.
float radiusOf(uint32_t i) {
    const float s = float(i) / 64.0f;
    return s * s * 0.9f + 0.1f;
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

TEST_F(SsaoKernelTest, SamplesLieInTheGrowingHemisphere) {
    EXPECT_LE(glm::length(kernel[0]), 0.1f);
    EXPECT_LE(glm::length(kernel[63]), 0.1f + 0.9f * (63.0f / 64.0f) * (63.0f / 64.0f) + 1e-6f);
    ASSERT_EQ(kernel.size(), 64u);
    for (uint32_t i = 0; i < kernel.size(); ++i) {
        EXPECT_LE(glm::length(glm::vec3(kernel[i])), radiusOf(i) + 1e-6f) << "sample " << i;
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

TEST_F(SsaoKernelTest, LengthsSpreadOverEachRadiusAndGatherNearTheCentre) {
    // Each length is a uniform fraction of its radius: fractions cover [0, 1) evenly.
    float fractionSum = 0.0f;
    int lowerHalf = 0;
    for (uint32_t i = 0; i < kernel.size(); ++i) {
        const float fraction = glm::length(glm::vec3(kernel[i])) / radiusOf(i);
        fractionSum += fraction;
        lowerHalf += fraction < 0.5f ? 1 : 0;
    }
    EXPECT_NEAR(fractionSum / 64.0f, 0.5f, 0.12f);
    EXPECT_GT(lowerHalf, 16);
    EXPECT_LT(lowerHalf, 48);
    // The growing radius keeps the first quarter much closer in than the last.
    float firstQuarter = 0.0f;
    float lastQuarter = 0.0f;
    for (uint32_t i = 0; i < 16; ++i) {
        firstQuarter += glm::length(glm::vec3(kernel[i]));
        lastQuarter += glm::length(glm::vec3(kernel[48 + i]));
    }
    EXPECT_LT(firstQuarter, 0.5f * lastQuarter);
}

TEST_F(SsaoKernelTest, DirectionsCoverTheHemisphere) {
    glm::vec3 mean{0.0f};
    int octants[4] = {};
    for (const glm::vec4& sample : kernel) {
        const glm::vec3 direction = glm::normalize(glm::vec3(sample));
        mean += direction / 64.0f;
        ++octants[(direction.x < 0.0f ? 1 : 0) + (direction.y < 0.0f ? 2 : 0)];
    }
    EXPECT_NEAR(mean.x, 0.0f, 0.25f);
    EXPECT_NEAR(mean.y, 0.0f, 0.25f);
    EXPECT_GT(mean.z, 0.25f);
    EXPECT_LT(mean.z, 0.75f);
    for (int quadrant : octants) {
        EXPECT_GE(quadrant, 6) << "a quarter of the hemisphere is nearly empty";
    }
}

TEST_F(SsaoKernelTest, NoiseTurnsAboutTheNormalByVaryingAngles) {
    ASSERT_EQ(noise.size(), 16u);
    float smallestAngle = 10.0f;
    float largestAngle = -10.0f;
    for (const glm::vec4& texel : noise) {
        EXPECT_EQ(texel.z, 0.0f);
        EXPECT_EQ(texel.w, 0.0f);
        for (int c = 0; c < 2; ++c) {
            EXPECT_GE(texel[c], -1.0f);
            EXPECT_LT(texel[c], 1.0f);
        }
        const float angle = std::atan2(texel.y, texel.x);
        smallestAngle = std::min(smallestAngle, angle);
        largestAngle = std::max(largestAngle, angle);
    }
    EXPECT_GT(largestAngle - smallestAngle, 3.0f) << "the rotations should spread around the circle";
}

// Both come from generators with the standard default seed: a changed seed or draw order shows
// here as another picture, so the first, second and last samples and two noise texels are pinned.
TEST_F(SsaoKernelTest, SeededSamplesKeepTheirValues) {
    const struct {
        uint32_t index;
        glm::vec3 value;
    } samples[] = {
        {0, {0.0497708619f, -0.044709187f, 0.0499634184f}},
        {1, {0.0145746274f, 0.016531134f, 0.00223862287f}},
        {63, {-0.442722082f, -0.67928201f, 0.186502546f}},
    };
    for (const auto& sample : samples) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_FLOAT_EQ(kernel[sample.index][c], sample.value[c]) << "sample " << sample.index;
        }
    }
    EXPECT_FLOAT_EQ(noise[0].x, -0.729046106f);
    EXPECT_FLOAT_EQ(noise[0].y, 0.629447341f);
    EXPECT_FLOAT_EQ(noise[15].x, -0.990433097f);
    EXPECT_FLOAT_EQ(noise[15].y, -0.716227412f);
}

}  // namespace
}  // namespace glk
