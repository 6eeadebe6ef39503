/*
 * Checks the choices made when a swap chain is set up, and the light wrapper that compute work is
 * recorded through, with no device or window. Hand-built surface data goes into static functions
 * of GlkSwapChain and the answers are compared with expected values; the table-driven tests print
 * a row's name or limits when it fails. The last test calls a ComputeRecorder with made-up handles
 * and reads back what reached the callable behind it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "present/GlkSwapChain.h"

namespace glk {
namespace {

// Vulkan reports this value in both fields of currentExtent when the surface has no size of its
// own and takes that of the swap chain.
constexpr uint32_t ANY_EXTENT = 0xFFFFFFFF;

// The order of the offered formats matters: without the wanted pair, the first entry is the
// expected answer.
struct FormatCase {
    const char* name;
    std::vector<VkSurfaceFormatKHR> offered;
    VkSurfaceFormatKHR expected;
};

// Format and colour space must match in the same entry: a B8G8R8A8_SRGB entry in the extended
// linear space does not count, so that row falls back to its first entry, the unorm one. The last
// row puts this half match in front of the full one, so a search that compared the format alone
// would stop too early.
TEST(SwapChainChoiceTest, SurfaceFormatPrefersSrgbPairAnywhereElseFirstEntry) {
    const VkSurfaceFormatKHR unormSrgb{VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const VkSurfaceFormatKHR srgbSrgb{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const VkSurfaceFormatKHR srgbExtended{VK_FORMAT_B8G8R8A8_SRGB, VK_COLOR_SPACE_EXTENDED_SRGB_LINEAR_EXT};
    const VkSurfaceFormatKHR rgbaSrgb{VK_FORMAT_R8G8B8A8_SRGB, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    const std::vector<FormatCase> cases{
        {"pair listed after a unorm entry", {unormSrgb, rgbaSrgb, srgbSrgb}, srgbSrgb},
        {"pair listed first", {srgbSrgb, unormSrgb}, srgbSrgb},
        {"right format, wrong colour space", {unormSrgb, srgbExtended}, unormSrgb},
        {"no pair at all", {rgbaSrgb, unormSrgb}, rgbaSrgb},
        {"pair after the same format in another space", {srgbExtended, srgbSrgb}, srgbSrgb},
    };
    for (const FormatCase& c : cases) {
        const VkSurfaceFormatKHR chosen = GlkSwapChain::chooseSurfaceFormat(c.offered);
        // The Vulkan struct has no equality operator of its own, so the two fields are compared
        // one by one.
        EXPECT_EQ(chosen.format, c.expected.format) << c.name;
        EXPECT_EQ(chosen.colorSpace, c.expected.colorSpace) << c.name;
    }
}

struct PresentCase {
    const char* name;
    std::vector<VkPresentModeKHR> offered;
    VkPresentModeKHR expected;
    const char* line;
};

// FIFO is the one mode Vulkan requires of every surface that can present, which is why it can
// serve as the fallback. Mailbox stands last in its row, so it must be found by preference and not
// by position.
TEST(SwapChainChoiceTest, PresentModeIsMailboxOrFifoAndPrintsItsLine) {
    const std::vector<PresentCase> cases{
        {"mailbox among others",
         {VK_PRESENT_MODE_FIFO_KHR, VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_MAILBOX_KHR},
         VK_PRESENT_MODE_MAILBOX_KHR,
         "Present mode: Mailbox\n"},
        {"only fifo", {VK_PRESENT_MODE_FIFO_KHR}, VK_PRESENT_MODE_FIFO_KHR, "Present mode: V-Sync\n"},
        {"immediate and relaxed are never chosen",
         {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR, VK_PRESENT_MODE_FIFO_KHR},
         VK_PRESENT_MODE_FIFO_KHR,
         "Present mode: V-Sync\n"},
    };
    for (const PresentCase& c : cases) {
        // A new stream for each row, so the comparison also proves that exactly one line was
        // printed for that choice.
        std::ostringstream out;
        EXPECT_EQ(GlkSwapChain::choosePresentMode(c.offered, out), c.expected) << c.name;
        EXPECT_EQ(out.str(), c.line) << c.name;
    }
}

// A row's current extent is either ANY_EXTENT on both axes, where the window size counts, or a
// real size that overrides the window.
struct ExtentCase {
    const char* name;
    VkExtent2D current;
    VkExtent2D minimum;
    VkExtent2D maximum;
    VkExtent2D window;
    VkExtent2D expected;
};

// Each axis is clamped by itself: a 5000x100 window under a 4096x4096 limit gives 4096x100,
// leaving the height alone and not keeping the aspect ratio. With a fixed surface size of
// 1920x1080 the same window has no influence.
TEST(SwapChainChoiceTest, ExtentFollowsSurfaceOrClampsWindowSize) {
    const std::vector<ExtentCase> cases{
        {"window wider than the limit", {ANY_EXTENT, ANY_EXTENT}, {1, 1}, {4096, 4096}, {5000, 100}, {4096, 100}},
        {"window below the minimum", {ANY_EXTENT, ANY_EXTENT}, {64, 32}, {4096, 4096}, {10, 20}, {64, 32}},
        {"window inside the limits", {ANY_EXTENT, ANY_EXTENT}, {1, 1}, {4096, 4096}, {800, 600}, {800, 600}},
        {"surface decides, window ignored", {1920, 1080}, {1, 1}, {4096, 4096}, {5000, 100}, {1920, 1080}},
    };
    for (const ExtentCase& c : cases) {
        VkSurfaceCapabilitiesKHR capabilities{};
        capabilities.currentExtent = c.current;
        capabilities.minImageExtent = c.minimum;
        capabilities.maxImageExtent = c.maximum;
        const VkExtent2D chosen = GlkSwapChain::chooseExtent(capabilities, c.window);
        EXPECT_EQ(chosen.width, c.expected.width) << c.name;
        EXPECT_EQ(chosen.height, c.expected.height) << c.name;
    }
}

// A maximum of 0 means no upper limit in Vulkan, so {2, 0} must give 3 and not be clamped to 0.
// {3, 3} stays at 3 because one more would pass the maximum, while {1, 2} may just reach it.
TEST(SwapChainChoiceTest, ImageCountIsOneAboveMinimumWithinMaximum) {
    struct Case {
        uint32_t minimum;
        uint32_t maximum;
        uint32_t expected;
    };
    const Case cases[] = {{2, 0, 3}, {3, 3, 3}, {3, 0, 4}, {2, 8, 3}, {1, 2, 2}};
    for (const Case& c : cases) {
        VkSurfaceCapabilitiesKHR capabilities{};
        capabilities.minImageCount = c.minimum;
        capabilities.maxImageCount = c.maximum;
        EXPECT_EQ(GlkSwapChain::chooseImageCount(capabilities), c.expected)
            << "min " << c.minimum << " max " << c.maximum;
    }
}

// Colour attachment use is expected in both cases. The transfer source bit is added only when
// offered, and storage and sampled use are left out even though the second surface supports them.
TEST(SwapChainChoiceTest, ImagesAreCopyableOnlyWhereTheSurfaceAllowsIt) {
    const VkImageUsageFlags colour = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    EXPECT_EQ(GlkSwapChain::chooseImageUsage(colour), colour);
    EXPECT_EQ(GlkSwapChain::chooseImageUsage(colour | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                                             VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT),
              colour | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
}

// Keeps every call in its own members: calls that reached a copy of it would leave them empty.
struct DispatchLog {
    // The five lists grow together: entry i of each belongs to call i.
    std::vector<VkCommandBuffer> buffers;
    std::vector<VkPipelineLayout> layouts;
    std::vector<VkPipeline> pipelines;
    std::vector<uint64_t> counts;
    std::vector<uint64_t> slots;

    void operator()(VkCommandBuffer buffer, VkPipelineLayout layout, VkPipeline pipeline, uint64_t count,
                    uint64_t slot) {
        buffers.push_back(buffer);
        layouts.push_back(layout);
        pipelines.push_back(pipeline);
        counts.push_back(count);
        slots.push_back(slot);
    }
};

// Turns a number into a distinguishable fake handle, which is only stored and compared here, never
// passed to Vulkan. The cast needs handle types that are pointers, as the non-dispatchable ones
// are on 64-bit platforms.
template <typename Handle>
Handle handle(uintptr_t value) {
    return reinterpret_cast<Handle>(value);
}

// Made and copied on every frame: nothing may be allocated or freed, as a std::function would.
static_assert(std::is_trivially_copyable_v<ComputeRecorder>);

// The original makes the first call and the copy the second, with different values for every
// argument. Both must arrive in the same log in that order, so entry 0 comes from the recorder and
// entry 1 from its copy. The log is declared first and so outlives both.
TEST(ComputeRecorderTest, RecorderAndItsCopiesCallTheOneCallableItRefersTo) {
    DispatchLog log;
    const ComputeRecorder recorder{log};
    const ComputeRecorder copy = recorder;
    recorder(handle<VkCommandBuffer>(0x10), handle<VkPipelineLayout>(0x20), handle<VkPipeline>(0x30), 131072, 1);
    copy(handle<VkCommandBuffer>(0x11), handle<VkPipelineLayout>(0x21), handle<VkPipeline>(0x31), 1000, 0);

    EXPECT_EQ(log.buffers, (std::vector{handle<VkCommandBuffer>(0x10), handle<VkCommandBuffer>(0x11)}));
    EXPECT_EQ(log.layouts, (std::vector{handle<VkPipelineLayout>(0x20), handle<VkPipelineLayout>(0x21)}));
    EXPECT_EQ(log.pipelines, (std::vector{handle<VkPipeline>(0x30), handle<VkPipeline>(0x31)}));
    // Count and slot have the same type, so only their values tell them apart.
    EXPECT_EQ(log.counts, (std::vector<uint64_t>{131072, 1000}));
    EXPECT_EQ(log.slots, (std::vector<uint64_t>{1, 0}));
}

}  // namespace
}  // namespace glk
