/*
 * Checks how a GPU is chosen and how a refusal is explained, without needing a real device. The
 * facts about a GPU go into lacksOf, which turns them into a list of missing requirements; a
 * candidate with an empty list qualifies. pickGpu then returns the index of the chosen candidate,
 * and refusalLine words the message when none qualifies. One more test ties the checked
 * requirements to the feature structs used for device creation, so the two cannot drift apart.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "gpu/GlkDevice.h"
#include "gpu/GpuRequirements.h"

namespace glk {
namespace {

// An empty list of lacks is what makes a candidate qualify.
GpuCandidate fit(VkPhysicalDeviceType type) { return {type, "fit", {}}; }
GpuCandidate unfit(VkPhysicalDeviceType type, std::vector<std::string> lacks = {"largePoints"}) {
    return {type, "unfit", std::move(lacks)};
}

const GpuCandidate discrete = fit(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU);
const GpuCandidate integrated = fit(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU);
const GpuCandidate virtualGpu = fit(VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU);
const GpuCandidate cpu = fit(VK_PHYSICAL_DEVICE_TYPE_CPU);
const GpuCandidate unfitDiscrete = unfit(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU);
const GpuCandidate unfitIntegrated = unfit(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU);

// The expected value is an index into candidates, or nullopt when none may be chosen.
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
    // Each later qualifying discrete GPU replaces the earlier choice, so {discrete, integrated,
    // discrete, discrete} gives 3. A qualifying GPU of another type is taken only while nothing
    // has been chosen, so {virtualGpu, integrated} stays at 0.
    for (const ChoiceCase& c : cases) {
        EXPECT_EQ(GlkDevice::pickGpu(c.candidates), c.expected) << c.name;
    }
}

// A GPU that has everything the renderer asks for; each case takes something away.
GpuAbilities everything() {
    // The value-initialised features are replaced by the required set itself, so a feature added
    // to GpuRequirements is present in this baseline without a change here. The version, 1.3.239,
    // lies above the 1.2 minimum.
    GpuAbilities abilities;
    abilities.graphicsAndComputeQueue = true;
    abilities.presentQueue = true;
    abilities.swapchainExtension = true;
    abilities.surfaceFormats = true;
    abilities.presentModes = true;
    abilities.apiVersion = VK_MAKE_API_VERSION(0, 1, 3, 239);
    abilities.features = GpuRequirements::enabledFeatures();
    abilities.descriptorBindingPartiallyBound = true;
    return abilities;
}

// Applies one change to a fresh copy of the full set, so cases cannot affect each other. The
// parameter is a plain function pointer, which accepts only lambdas that capture nothing.
GpuAbilities without(void (*change)(GpuAbilities&)) {
    GpuAbilities abilities = everything();
    change(abilities);
    return abilities;
}

// The lists are compared as vectors, so the wording and the order of the lacks both count. A new
// requirement needs its place in that order reflected in the cases that lack several things.
TEST(GpuChoiceTest, NamesEveryRequirementAGpuLacks) {
    const struct {
        const char* name;
        GpuAbilities abilities;
        std::vector<std::string> lacks;
    } cases[] = {
        {"everything", everything(), {}},
        {"exactly Vulkan 1.2", without([](GpuAbilities& a) { a.apiVersion = VK_API_VERSION_1_2; }), {}},
        // Debian 12's own Mesa: Vulkan 1.3 without the descriptor-indexing features.
        {"the feature older lavapipe lacks", without([](GpuAbilities& a) { a.descriptorBindingPartiallyBound = false; }),
         {"descriptorBindingPartiallyBound"}},
        {"each core feature the device is created with",
         without([](GpuAbilities& a) { a.features = VkPhysicalDeviceFeatures{}; }),
         {"largePoints", "samplerAnisotropy", "shaderSampledImageArrayDynamicIndexing"}},
        {"only large points", without([](GpuAbilities& a) { a.features.largePoints = VK_FALSE; }), {"largePoints"}},
        {"only dynamic indexing",
         without([](GpuAbilities& a) { a.features.shaderSampledImageArrayDynamicIndexing = VK_FALSE; }),
         {"shaderSampledImageArrayDynamicIndexing"}},
        {"features the renderer does not use are not asked for",
         without([](GpuAbilities& a) {
             a.features.geometryShader = VK_FALSE;
             a.features.wideLines = VK_FALSE;
         }),
         {}},
        // Below 1.2 the indexing record is not asked, so only the version is named for it.
        {"a Vulkan 1.1 device", without([](GpuAbilities& a) {
             // An empty optional means the question was not put to the device. It differs from
             // false, which would add descriptorBindingPartiallyBound to the list, as an earlier
             // case shows.
             a.apiVersion = VK_API_VERSION_1_1;
             a.descriptorBindingPartiallyBound.reset();
         }),
         {"Vulkan 1.2 (it has 1.1)"}},
        {"queues", without([](GpuAbilities& a) { a.graphicsAndComputeQueue = a.presentQueue = false; }),
         {"a queue family for graphics and compute", "presentation to the window"}},
        // Without the extension the surface is not asked about, so it is not named.
        {"no swap chain", without([](GpuAbilities& a) {
             // The two surface answers are emptied rather than set to false; false would name the
             // format and the present mode as well, as in the next case.
             a.swapchainExtension = false;
             a.surfaceFormats.reset();
             a.presentModes.reset();
         }),
         {"VK_KHR_swapchain"}},
        {"a surface without formats or present modes",
         without([](GpuAbilities& a) { a.surfaceFormats = a.presentModes = false; }),
         {"a surface format for the window", "a present mode for the window"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GpuRequirements::lacksOf(c.abilities), c.lacks) << c.name;
    }
}

TEST(GpuChoiceTest, TheDeviceIsCreatedWithWhatTheChoiceChecks) {
    const VkPhysicalDeviceFeatures features = GpuRequirements::enabledFeatures();
    EXPECT_TRUE(features.largePoints);
    EXPECT_TRUE(features.samplerAnisotropy);
    EXPECT_TRUE(features.shaderSampledImageArrayDynamicIndexing);
    // Any other feature enabled would be one the choice does not check.
    const auto* words = reinterpret_cast<const VkBool32*>(&features);
    // VkPhysicalDeviceFeatures consists solely of VkBool32 members, so it can be scanned as an
    // array. The three named checks above plus a total of 3 leave no room for a fourth enabled
    // feature. Requiring another one means changing this count too.
    EXPECT_EQ(std::count(words, words + sizeof(features) / sizeof(VkBool32), VK_TRUE), 3);
    const VkPhysicalDeviceDescriptorIndexingFeatures indexing = GpuRequirements::enabledIndexingFeatures();
    EXPECT_EQ(indexing.sType, VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES);
    // A chained struct could switch on further features that the comparison below would not see.
    EXPECT_EQ(indexing.pNext, nullptr);
    VkPhysicalDeviceDescriptorIndexingFeatures onlyPartiallyBound{};
    onlyPartiallyBound.sType = indexing.sType;
    onlyPartiallyBound.descriptorBindingPartiallyBound = VK_TRUE;
    // Comparing against a struct with just this one flag set covers the other indexing flags
    // without listing them.
    EXPECT_EQ(std::memcmp(&indexing, &onlyPartiallyBound, sizeof(indexing)), 0);
}

// The candidate with the fewest lacks is named. On a tie the first one stays, unless a later one
// is discrete: with one lack each, integrated a, discrete b and CPU c give "b lacks y". Being
// discrete does not outweigh having more lacks.
TEST(GpuChoiceTest, WhenNoneQualifiesNamesTheOneThatLacksTheLeast) {
    const auto gpu = [](const char* name, VkPhysicalDeviceType type, std::vector<std::string> lacks) {
        return GpuCandidate{type, name, std::move(lacks)};
    };
    // One lack on a CPU device against two on a discrete GPU: whichever is listed first, the count
    // decides before the type does. The name holds commas and brackets and must appear unchanged
    // in the line.
    const GpuCandidate oldLavapipe =
        gpu("llvmpipe (LLVM 15.0.6, 256 bits)", VK_PHYSICAL_DEVICE_TYPE_CPU, {"descriptorBindingPartiallyBound"});
    const GpuCandidate headless = gpu("headless", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU,
                                      {"presentation to the window", "largePoints"});
    const struct {
        const char* name;
        std::vector<GpuCandidate> candidates;
        std::string line;
    } cases[] = {
        {"the one refused GPU", {oldLavapipe}, "llvmpipe (LLVM 15.0.6, 256 bits) lacks descriptorBindingPartiallyBound"},
        {"fewest lacks, before", {oldLavapipe, headless}, "llvmpipe (LLVM 15.0.6, 256 bits) lacks descriptorBindingPartiallyBound"},
        {"fewest lacks, after", {headless, oldLavapipe}, "llvmpipe (LLVM 15.0.6, 256 bits) lacks descriptorBindingPartiallyBound"},
        {"every lack listed", {headless}, "headless lacks presentation to the window, largePoints"},
        {"equal lacks: the first", {gpu("a", VK_PHYSICAL_DEVICE_TYPE_CPU, {"x"}), gpu("b", VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, {"y"})},
         "a lacks x"},
        {"equal lacks: a later discrete one",
         {gpu("a", VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, {"x"}), gpu("b", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, {"y"}),
          gpu("c", VK_PHYSICAL_DEVICE_TYPE_CPU, {"z"})},
         "b lacks y"},
        {"a discrete one with more lacks does not win",
         {gpu("a", VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU, {"x"}), gpu("b", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, {"y", "z"})},
         "a lacks x"},
        {"one qualifies: nothing to say", {oldLavapipe, cpu}, ""},
        {"no candidates", {}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GpuRequirements::refusalLine(c.candidates), c.line) << c.name;
        // A refusal message must go with a refused choice. The check is skipped for an empty line
        // because that covers two opposite outcomes: a qualifying GPU, where pickGpu returns an
        // index, and no candidates, where it returns nullopt.
        if (!c.line.empty()) {
            EXPECT_EQ(GlkDevice::pickGpu(c.candidates), std::nullopt) << c.name;
        }
    }
}

}  // namespace
}  // namespace glk
