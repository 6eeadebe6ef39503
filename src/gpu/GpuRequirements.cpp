/*
 * Uses one table of core features both to fill the feature set for the logical device and to check
 * what a GPU lacks, so the two stay in step. Each GPU's list of lacks decides whether it
 * qualifies. When none does, the candidate with the shortest list is chosen and its lacks are
 * joined into one line for the user.
 */
#include "gpu/GpuRequirements.h"

#include <iterator>

namespace glk {

namespace {

// Pairs the name to report with a pointer to member, so that one loop can set the flag and another
// can test it.
struct CoreFeature {
    const char* name;
    VkBool32 VkPhysicalDeviceFeatures::*member;
};

// A row added here is both enabled on the device and demanded of every GPU.
constexpr CoreFeature CORE_FEATURES[] = {
    // The particles are drawn as points wider than one pixel.
    {"largePoints", &VkPhysicalDeviceFeatures::largePoints},
    // The shared sampler filters anisotropically.
    {"samplerAnisotropy", &VkPhysicalDeviceFeatures::samplerAnisotropy},
    // The forward shader indexes the texture array with a per-draw push constant.
    {"shaderSampledImageArrayDynamicIndexing", &VkPhysicalDeviceFeatures::shaderSampledImageArrayDynamicIndexing},
};

// Leaves out the patch number, so 1.2.5 reads "1.2".
std::string versionText(uint32_t version) {
    return std::to_string(VK_API_VERSION_MAJOR(version)) + "." + std::to_string(VK_API_VERSION_MINOR(version));
}

}  // namespace

VkPhysicalDeviceFeatures GpuRequirements::enabledFeatures() {
    VkPhysicalDeviceFeatures features{};
    for (const CoreFeature& feature : CORE_FEATURES) {
        features.*feature.member = VK_TRUE;
    }
    return features;
}

VkPhysicalDeviceDescriptorIndexingFeatures GpuRequirements::enabledIndexingFeatures() {
    VkPhysicalDeviceDescriptorIndexingFeatures indexing{};
    indexing.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES;
    // The texture array is only partly written: a scene has fewer textures than slots.
    indexing.descriptorBindingPartiallyBound = VK_TRUE;
    return indexing;
}

std::vector<std::string> GpuRequirements::lacksOf(const GpuAbilities& abilities) {
    std::vector<std::string> lacks;
    if (!abilities.graphicsAndComputeQueue) {
        lacks.push_back("a queue family for graphics and compute");
    }
    if (!abilities.presentQueue) {
        lacks.push_back("presentation to the window");
    }
    if (!abilities.swapchainExtension) {
        lacks.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    }
    // An empty optional does not equal false, so a question that was never asked adds no lack of
    // its own; the missing extension is already listed above.
    if (abilities.surfaceFormats == false) {
        lacks.push_back("a surface format for the window");
    }
    if (abilities.presentModes == false) {
        lacks.push_back("a present mode for the window");
    }
    // Packed versions compare as plain integers, since the major number sits in higher bits than
    // the minor.
    if (abilities.apiVersion < API_VERSION) {
        lacks.push_back("Vulkan " + versionText(API_VERSION) + " (it has " + versionText(abilities.apiVersion) + ")");
    }
    for (const CoreFeature& feature : CORE_FEATURES) {
        if (!(abilities.features.*feature.member)) {
            lacks.push_back(feature.name);
        }
    }
    // Empty for a device older than 1.2, which the version check above has already reported.
    if (abilities.descriptorBindingPartiallyBound == false) {
        lacks.push_back("descriptorBindingPartiallyBound");
    }
    return lacks;
}

std::optional<size_t> GpuRequirements::nearestRefused(const std::vector<GpuCandidate>& candidates) {
    std::optional<size_t> nearest;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (candidates[i].qualifies()) {
            return std::nullopt;
        }
        if (!nearest) {
            nearest = i;
            continue;
        }
        const size_t lacks = candidates[i].lacks.size();
        const size_t nearestLacks = candidates[*nearest].lacks.size();
        // With 3, 1 and 1 lacks, the second candidate replaces the first, and the third replaces
        // the second only if it is discrete.
        if (lacks < nearestLacks ||
            (lacks == nearestLacks && candidates[i].type == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU)) {
            nearest = i;
        }
    }
    return nearest;
}

std::string GpuRequirements::refusalLine(const std::vector<GpuCandidate>& candidates) {
    const std::optional<size_t> nearest = nearestRefused(candidates);
    if (!nearest) {
        return "";
    }
    // The nearest candidate has at least one lack, because a single qualifying GPU would have left
    // nothing to report.
    const GpuCandidate& candidate = candidates[*nearest];
    std::string line = candidate.name + " lacks ";
    for (auto lack = candidate.lacks.begin(); lack != candidate.lacks.end(); ++lack) {
        line += (lack == candidate.lacks.begin() ? "" : ", ") + *lack;
    }
    return line;
}

}  // namespace glk
