#include <cstring>
#include <string>
#include <vector>

#include "GpuFixture.h"
#include "gpu/GpuRequirements.h"

namespace glk::test {
namespace {

using DeviceSmokeTest = GpuTest;

TEST_F(DeviceSmokeTest, BufferRoundTripThroughDeviceLocalMemory) {
    const uint32_t words[4] = {1, 2, 3, 0xDEADBEEF};
    HostBuffer source{device(), sizeof(words), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, words};
    const GpuBuffer local =
        device().makeBuffer(sizeof(words), VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                            VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    device().copyBufferToBuffer(source.buffer(), local.buffer(), sizeof(words));
    const auto back = readBuffer(device(), local.buffer(), sizeof(words));
    ASSERT_EQ(back.size(), sizeof(words));
    EXPECT_EQ(std::memcmp(back.data(), words, sizeof(words)), 0);
}

// The driver here has one queue family doing graphics, compute and presentation, so the device
// asks for a single queue and hands out the same one for all three purposes.
TEST_F(DeviceSmokeTest, OneFamilyServesGraphicsComputeAndPresentThroughOneQueue) {
    const VkPhysicalDevice gpu = device().physicalDevice();
    uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(gpu, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(gpu, &count, families.data());
    ASSERT_FALSE(families.empty());
    VkBool32 firstPresents = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(gpu, 0, device().surface(), &firstPresents);
    const VkQueueFlags both = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
    if ((families[0].queueFlags & both) != both || firstPresents != VK_TRUE) {
        GTEST_SKIP() << "the first queue family of this driver does not do everything";
    }

    const QueueFamilyChoice choice = device().locateQueueFamilies(gpu);
    ASSERT_TRUE(choice.isComplete());
    EXPECT_EQ(choice.graphicsFamily, 0u);
    EXPECT_EQ(choice.presentFamily, 0u);
    EXPECT_NE(device().graphicsQueue(), VK_NULL_HANDLE);
    EXPECT_EQ(device().presentQueue(), device().graphicsQueue());
    EXPECT_EQ(device().computeQueue(), device().graphicsQueue());
}

// The properties are read once, when the GPU is chosen, and kept for those who need them later:
// the start-up line and the overlay show the name, the texture loader bounds images by the 2D
// limit, the shared sampler takes the anisotropy limit and the pass timer the timestamp period.
// A device that qualifies has a Vulkan 1.2 version, and Vulkan promises every device at least
// 4096 texels in 2D and, with anisotropic filtering (which the program requires), 16 as its limit.
TEST_F(DeviceSmokeTest, ChosenGpuQualifiesAndItsKeptPropertiesHoldWhatItsUsersRead) {
    const VkPhysicalDevice gpu = device().physicalDevice();
    ASSERT_NE(gpu, VK_NULL_HANDLE);
    const SurfaceSupport support = device().querySurfaceSupport(gpu);
    EXPECT_FALSE(support.formats.empty());
    EXPECT_FALSE(support.presentModes.empty());

    const VkPhysicalDeviceProperties& kept = device().gpuProperties();
    EXPECT_GE(kept.apiVersion, GpuRequirements::API_VERSION);
    const std::string name{kept.deviceName, strnlen(kept.deviceName, VK_MAX_PHYSICAL_DEVICE_NAME_SIZE)};
    EXPECT_FALSE(name.empty());
    EXPECT_LT(name.size(), size_t{VK_MAX_PHYSICAL_DEVICE_NAME_SIZE}) << "the name ends within its array";
    EXPECT_GE(kept.limits.maxImageDimension2D, 4096u);
    EXPECT_GE(kept.limits.maxSamplerAnisotropy, 16.0f);
    EXPECT_GT(kept.limits.timestampPeriod, 0.0f);
    EXPECT_NE(device().sharedSampler(), VK_NULL_HANDLE);
    EXPECT_NE(device().commandPool(), VK_NULL_HANDLE);
}

TEST_F(DeviceSmokeTest, InstanceExtensionsAreTheWindowingListPlusDebugUtilsOnlyWithValidation) {
    const std::vector<const char*> names = device().instanceExtensionList();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(device().validationEnabled(), GlkDevice::VALIDATION_ENABLED);
    size_t debugUtils = 0;
    for (const char* name : names) {
        debugUtils += std::string{name} == VK_EXT_DEBUG_UTILS_EXTENSION_NAME ? 1 : 0;
    }
    if (GlkDevice::VALIDATION_ENABLED) {
        EXPECT_EQ(std::string{names.back()}, VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        EXPECT_EQ(debugUtils, 1u);
        EXPECT_NE(device().debugMessenger(), VK_NULL_HANDLE);
    } else {
        EXPECT_EQ(debugUtils, 0u);
        EXPECT_EQ(device().debugMessenger(), VK_NULL_HANDLE);
    }
}

}  // namespace
}  // namespace glk::test
