#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <vulkan/vulkan.h>

#include "gpu/DeviceObjects.h"
#include "gpu/GpuBuffer.h"
#include "gpu/GpuImage.h"
#include "gpu/GpuRequirements.h"
#include "gpu/ObjectNames.h"
#include "gpu/Owned.h"
#include "window/GlkWindow.h"

namespace glk {

struct QueueFamilyChoice {
    uint32_t graphicsFamily = 0;
    uint32_t presentFamily = 0;
    bool graphicsFound = false;
    bool presentFound = false;

    bool isComplete() const { return graphicsFound && presentFound; }
};

struct SurfaceSupport {
    VkSurfaceCapabilitiesKHR capabilities{};
    std::vector<VkSurfaceFormatKHR> formats;
    std::vector<VkPresentModeKHR> presentModes;
};

// Owner of the instance, surface, chosen GPU, logical device, queues, command pool and
// the shared texture sampler; every other GPU object borrows it by reference.
class GlkDevice {
public:
#if GLK_VALIDATION
    static constexpr bool VALIDATION_ENABLED = true;
#else
    static constexpr bool VALIDATION_ENABLED = false;
#endif

    explicit GlkDevice(GlkWindow& window);

    GlkDevice(const GlkDevice&) = delete;
    GlkDevice& operator=(const GlkDevice&) = delete;

    bool validationEnabled() const { return validationEnabled_; }
    const VkPhysicalDeviceProperties& gpuProperties() const { return gpuProperties_; }
    VkInstance instance() const { return instance_.get(); }
    VkDebugUtilsMessengerEXT debugMessenger() const { return debugMessenger_.get(); }
    VkPhysicalDevice physicalDevice() const { return physicalDevice_; }
    GlkWindow& window() const { return window_; }
    VkCommandPool commandPool() const { return commandPool_.get(); }
    VkDevice logicalDevice() const { return logicalDevice_.get(); }
    VkSurfaceKHR surface() const { return surface_.get(); }
    VkQueue graphicsQueue() const { return graphicsQueue_; }
    VkQueue presentQueue() const { return presentQueue_; }
    VkQueue computeQueue() const { return computeQueue_; }
    VkSampler sharedSampler() const { return sharedSampler_.get(); }
    const std::vector<const char*>& requestedLayers() const { return requestedLayers_; }
    const std::vector<const char*>& requiredDeviceExtensions() const { return requiredDeviceExtensions_; }

    QueueFamilyChoice locateQueueFamilies(VkPhysicalDevice gpu) const;
    SurfaceSupport querySurfaceSupport(VkPhysicalDevice gpu) const;
    std::vector<const char*> instanceExtensionList() const;
    std::vector<VkCommandBuffer> allocateComputeCommandBuffers(uint64_t count) const;

    // The GPU rule: the first qualifying device, replaced by any later qualifying discrete one.
    static std::optional<size_t> pickGpu(const std::vector<GpuCandidate>& candidates);

