#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>

namespace glk {

// What one enumerated GPU offers of what the renderer needs, as far as it was asked.
struct GpuAbilities {
    bool graphicsAndComputeQueue = false;
    bool presentQueue = false;
    bool swapchainExtension = false;
    // Asked only when the swap-chain extension is there; empty: not asked.
    std::optional<bool> surfaceFormats;
    std::optional<bool> presentModes;
    uint32_t apiVersion = 0;
    VkPhysicalDeviceFeatures features{};
    // Asked only of a Vulkan 1.2 device; empty: not asked.
    std::optional<bool> descriptorBindingPartiallyBound;
};

// What the GPU choice needs to know about one enumerated device.
struct GpuCandidate {
    VkPhysicalDeviceType type = VK_PHYSICAL_DEVICE_TYPE_OTHER;
    std::string name;
    // What it lacks of what the renderer needs; empty: it can run the renderer.
    std::vector<std::string> lacks;

    bool qualifies() const { return lacks.empty(); }
};

// The one list of what the logical device is created with, so that a GPU is chosen only when it
// can give all of it: a driver that passes the choice and then refuses the device leaves the user
// with "failed to create logical device!" and no idea why.
class GpuRequirements {
public:
    // The device-level API the renderer is written against: the descriptor-indexing feature
    // record and the binding flags of the descriptor layouts are core from 1.2 on, and no
    // extension stands in for them.
    static constexpr uint32_t API_VERSION = VK_API_VERSION_1_2;

    // The core features enabled on the logical device, all of them required.
    static VkPhysicalDeviceFeatures enabledFeatures();
    // The descriptor-indexing features enabled on it (descriptorBindingPartiallyBound), unchained.
    static VkPhysicalDeviceDescriptorIndexingFeatures enabledIndexingFeatures();

    // Everything `abilities` falls short of, in a fixed order; empty when the GPU qualifies.
    static std::vector<std::string> lacksOf(const GpuAbilities& abilities);

    // The refused candidate to tell the user about: the one that lacks the fewest things, since
    // it is the nearest to running (often a driver too old for one feature); among equals, the
    // one the choice itself would take, the first unless a later one is discrete. Empty when
    // there are no candidates or one qualifies.
    static std::optional<size_t> nearestRefused(const std::vector<GpuCandidate>& candidates);
    // "NAME lacks A, B" for that candidate; empty when there is none.
    static std::string refusalLine(const std::vector<GpuCandidate>& candidates);
};

}  // namespace glk
