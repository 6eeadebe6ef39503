/*
 * Checks that a particle system's CPU cloud, its reported sizes and its storage buffers all hold
 * what the generator produces for a given seed. Expected clouds come from running
 * generateParticles again with an equally seeded engine, and clouds are compared as raw bytes. A
 * system built without a seed is checked by trying each second in which it could have been
 * constructed.
 */
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "GpuFixture.h"
#include "render/ParticleGenerator.h"
#include "render/ParticleSystem.h"

namespace glk::test {
namespace {

constexpr uint32_t COUNT = 1024;
constexpr uint32_t SEED = 12345;
const glm::vec4 EMITTER{1.3f, -0.2f, -1.8f, 0.0f};

// Gives the raw bytes of the cloud, so that EXPECT_EQ compares whole particles and the result can
// be matched with a buffer read back from the GPU.
std::vector<uint8_t> bytesOf(const std::vector<Particle>& particles) {
    std::vector<uint8_t> bytes(particles.size() * sizeof(Particle));
    std::memcpy(bytes.data(), particles.data(), bytes.size());
    return bytes;
}

using ParticleSystemTest = GpuTest;

TEST_F(ParticleSystemTest, HoldsTheGeneratedCloudByteForByte) {
    ParticleSystem system{device(), COUNT, EMITTER, SEED};

    // The engine must be fresh and the count and origin the same, since any extra draw would shift
    // every later value.
    std::mt19937 rng{SEED};
    const auto expected = generateParticles(rng, COUNT, glm::vec3{EMITTER});

    EXPECT_EQ(system.particleCount(), COUNT);
    // Each particle takes 64 bytes, so 1024 of them need 65536.
    EXPECT_EQ(system.bufferSize(), VkDeviceSize{COUNT} * 64);
    EXPECT_EQ(system.transform().translation, glm::vec3(EMITTER));
    EXPECT_EQ(system.transform().scale, glm::vec3(1.0f));
    EXPECT_EQ(system.transform().rotation, glm::vec3(0.0f));
    ASSERT_EQ(system.particles().size(), COUNT);
    EXPECT_EQ(bytesOf(system.particles()), bytesOf(expected));
}

TEST_F(ParticleSystemTest, StorageSlotsStartAsIdenticalCopiesOfTheInitialCloud) {
    ParticleSystem system{device(), COUNT, EMITTER, SEED};

    const std::vector<GpuBuffer> slots = system.createStorageBuffers(2);

    ASSERT_EQ(slots.size(), 2u);
    const auto initial = bytesOf(system.particles());
    for (size_t slot = 0; slot < 2; ++slot) {
        ASSERT_NE(slots[slot].memory(), VK_NULL_HANDLE) << "slot " << slot;
        VkMemoryRequirements requirements{};
        vkGetBufferMemoryRequirements(device().logicalDevice(), slots[slot].buffer(), &requirements);
        // The driver may round the allocation up, so only a lower bound holds.
        EXPECT_GE(requirements.size, system.bufferSize());
        EXPECT_EQ(readBuffer(device(), slots[slot].buffer(), system.bufferSize()), initial) << "slot " << slot;
    }
    EXPECT_NE(slots[0].buffer(), slots[1].buffer());
}

TEST_F(ParticleSystemTest, UnseededSystemDrawsFromTheCurrentSecond) {
    // The clock is read on both sides of the construction, so the seed lies in [before, after]
    // even if the second changes in between.
    const auto before = static_cast<uint32_t>(std::time(nullptr));
    ParticleSystem system{device(), COUNT, EMITTER};
    const auto after = static_cast<uint32_t>(std::time(nullptr));

    bool matched = false;
    for (uint32_t seed = before; seed <= after && !matched; ++seed) {
        std::mt19937 rng{seed};
        matched = bytesOf(generateParticles(rng, COUNT, glm::vec3{EMITTER})) == bytesOf(system.particles());
    }
    EXPECT_TRUE(matched);
}

}  // namespace
}  // namespace glk::test
