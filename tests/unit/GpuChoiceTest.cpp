#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "gpu/GlkDevice.h"

namespace glk {
namespace {

constexpr GpuCandidate discrete{true, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU};
constexpr GpuCandidate integrated{true, VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU};
constexpr GpuCandidate virtualGpu{true, VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU};
constexpr GpuCandidate cpu{true, VK_PHYSICAL_DEVICE_TYPE_CPU};
constexpr GpuCandidate unfitDiscrete{false, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU};
constexpr GpuCandidate unfitIntegrated{false, VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU};

struct ChoiceCase {
    const char* name;
    std::vector<GpuCandidate> candidates;
    std::optional<size_t> expected;
};

TEST(GpuChoiceTest, FirstQualifyingGpuUnlessALaterQualifyingOneIsDiscrete) {
    const std::vector<ChoiceCase> cases{
        {"one qualifying CPU device", {cpu}, 0},
        {"integrated, then discrete", {integrated, discrete}, 1},
        {"discrete, then integrated", {discrete, integrated}, 0},
        {"two discrete: the last one", {discrete, discrete}, 1},
        {"three discrete: the last one", {discrete, integrated, discrete, discrete}, 3},
        {"only integrated and virtual", {integrated, virtualGpu}, 0},
        {"virtual, then integrated", {virtualGpu, integrated}, 0},
        {"unfit first, then integrated and CPU", {unfitIntegrated, integrated, cpu}, 1},
        {"unfit discrete never chosen over integrated", {integrated, unfitDiscrete}, 0},
        {"unfit discrete before integrated", {unfitDiscrete, integrated}, 1},
        {"unfit discrete after a fit discrete", {discrete, unfitDiscrete}, 0},
        {"none qualifying", {unfitDiscrete, unfitIntegrated}, std::nullopt},
        {"no devices at all", {}, std::nullopt},
    };
    for (const ChoiceCase& c : cases) {
        EXPECT_EQ(GlkDevice::pickGpu(c.candidates), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace glk