    // Resource helpers: one allocation per buffer or image, bound at offset 0.
    uint32_t selectMemoryType(uint32_t typeFilter, VkMemoryPropertyFlags properties) const;
    // Its rule over a given table: the lowest type the filter allows that has every requested
    // flag. Apart so that it can be tried on tables unlike the one this driver offers.
    static uint32_t pickMemoryType(const VkPhysicalDeviceMemoryProperties& memory, uint32_t typeFilter,
                                   VkMemoryPropertyFlags properties);
    VkFormat selectSupportedFormat(const std::vector<VkFormat>& candidates, VkImageTiling tiling,
                                   VkFormatFeatureFlags features) const;
    GpuBuffer makeBuffer(VkDeviceSize size, VkBufferUsageFlags usage, VkMemoryPropertyFlags properties) const;
    GpuImage makeImage(const VkImageCreateInfo& info, VkMemoryPropertyFlags properties) const;
    // The one upload path: a device-local buffer holding `size` bytes of `data`, copied in
    // through a staging buffer that is gone when the call returns. Transfer-destination use
    // is added to `usage`.
    GpuBuffer uploadBuffer(const void* data, VkDeviceSize size, VkBufferUsageFlags usage) const;
    // The same for a single-level, single-layer colour image of tightly packed texels; it is
    // left in SHADER_READ_ONLY_OPTIMAL, readable from fragment shaders.
    GpuImage uploadImage(const VkImageCreateInfo& info, const void* texels, VkDeviceSize size) const;
    // Makes the object `info` describes on the logical device and hands it over owned.
    template <typename Info>
    auto create(const Info& info, const char* failureMessage) const {
        return createOwned(logicalDevice_.get(), info, failureMessage);
    }
    // Names an object in validation messages and frame captures: its parts, words and numbers,
    // joined by spaces. Objects are named where they are made, never per frame. Without
    // validation the call and its words are compiled out.
    template <typename Handle, typename... Parts>
    requires requires { ObjectTypeOf<Handle>::VALUE; }
    void nameObject(Handle handle, const Parts&... parts) const {
#if GLK_VALIDATION
        setObjectName(ObjectTypeOf<Handle>::VALUE, reinterpret_cast<uint64_t>(handle), objectName(parts...));
#else
        (static_cast<void>(handle), ..., static_cast<void>(parts));
#endif
    }
    template <typename Handle, typename Parent, typename... Parts>
    void nameObject(const Owned<Handle, Parent>& owned, const Parts&... parts) const {
        nameObject(owned.get(), parts...);
    }
    // A buffer or image and, as "<name> memory", its memory.
    template <typename... Parts>
    void nameObject(const GpuBuffer& buffer, const Parts&... parts) const {
        nameObject(buffer.buffer(), parts...);
        nameObject(buffer.memory(), parts..., "memory");
    }
    template <typename... Parts>
    void nameObject(const GpuImage& image, const Parts&... parts) const {
        nameObject(image.image(), parts...);
        nameObject(image.memory(), parts..., "memory");
    }
    // Create-info of a single-level, single-layer 2D image in optimal tiling, undefined at first.
    static VkImageCreateInfo imageInfo2D(VkFormat format, VkExtent2D extent, VkImageUsageFlags usage);
    // A 2D view of mip 0, layer 0 with identity swizzle; throws `failureMessage` when refused.
    Owned<VkImageView> makeImageView(VkImage image, VkFormat format, VkImageAspectFlags aspect,
                                     const char* failureMessage) const;
    VkCommandBuffer beginOneTimeCommands() const;
    void submitOneTimeCommands(VkCommandBuffer commandBuffer) const;
    void copyBufferToBuffer(VkBuffer source, VkBuffer destination, VkDeviceSize size) const;
    void copyBufferIntoImage(VkBuffer buffer, VkImage image, uint32_t width, uint32_t height,
                             uint32_t layerCount) const;
    // Records a copy of tightly packed texels into layer 0 of an image in TRANSFER_DST_OPTIMAL.
    static void recordBufferIntoImage(VkCommandBuffer commandBuffer, VkBuffer buffer, VkImage image, uint32_t width,
                                      uint32_t height, uint32_t layerCount);

    static VKAPI_ATTR VkBool32 VKAPI_CALL
    validationMessageSink(VkDebugUtilsMessageSeverityFlagBitsEXT severity, VkDebugUtilsMessageTypeFlagsEXT types,
                          const VkDebugUtilsMessengerCallbackDataEXT* callbackData, void* userData);

    // How many validation messages this process has received; tests fail on any.
    static uint32_t validationMessageCount() { return validationMessages.load(); }
    // For a test that causes a message on purpose: while a list is given, messages are added
    // to it instead of being counted and printed. Null restores the usual handling.
    static void divertValidationMessages(std::vector<std::string>* list) { divertedMessages.store(list); }

private:
    void buildInstance();
    void reportInstanceExtensions() const;
    void installDebugMessenger();
    void choosePhysicalDevice();
    GpuAbilities abilitiesOf(VkPhysicalDevice gpu) const;
    bool deviceExtensionsPresent(VkPhysicalDevice gpu) const;
    void buildLogicalDevice();
    void buildCommandPool();
    void buildSharedSampler();
#if GLK_VALIDATION
    void loadObjectNaming();
    void setObjectName(VkObjectType type, uint64_t handle, const std::string& name) const;

    PFN_vkSetDebugUtilsObjectNameEXT setObjectName_ = nullptr;
#endif

    static VkDebugUtilsMessengerCreateInfoEXT debugMessengerInfo();
    static inline std::atomic<uint32_t> validationMessages{0};
    static inline std::atomic<std::vector<std::string>*> divertedMessages{nullptr};

    bool validationEnabled_ = VALIDATION_ENABLED;
    VkPhysicalDeviceProperties gpuProperties_{};
    VkPhysicalDevice physicalDevice_ = VK_NULL_HANDLE;
    GlkWindow& window_;
    // Destroyed in reverse: sampler, command pool (with every buffer from it), logical device,
    // debug messenger, surface, instance.
    Owned<VkInstance, VkInstance> instance_;
    Owned<VkSurfaceKHR, VkInstance> surface_;
    Owned<VkDebugUtilsMessengerEXT, VkInstance> debugMessenger_;
    Owned<VkDevice, VkDevice> logicalDevice_;
    Owned<VkCommandPool> commandPool_;
    Owned<VkSampler> sharedSampler_;
    VkQueue graphicsQueue_ = VK_NULL_HANDLE;
    VkQueue presentQueue_ = VK_NULL_HANDLE;
    VkQueue computeQueue_ = VK_NULL_HANDLE;
    std::vector<const char*> requestedLayers_{"VK_LAYER_KHRONOS_validation"};
    std::vector<const char*> requiredDeviceExtensions_{VK_KHR_SWAPCHAIN_EXTENSION_NAME};
};

}  // namespace glk
