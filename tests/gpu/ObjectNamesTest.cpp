#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "ExpectedValidationMessages.h"
#include "GpuFixture.h"
#include "render/GBuffer.h"
#include "render/ParticleSystem.h"

namespace glk::test {
namespace {

using ObjectNamesTest = GpuTest;

// The validation messages raised while `record` records into a command buffer that is never
// submitted: only the recording is checked, and the driver runs none of it.
std::vector<std::string> messagesWhileRecording(const GlkDevice& device,
                                                const std::function<void(VkCommandBuffer)>& record) {
    VkCommandBufferAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    info.commandPool = device.commandPool();
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = 1;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    EXPECT_EQ(vkAllocateCommandBuffers(device.logicalDevice(), &info, &commandBuffer), VK_SUCCESS);
    // Named too: the layer keeps a name with a handle after it is freed, and the driver may
    // hand the same handle out again.
    device.nameObject(commandBuffer, "object-name test command buffer");
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    EXPECT_EQ(vkBeginCommandBuffer(commandBuffer, &begin), VK_SUCCESS);
    std::vector<std::string> messages;
    {
        const ExpectedValidationMessages expected;
        record(commandBuffer);
        messages = expected.messages();
    }
    EXPECT_EQ(vkEndCommandBuffer(commandBuffer), VK_SUCCESS);
    vkFreeCommandBuffers(device.logicalDevice(), device.commandPool(), 1, &commandBuffer);
    return messages;
}

const std::string* firstMentioning(const std::vector<std::string>& messages, const std::string& words) {
    for (const std::string& message : messages) {
        if (message.find(words) != std::string::npos) {
            return &message;
        }
    }
    return nullptr;
}

// Each misuse is one the layer reports while recording, on an object named where the program
// makes it; the message must say which object it means by that name.
TEST_F(ObjectNamesTest, AValidationMessageNamesTheObjectItIsAbout) {
    if (!GlkDevice::VALIDATION_ENABLED) {
        GTEST_SKIP() << "objects are named only in builds with validation";
    }
    ParticleSystem particles{device(), 64, glm::vec4{0.0f}, 7};
    const std::vector<GpuBuffer> particleBuffers = particles.createStorageBuffers(2);
    const GBuffer gbuffer{device(), {32, 32}};

    struct Case {
        const char* name;
        std::function<void(VkCommandBuffer)> misuse;
    };
    const Case cases[] = {
        // Particle buffers hold vertices and storage, never indices.
        {"particle buffer 1",
         [&](VkCommandBuffer commandBuffer) {
             vkCmdBindIndexBuffer(commandBuffer, particleBuffers[1].buffer(), 0, VK_INDEX_TYPE_UINT32);
         }},
        // G-buffer targets are rendered into and sampled, never cleared by a transfer.
        {"G-buffer normal",
         [&](VkCommandBuffer commandBuffer) {
             const VkClearColorValue black{};
             const VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
             vkCmdClearColorImage(commandBuffer, gbuffer.normalImage(), VK_IMAGE_LAYOUT_GENERAL, &black, 1, &range);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> messages = messagesWhileRecording(device(), c.misuse);
        ASSERT_FALSE(messages.empty()) << "the misuse went unreported";
        const std::string* naming = firstMentioning(messages, c.name);
        ASSERT_NE(naming, nullptr) << messages.front();
        // Kept in the log: what a reader of a real message would see.
        std::cout << "validation message: " << *naming << std::endl;
    }
}

}  // namespace
}  // namespace glk::test
