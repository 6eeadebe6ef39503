/*
 * Maps a Vulkan create-info type to the handle it yields and to the calls that make and destroy
 * that handle, and builds owned objects from this map. createOwned deduces the info type from its
 * argument, picks the matching specialisation, runs its create call through the counted creation
 * check and pairs the new handle with its destroy call. The general template is only declared, so
 * an info type without a specialisation does not compile.
 */
#pragma once

#include <vulkan/vulkan.h>

#include "core/VkCheck.h"
#include "gpu/Owned.h"

namespace glk {

// What each create-info makes, and the calls that make and destroy it.
template <typename Info>
struct DeviceObject;

// Fits calls of the common shape: device, info, allocator, handle. Creation passes a null
// allocator, and Vulkan then requires a null allocator at destruction too.
#define GLK_DEVICE_OBJECT(InfoType, HandleType, CreateCall, DestroyCall)                    \
    template <>                                                                             \
    struct DeviceObject<InfoType> {                                                         \
        using Handle = HandleType;                                                          \
        static VkResult create(VkDevice device, const InfoType& info, HandleType* handle) { \
            return CreateCall(device, &info, nullptr, handle);                              \
        }                                                                                   \
        static constexpr auto destroy = DestroyCall;                                        \
    };

// Device memory has the same shape, though its calls are named allocate and free, so it is owned
// like the other objects.
GLK_DEVICE_OBJECT(VkBufferCreateInfo, VkBuffer, vkCreateBuffer, vkDestroyBuffer)
GLK_DEVICE_OBJECT(VkImageCreateInfo, VkImage, vkCreateImage, vkDestroyImage)
GLK_DEVICE_OBJECT(VkMemoryAllocateInfo, VkDeviceMemory, vkAllocateMemory, vkFreeMemory)
GLK_DEVICE_OBJECT(VkImageViewCreateInfo, VkImageView, vkCreateImageView, vkDestroyImageView)
GLK_DEVICE_OBJECT(VkSamplerCreateInfo, VkSampler, vkCreateSampler, vkDestroySampler)
GLK_DEVICE_OBJECT(VkRenderPassCreateInfo, VkRenderPass, vkCreateRenderPass, vkDestroyRenderPass)
GLK_DEVICE_OBJECT(VkFramebufferCreateInfo, VkFramebuffer, vkCreateFramebuffer, vkDestroyFramebuffer)
GLK_DEVICE_OBJECT(VkShaderModuleCreateInfo, VkShaderModule, vkCreateShaderModule, vkDestroyShaderModule)
GLK_DEVICE_OBJECT(VkPipelineLayoutCreateInfo, VkPipelineLayout, vkCreatePipelineLayout, vkDestroyPipelineLayout)
GLK_DEVICE_OBJECT(VkDescriptorSetLayoutCreateInfo, VkDescriptorSetLayout, vkCreateDescriptorSetLayout,
                  vkDestroyDescriptorSetLayout)
GLK_DEVICE_OBJECT(VkDescriptorPoolCreateInfo, VkDescriptorPool, vkCreateDescriptorPool, vkDestroyDescriptorPool)
GLK_DEVICE_OBJECT(VkCommandPoolCreateInfo, VkCommandPool, vkCreateCommandPool, vkDestroyCommandPool)
GLK_DEVICE_OBJECT(VkSemaphoreCreateInfo, VkSemaphore, vkCreateSemaphore, vkDestroySemaphore)
GLK_DEVICE_OBJECT(VkFenceCreateInfo, VkFence, vkCreateFence, vkDestroyFence)
GLK_DEVICE_OBJECT(VkQueryPoolCreateInfo, VkQueryPool, vkCreateQueryPool, vkDestroyQueryPool)
GLK_DEVICE_OBJECT(VkSwapchainCreateInfoKHR, VkSwapchainKHR, vkCreateSwapchainKHR, vkDestroySwapchainKHR)

#undef GLK_DEVICE_OBJECT

template <>
struct DeviceObject<VkGraphicsPipelineCreateInfo> {
    using Handle = VkPipeline;
    // Written out by hand because the call also takes a pipeline cache and an array of infos; here
    // there is no cache and the array has one element.
    static VkResult create(VkDevice device, const VkGraphicsPipelineCreateInfo& info, VkPipeline* handle) {
        return vkCreateGraphicsPipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, handle);
    }
    static constexpr auto destroy = vkDestroyPipeline;
};

// Shares its handle type with the graphics pipeline, which is why the map is keyed by the info and
// not by the handle.
template <>
struct DeviceObject<VkComputePipelineCreateInfo> {
    using Handle = VkPipeline;
    static VkResult create(VkDevice device, const VkComputePipelineCreateInfo& info, VkPipeline* handle) {
        return vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &info, nullptr, handle);
    }
    static constexpr auto destroy = vkDestroyPipeline;
};

// Makes the object `info` describes and hands it over owned; a refusal throws `message`.
template <typename Info>
Owned<typename DeviceObject<Info>::Handle> createOwned(VkDevice device, const Info& info, const char* message) {
    using Object = DeviceObject<Info>;
    typename Object::Handle handle = VK_NULL_HANDLE;
    // Throws before the return below, so an owner is built only around a handle whose creation
    // succeeded. When a test refuses the call, the driver is not reached and the handle stays
    // null.
    vkCheckCreation([&] { return Object::create(device, info, &handle); }, message);
    return {device, handle, Object::destroy};
}

}  // namespace glk
