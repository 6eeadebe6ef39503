#include <cstring>

#include "GpuFixture.h"

namespace glk::test {
namespace {

using DeviceSmokeTest = GpuTest;

TEST_F(DeviceSmokeTest, BufferRoundTripThroughDeviceLocalMemory) {
    const uint32_t words[4] = {1, 2, 3, 0xDEADBEEF};
    HostBuffer source{device(), sizeof(words), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, words};
    VkBuffer local = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    device().makeBuffer(sizeof(words), VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                        VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, local, memory);
    device().copyBufferToBuffer(source.buffer(), local, sizeof(words));
    const auto back = readBuffer(device(), local, sizeof(words));
    vkDestroyBuffer(device().logicalDevice(), local, nullptr);
    vkFreeMemory(device().logicalDevice(), memory, nullptr);
    ASSERT_EQ(back.size(), sizeof(words));
    EXPECT_EQ(std::memcmp(back.data(), words, sizeof(words)), 0);
}

}  // namespace
}  // namespace glk::test
