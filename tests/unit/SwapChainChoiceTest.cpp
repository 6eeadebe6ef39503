#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "present/GlkSwapChain.h"

namespace glk {
namespace {

constexpr uint32_t ANY_EXTENT = 0xFFFFFFFF;

struct FormatCase {
    const char* name;
    std::vector<VkSurfaceFormatKHR> offered;
    VkSurfaceFormatKHR expected;
};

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
        std::ostringstream out;
        EXPECT_EQ(GlkSwapChain::choosePresentMode(c.offered, out), c.expected) << c.name;
        EXPECT_EQ(out.str(), c.line) << c.name;
    }
}

struct ExtentCase {
    const char* name;
    VkExtent2D current;
    VkExtent2D minimum;
    VkExtent2D maximum;
    VkExtent2D window;
    VkExtent2D expected;
};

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

TEST(SwapChainChoiceTest, ImagesAreCopyableOnlyWhereTheSurfaceAllowsIt) {
    const VkImageUsageFlags colour = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    EXPECT_EQ(GlkSwapChain::chooseImageUsage(colour), colour);
    EXPECT_EQ(GlkSwapChain::chooseImageUsage(colour | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                                             VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT),
              colour | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
}

TEST(SwapChainChoiceTest, ComputeRecorderForwardsAllFiveArgumentsInOrder) {
    struct Seen {
        VkCommandBuffer buffer = VK_NULL_HANDLE;
        VkPipelineLayout layout = VK_NULL_HANDLE;
        VkPipeline pipeline = VK_NULL_HANDLE;
        uint64_t count = 0;
        uint64_t slot = 0;
        int calls = 0;
    } seen;
    auto record = [&seen](VkCommandBuffer b, VkPipelineLayout l, VkPipeline p, uint64_t c, uint64_t s) {
        seen = {b, l, p, c, s, seen.calls + 1};
    };
    const ComputeRecorder recorder{record};
    const ComputeRecorder copy = recorder;
    copy(reinterpret_cast<VkCommandBuffer>(0x10), reinterpret_cast<VkPipelineLayout>(0x20),
         reinterpret_cast<VkPipeline>(0x30), 131072, 1);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.buffer, reinterpret_cast<VkCommandBuffer>(0x10));
    EXPECT_EQ(seen.layout, reinterpret_cast<VkPipelineLayout>(0x20));
    EXPECT_EQ(seen.pipeline, reinterpret_cast<VkPipeline>(0x30));
    EXPECT_EQ(seen.count, 131072u);
    EXPECT_EQ(seen.slot, 1u);
}

}  // namespace
}  // namespace glk
