/*
 * Checks that generateParticles produces one exact, seed-determined result, using an independent
 * reference that repeats its random draws one by one. Both sides start from engines with equal
 * seeds, so every draw must happen in the same order and number or all later particles drift
 * apart. Other tests check the range of each field, how the output depends on the seed, and that
 * the caller's engine is left just past the last draw used.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

#include "render/ParticleGenerator.h"

namespace glk {
namespace {

const glm::vec3 EMITTER{1.3f, -0.2f, -1.8f};

// Keeps the top 24 of the 32 random bits, as many as a float holds exactly, and scales them to [0,
// 1) before mapping to [a, b). No rounding can lift the fraction to 1: the largest is (2^24 - 1) /
// 2^24.
float drawFrom(std::mt19937& rng, float a, float b) {
    return std::ldexp(static_cast<float>(rng() >> 8), -24) * (b - a) + a;
}

// The documented draw sequence, written out step by step.
Particle referenceParticle(std::mt19937& rng) {
    const float a = drawFrom(rng, -1.0f, 1.0f) * 0.5f;
    const float b = drawFrom(rng, -1.0f, 1.0f) * 0.5f;
    float x, y, z;
    // Rejection sampling: points of the cube outside the unit ball are thrown away, about half of
    // them. Each try costs three draws, so particles use differing numbers of draws and one wrong
    // draw shifts everything after it.
    do {
        z = drawFrom(rng, -1.0f, 1.0f);
        y = -drawFrom(rng, -1.0f, 1.0f);
        x = drawFrom(rng, -1.0f, 1.0f);
    } while (std::sqrt(x * x + y * y + z * z) > 1.0f);
    Particle p{};
    p.position = {x / 100.0f + EMITTER.x, y / 100.0f + EMITTER.y, z / 100.0f + EMITTER.z, 0.0f};
    p.scalars = {drawFrom(rng, 0.0f, 1.0f) * 0.1f, 0.0f, 0.0f, 0.0f};
    p.direction = {-std::cos(b) * std::sin(a), -std::cos(b) * std::cos(a), std::sin(b), 0.0f};
    // A draw of 0.5 gives 15000, while 0.005 gives 150 and is raised to 300. The largest draw
    // truncates to 29999.
    const int32_t life = std::max(300, static_cast<int32_t>(drawFrom(rng, 0.0f, 1.0f) * 30000.0f));
    p.counters = {life, 0, 0, life};
    return p;
}

// Compares bits, which is stricter than ==: 0.0 and -0.0 count as different.
bool sameBytes(const Particle& a, const Particle& b) {
    return std::memcmp(&a, &b, sizeof(Particle)) == 0;
}

class ParticleGeneratorTest : public ::testing::Test {
protected:
    static constexpr uint32_t COUNT = 4096;
    // Must be declared before particles, whose initializer draws from it. By the time a test body
    // runs, this engine has already advanced past all COUNT particles.
    std::mt19937 rng{20240601u};
    std::vector<Particle> particles = generateParticles(rng, COUNT, EMITTER);
};

TEST_F(ParticleGeneratorTest, FollowsTheDrawOrderExactly) {
    std::mt19937 reference{20240601u};
    for (int i = 0; i < 64; ++i) {
        EXPECT_TRUE(sameBytes(particles[i], referenceParticle(reference))) << "particle " << i;
    }
}

TEST_F(ParticleGeneratorTest, ConsumesTheGeneratorAsTheReferenceDoes) {
    std::mt19937 reference{20240601u};
    for (uint32_t i = 0; i < COUNT; ++i) {
        referenceParticle(reference);
    }
    EXPECT_EQ(rng(), reference());
}

TEST_F(ParticleGeneratorTest, EveryParticleStartsValid) {
    ASSERT_EQ(particles.size(), COUNT);
    // Starts above the largest possible life, 29999, so the first particle always replaces it.
    int32_t shortest = 30000;
    for (uint32_t i = 0; i < COUNT; ++i) {
        SCOPED_TRACE(i);
        const Particle& p = particles[i];
        EXPECT_LE(glm::distance(glm::vec3(p.position), EMITTER), 0.01f + 1e-6f);
        EXPECT_EQ(p.position.w, 0.0f);
        EXPECT_GE(p.scalars.x, 0.0f);
        EXPECT_LT(p.scalars.x, 0.1f);
        EXPECT_EQ(p.scalars.y, 0.0f);
        EXPECT_EQ(p.scalars.z, 0.0f);
        EXPECT_EQ(p.scalars.w, 0.0f);
        EXPECT_EQ(p.counters.x, p.counters.w);
        EXPECT_EQ(p.counters.y, 0);
        EXPECT_EQ(p.counters.z, 0);
        EXPECT_GE(p.counters.x, 300);
        EXPECT_LE(p.counters.x, 29999);
        EXPECT_NEAR(glm::length(glm::vec3(p.direction)), 1.0f, 1e-6f);
        EXPECT_EQ(p.direction.w, 0.0f);
        // Within about 40 degrees of the scene's up (-y): cos a * cos b >= cos(0.5)^2.
        EXPECT_GE(-p.direction.y, std::cos(0.5f) * std::cos(0.5f) - 1e-6f);
        shortest = std::min(shortest, p.counters.x);
    }
    EXPECT_EQ(shortest, 300);  // about 1% of the lives are raised to the minimum
}

TEST_F(ParticleGeneratorTest, SameSeedSameParticlesOtherSeedOthers) {
    std::mt19937 same{20240601u};
    std::mt19937 other{20240602u};
    const std::vector<Particle> again = generateParticles(same, COUNT, EMITTER);
    const std::vector<Particle> different = generateParticles(other, COUNT, EMITTER);
    EXPECT_EQ(std::memcmp(again.data(), particles.data(), COUNT * sizeof(Particle)), 0);
    EXPECT_NE(std::memcmp(different.data(), particles.data(), COUNT * sizeof(Particle)), 0);
}

TEST(ParticleGeneratorEdgeTest, ZeroCountDrawsNothing) {
    std::mt19937 rng{1u};
    std::mt19937 reference{1u};
    EXPECT_TRUE(generateParticles(rng, 0, EMITTER).empty());
    EXPECT_EQ(rng(), reference());
}

}  // namespace
}  // namespace glk
