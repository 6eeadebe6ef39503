/*
 * Ties each listed Vulkan handle type to its object type value at compile time, and builds
 * readable names out of words and integers. Code that holds only a handle can look its type up
 * through the template. A handle type without an entry finds just a declaration with no value, so
 * a template constrained on that value rejects it.
 */
#pragma once

#include <concepts>
#include <string>
#include <string_view>

#include <vulkan/vulkan.h>

namespace glk {

// The object type Vulkan's debug tools expect beside a handle of each kind the program makes.
template <typename Handle>
struct ObjectTypeOf;

// Each handle type can be listed only once, since a second specialization for the same type would
// not compile.
#define GLK_OBJECT_TYPE(HandleType, TypeValue)                  \
    template <>                                                 \
    struct ObjectTypeOf<HandleType> {                           \
        static constexpr VkObjectType VALUE = TypeValue;        \
    };

GLK_OBJECT_TYPE(VkDevice, VK_OBJECT_TYPE_DEVICE)
GLK_OBJECT_TYPE(VkQueue, VK_OBJECT_TYPE_QUEUE)
GLK_OBJECT_TYPE(VkSurfaceKHR, VK_OBJECT_TYPE_SURFACE_KHR)
GLK_OBJECT_TYPE(VkBuffer, VK_OBJECT_TYPE_BUFFER)
GLK_OBJECT_TYPE(VkImage, VK_OBJECT_TYPE_IMAGE)
GLK_OBJECT_TYPE(VkDeviceMemory, VK_OBJECT_TYPE_DEVICE_MEMORY)
GLK_OBJECT_TYPE(VkImageView, VK_OBJECT_TYPE_IMAGE_VIEW)
GLK_OBJECT_TYPE(VkSampler, VK_OBJECT_TYPE_SAMPLER)
GLK_OBJECT_TYPE(VkRenderPass, VK_OBJECT_TYPE_RENDER_PASS)
GLK_OBJECT_TYPE(VkFramebuffer, VK_OBJECT_TYPE_FRAMEBUFFER)
GLK_OBJECT_TYPE(VkShaderModule, VK_OBJECT_TYPE_SHADER_MODULE)
GLK_OBJECT_TYPE(VkPipelineLayout, VK_OBJECT_TYPE_PIPELINE_LAYOUT)
GLK_OBJECT_TYPE(VkPipeline, VK_OBJECT_TYPE_PIPELINE)
GLK_OBJECT_TYPE(VkDescriptorSetLayout, VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT)
GLK_OBJECT_TYPE(VkDescriptorPool, VK_OBJECT_TYPE_DESCRIPTOR_POOL)
GLK_OBJECT_TYPE(VkDescriptorSet, VK_OBJECT_TYPE_DESCRIPTOR_SET)
GLK_OBJECT_TYPE(VkCommandPool, VK_OBJECT_TYPE_COMMAND_POOL)
GLK_OBJECT_TYPE(VkCommandBuffer, VK_OBJECT_TYPE_COMMAND_BUFFER)
GLK_OBJECT_TYPE(VkSemaphore, VK_OBJECT_TYPE_SEMAPHORE)
GLK_OBJECT_TYPE(VkFence, VK_OBJECT_TYPE_FENCE)
GLK_OBJECT_TYPE(VkQueryPool, VK_OBJECT_TYPE_QUERY_POOL)
GLK_OBJECT_TYPE(VkSwapchainKHR, VK_OBJECT_TYPE_SWAPCHAIN_KHR)

#undef GLK_OBJECT_TYPE

inline void appendNamePart(std::string& name, std::string_view part) { name += part; }

// The constraint keeps text on the overload above. It also admits bool and char, which come out as
// numbers: true gives "1".
template <std::integral Number>
void appendNamePart(std::string& name, Number part) {
    name += std::to_string(part);
}

// An object's name from its parts, words and numbers, joined by spaces: ("frame", 1, "fence")
// gives "frame 1 fence".
template <typename... Parts>
std::string objectName(const Parts&... parts) {
    // The separator depends on the name so far, so an empty first part leaves no leading space.
    // The comma fold appends the parts in argument order.
    std::string name;
    ((name += name.empty() ? "" : " ", appendNamePart(name, parts)), ...);
    return name;
}

}  // namespace glk
