#include "gpu/GlkDevice.h"

#include <GLFW/glfw3.h>

#include <cstring>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "gpu/VkCheck.h"

namespace glk {

GlkDevice::GlkDevice(GlkWindow& window) : window_{window} {
    buildInstance();
    if (validationEnabled_) {
        installDebugMessenger();
    }
    window_.createSurface(instance_, &surface_);
    choosePhysicalDevice();
    buildLogicalDevice();
    buildCommandPool();
    buildSharedSampler();
}

GlkDevice::~GlkDevice() {
    vkDestroySampler(logicalDevice_, sharedSampler_, nullptr);
    vkDestroyCommandPool(logicalDevice_, commandPool_, nullptr);
    vkDestroyDevice(logicalDevice_, nullptr);
    if (validationEnabled_) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy != nullptr) {
            destroy(instance_, debugMessenger_, nullptr);
        }
    }
    vkDestroySurfaceKHR(instance_, surface_, nullptr);
    vkDestroyInstance(instance_, nullptr);
}

// ---------------------------------------------------------------- instance

VkDebugUtilsMessengerCreateInfoEXT GlkDevice::debugMessengerInfo() {
    VkDebugUtilsMessengerCreateInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    info.flags = 0;
    info.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                       VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    info.pfnUserCallback = validationMessageSink;
    info.pUserData = nullptr;
    return info;
}

void GlkDevice::buildInstance() {
    if (validationEnabled_) {
        uint32_t layerCount = 0;
        vkEnumerateInstanceLayerProperties(&layerCount, nullptr);
        std::vector<VkLayerProperties> available(layerCount);
        vkEnumerateInstanceLayerProperties(&layerCount, available.data());
        for (const char* wanted : requestedLayers_) {
            bool found = false;
            for (const auto& layer : available) {
                found = found || std::strcmp(wanted, layer.layerName) == 0;
            }
            if (!found) {
                throw std::runtime_error("validation layers requested, but not available!");
            }
        }
    }

    VkApplicationInfo appInfo{};
    appInfo.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    appInfo.pApplicationName = "Pebblecraft App";
    appInfo.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
    appInfo.pEngineName = "No Engine";
    appInfo.engineVersion = VK_MAKE_VERSION(1, 0, 0);
    // 1.2 makes the descriptor-indexing feature and binding-flag records core, so they may be
    // chained without enabling VK_EXT_descriptor_indexing.
    appInfo.apiVersion = VK_API_VERSION_1_2;

    const std::vector<const char*> extensions = instanceExtensionList();
    const VkDebugUtilsMessengerCreateInfoEXT messengerInfo = debugMessengerInfo();

    VkInstanceCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    createInfo.flags = 0;
    createInfo.pApplicationInfo = &appInfo;
    createInfo.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    createInfo.ppEnabledExtensionNames = extensions.data();
    if (validationEnabled_) {
        createInfo.enabledLayerCount = static_cast<uint32_t>(requestedLayers_.size());
        createInfo.ppEnabledLayerNames = requestedLayers_.data();
        createInfo.pNext = &messengerInfo;
    }
    vkCheck(vkCreateInstance(&createInfo, nullptr, &instance_), "failed to create instance!");
    reportInstanceExtensions();
}

std::vector<const char*> GlkDevice::instanceExtensionList() const {
    uint32_t count = 0;
    const char** glfwExtensions = glfwGetRequiredInstanceExtensions(&count);
    std::vector<const char*> extensions;
    if (glfwExtensions != nullptr) {
        extensions.assign(glfwExtensions, glfwExtensions + count);
    }
    if (validationEnabled_) {
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    }
    return extensions;
}

void GlkDevice::reportInstanceExtensions() const {
    uint32_t count = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> available(count);
    vkEnumerateInstanceExtensionProperties(nullptr, &count, available.data());

    std::cout << "available extensions:" << std::endl;
    std::unordered_set<std::string> names;
    for (const auto& extension : available) {
        std::cout << '\t' << extension.extensionName << std::endl;
        names.insert(extension.extensionName);
    }
    std::cout << "required extensions:" << std::endl;
    for (const char* required : instanceExtensionList()) {
        std::cout << '\t' << required << std::endl;
        if (names.count(required) == 0) {
            throw std::runtime_error("Missing required glfw extension");
        }
    }
}

void GlkDevice::installDebugMessenger() {
    const VkDebugUtilsMessengerCreateInfoEXT info = debugMessengerInfo();
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance_, "vkCreateDebugUtilsMessengerEXT"));
    if (create == nullptr || create(instance_, &info, nullptr, &debugMessenger_) != VK_SUCCESS) {
        throw std::runtime_error("failed to set up debug messenger!");
    }
}

VKAPI_ATTR VkBool32 VKAPI_CALL
GlkDevice::validationMessageSink(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                                 const VkDebugUtilsMessengerCallbackDataEXT* callbackData, void*) {
    ++validationMessages;
    std::cerr << "validation layer: " << callbackData->pMessage << std::endl;
    return VK_FALSE;
}

// ---------------------------------------------------------------- GPU choice

std::optional<size_t> GlkDevice::pickGpu(const std::vector<GpuCandidate>& candidates) {
    std::optional<size_t> choice;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (!candidates[i].qualifies) {
            continue;
        }
        if (!choice || candidates[i].type == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU) {
            choice = i;
        }
    }
    return choice;
}

void GlkDevice::choosePhysicalDevice() {
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance_, &count, nullptr);
    if (count == 0) {
        throw std::runtime_error("failed to find GPUs with Vulkan support!");
    }
    std::cout << "Device count: " << count << std::endl;
    std::vector<VkPhysicalDevice> gpus(count);
    vkEnumeratePhysicalDevices(instance_, &count, gpus.data());

    std::vector<GpuCandidate> candidates;
    for (VkPhysicalDevice gpu : gpus) {
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(gpu, &properties);
        candidates.push_back({deviceQualifies(gpu), properties.deviceType});
    }
    const std::optional<size_t> choice = pickGpu(candidates);
    if (!choice) {
        throw std::runtime_error("failed to find a suitable GPU!");
    }
    physicalDevice_ = gpus[*choice];
    vkGetPhysicalDeviceProperties(physicalDevice_, &gpuProperties_);
    std::cout << "physical device: " << gpuProperties_.deviceName << std::endl;
}

bool GlkDevice::deviceQualifies(VkPhysicalDevice gpu) const {
    const bool familiesComplete = locateQueueFamilies(gpu).isComplete();
    const bool extensionsPresent = deviceExtensionsPresent(gpu);
    bool surfaceAdequate = false;
    if (extensionsPresent) {
        const SurfaceSupport support = querySurfaceSupport(gpu);
        surfaceAdequate = !support.formats.empty() && !support.presentModes.empty();
    }
    VkPhysicalDeviceFeatures features{};
    vkGetPhysicalDeviceFeatures(gpu, &features);
    return familiesComplete && extensionsPresent && surfaceAdequate && features.samplerAnisotropy;
}

bool GlkDevice::deviceExtensionsPresent(VkPhysicalDevice gpu) const {
    uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(gpu, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> available(count);
    vkEnumerateDeviceExtensionProperties(gpu, nullptr, &count, available.data());
    std::set<std::string> missing(requiredDeviceExtensions_.begin(), requiredDeviceExtensions_.end());
    for (const auto& extension : available) {
        missing.erase(extension.extensionName);
    }
    return missing.empty();
}

QueueFamilyChoice GlkDevice::locateQueueFamilies(VkPhysicalDevice gpu) const {
    QueueFamilyChoice choice;
    uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(gpu, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(gpu, &count, families.data());
    constexpr VkQueueFlags graphicsAndCompute = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
    for (uint32_t i = 0; i < count; ++i) {
        if (families[i].queueCount > 0 && (families[i].queueFlags & graphicsAndCompute) == graphicsAndCompute) {
            choice.graphicsFamily = i;
            choice.graphicsFound = true;
        }
        VkBool32 presentSupport = VK_FALSE;
        vkGetPhysicalDeviceSurfaceSupportKHR(gpu, i, surface_, &presentSupport);
        if (families[i].queueCount > 0 && presentSupport) {
            choice.presentFamily = i;
            choice.presentFound = true;
        }
        if (choice.isComplete()) {
            break;
        }
    }
    return choice;
}

SurfaceSupport GlkDevice::querySurfaceSupport(VkPhysicalDevice gpu) const {
    SurfaceSupport support;
    vkGetPhysicalDeviceSurfaceCapabilitiesKHR(gpu, surface_, &support.capabilities);
    uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(gpu, surface_, &count, nullptr);
    if (count != 0) {
        support.formats.resize(count);
        vkGetPhysicalDeviceSurfaceFormatsKHR(gpu, surface_, &count, support.formats.data());
    }
    count = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(gpu, surface_, &count, nullptr);
    if (count != 0) {
        support.presentModes.resize(count);
        vkGetPhysicalDeviceSurfacePresentModesKHR(gpu, surface_, &count, support.presentModes.data());
    }
    return support;
}

// ---------------------------------------------------------------- logical device

void GlkDevice::buildLogicalDevice() {
    const QueueFamilyChoice families = locateQueueFamilies(physicalDevice_);
    const std::set<uint32_t> uniqueFamilies{families.graphicsFamily, families.presentFamily};
    const float priority = 1.0f;
    std::vector<VkDeviceQueueCreateInfo> queueInfos;
    for (uint32_t family : uniqueFamilies) {
        VkDeviceQueueCreateInfo queueInfo{};
        queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        queueInfo.queueFamilyIndex = family;
        queueInfo.queueCount = 1;
        queueInfo.pQueuePriorities = &priority;
        queueInfos.push_back(queueInfo);
    }

    VkPhysicalDeviceFeatures features{};
    features.largePoints = VK_TRUE;
    features.samplerAnisotropy = VK_TRUE;
    // The forward shader indexes the texture array with a per-draw push constant.
    features.shaderSampledImageArrayDynamicIndexing = VK_TRUE;

    VkPhysicalDeviceDescriptorIndexingFeatures indexing{};
    indexing.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES;
    indexing.descriptorBindingPartiallyBound = VK_TRUE;

    VkDeviceCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    createInfo.pNext = &indexing;
    createInfo.queueCreateInfoCount = static_cast<uint32_t>(queueInfos.size());
    createInfo.pQueueCreateInfos = queueInfos.data();
    createInfo.pEnabledFeatures = &features;
    createInfo.enabledExtensionCount = static_cast<uint32_t>(requiredDeviceExtensions_.size());
    createInfo.ppEnabledExtensionNames = requiredDeviceExtensions_.data();
    if (validationEnabled_) {
        createInfo.enabledLayerCount = static_cast<uint32_t>(requestedLayers_.size());
        createInfo.ppEnabledLayerNames = requestedLayers_.data();
    }
    vkCheck(vkCreateDevice(physicalDevice_, &createInfo, nullptr, &logicalDevice_), "failed to create logical device!");
    vkGetDeviceQueue(logicalDevice_, families.graphicsFamily, 0, &graphicsQueue_);
    vkGetDeviceQueue(logicalDevice_, families.presentFamily, 0, &presentQueue_);
    vkGetDeviceQueue(logicalDevice_, families.graphicsFamily, 0, &computeQueue_);
}

void GlkDevice::buildCommandPool() {
    const QueueFamilyChoice families = locateQueueFamilies(physicalDevice_);
    VkCommandPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT | VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    info.queueFamilyIndex = families.graphicsFamily;
    vkCheck(vkCreateCommandPool(logicalDevice_, &info, nullptr, &commandPool_), "failed to create command pool!");
}

void GlkDevice::buildSharedSampler() {
    VkSamplerCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    info.magFilter = VK_FILTER_LINEAR;
    info.minFilter = VK_FILTER_LINEAR;
    info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    info.addressModeU = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    info.addressModeV = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    info.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    info.mipLodBias = 0.0f;
    info.anisotropyEnable = VK_TRUE;
    info.maxAnisotropy = gpuProperties_.limits.maxSamplerAnisotropy;
    info.compareEnable = VK_FALSE;
    info.compareOp = VK_COMPARE_OP_ALWAYS;
    info.minLod = 0.0f;
    info.maxLod = 0.0f;
    info.borderColor = VK_BORDER_COLOR_INT_OPAQUE_BLACK;
    info.unnormalizedCoordinates = VK_FALSE;
    vkCheck(vkCreateSampler(logicalDevice_, &info, nullptr, &sharedSampler_), "failed to create texture sampler!");
}

std::vector<VkCommandBuffer> GlkDevice::allocateComputeCommandBuffers(uint64_t count) const {
    std::vector<VkCommandBuffer> buffers(count, VK_NULL_HANDLE);
    VkCommandBufferAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    info.commandPool = commandPool_;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = static_cast<uint32_t>(count);
    vkCheck(vkAllocateCommandBuffers(logicalDevice_, &info, buffers.data()),
            "failed to allocate compute command buffers!");
    return buffers;
}

// ---------------------------------------------------------------- resource helpers

uint32_t GlkDevice::selectMemoryType(uint32_t typeFilter, VkMemoryPropertyFlags properties) const {
    VkPhysicalDeviceMemoryProperties memory{};
    vkGetPhysicalDeviceMemoryProperties(physicalDevice_, &memory);
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        if ((typeFilter & (1u << i)) != 0 && (memory.memoryTypes[i].propertyFlags & properties) == properties) {
            return i;
        }
    }
    throw std::runtime_error("failed to find suitable memory type!");
}

VkFormat GlkDevice::selectSupportedFormat(const std::vector<VkFormat>& candidates, VkImageTiling tiling,
                                          VkFormatFeatureFlags features) const {
    for (VkFormat format : candidates) {
        VkFormatProperties properties{};
        vkGetPhysicalDeviceFormatProperties(physicalDevice_, format, &properties);
        if (tiling == VK_IMAGE_TILING_LINEAR && (properties.linearTilingFeatures & features) == features) {
            return format;
        }
        if (tiling == VK_IMAGE_TILING_OPTIMAL && (properties.optimalTilingFeatures & features) == features) {
            return format;
        }
    }
    throw std::runtime_error("failed to find supported format!");
}

void GlkDevice::makeBuffer(VkDeviceSize size, VkBufferUsageFlags usage, VkMemoryPropertyFlags properties,
                           VkBuffer& buffer, VkDeviceMemory& memory) const {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    vkCheck(vkCreateBuffer(logicalDevice_, &info, nullptr, &buffer), "failed to create vertex buffer!");

    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(logicalDevice_, buffer, &requirements);
    VkMemoryAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocInfo.allocationSize = requirements.size;
    allocInfo.memoryTypeIndex = selectMemoryType(requirements.memoryTypeBits, properties);
    vkCheck(vkAllocateMemory(logicalDevice_, &allocInfo, nullptr, &memory), "failed to allocate vertex buffer memory!");
    vkCheck(vkBindBufferMemory(logicalDevice_, buffer, memory, 0), "failed to bind vertex buffer memory!");
}

void GlkDevice::makeImage(const VkImageCreateInfo& info, VkMemoryPropertyFlags properties, VkImage& image,
                          VkDeviceMemory& memory) const {
    vkCheck(vkCreateImage(logicalDevice_, &info, nullptr, &image), "failed to create image!");
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(logicalDevice_, image, &requirements);
    VkMemoryAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocInfo.allocationSize = requirements.size;
    allocInfo.memoryTypeIndex = selectMemoryType(requirements.memoryTypeBits, properties);
    vkCheck(vkAllocateMemory(logicalDevice_, &allocInfo, nullptr, &memory), "failed to allocate image memory!");
    vkCheck(vkBindImageMemory(logicalDevice_, image, memory, 0), "failed to bind image memory!");
}

VkImageCreateInfo GlkDevice::imageInfo2D(VkFormat format, VkExtent2D extent, VkImageUsageFlags usage) {
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {extent.width, extent.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    return info;
}

VkImageView GlkDevice::makeImageView(VkImage image, VkFormat format, VkImageAspectFlags aspect,
                                     const char* failureMessage) const {
    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = format;
    info.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                       VK_COMPONENT_SWIZZLE_IDENTITY};
    info.subresourceRange = {aspect, 0, 1, 0, 1};
    VkImageView view = VK_NULL_HANDLE;
    vkCheck(vkCreateImageView(logicalDevice_, &info, nullptr, &view), failureMessage);
    return view;
}

VkCommandBuffer GlkDevice::beginOneTimeCommands() const {
    VkCommandBufferAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocInfo.commandPool = commandPool_;
    allocInfo.commandBufferCount = 1;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    vkCheck(vkAllocateCommandBuffers(logicalDevice_, &allocInfo, &commandBuffer),
            "failed to allocate one-time command buffer!");

    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkCheck(vkBeginCommandBuffer(commandBuffer, &beginInfo), "failed to begin one-time command buffer!");
    return commandBuffer;
}

void GlkDevice::submitOneTimeCommands(VkCommandBuffer commandBuffer) const {
    vkCheck(vkEndCommandBuffer(commandBuffer), "failed to end one-time command buffer!");
    VkSubmitInfo submitInfo{};
    submitInfo.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submitInfo.commandBufferCount = 1;
    submitInfo.pCommandBuffers = &commandBuffer;
    vkCheck(vkQueueSubmit(graphicsQueue_, 1, &submitInfo, VK_NULL_HANDLE), "failed to submit one-time command buffer!");
    vkCheck(vkQueueWaitIdle(graphicsQueue_), "failed to wait for the graphics queue!");
    vkFreeCommandBuffers(logicalDevice_, commandPool_, 1, &commandBuffer);
}

void GlkDevice::copyBufferToBuffer(VkBuffer source, VkBuffer destination, VkDeviceSize size) const {
    VkCommandBuffer commandBuffer = beginOneTimeCommands();
    VkBufferCopy region{};
    region.srcOffset = 0;
    region.dstOffset = 0;
    region.size = size;
    vkCmdCopyBuffer(commandBuffer, source, destination, 1, &region);
    submitOneTimeCommands(commandBuffer);
}

void GlkDevice::copyBufferIntoImage(VkBuffer buffer, VkImage image, uint32_t width, uint32_t height,
                                    uint32_t layerCount) const {
    VkCommandBuffer commandBuffer = beginOneTimeCommands();
    VkBufferImageCopy region{};
    region.bufferOffset = 0;
    region.bufferRowLength = 0;
    region.bufferImageHeight = 0;
    region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    region.imageSubresource.mipLevel = 0;
    region.imageSubresource.baseArrayLayer = 0;
    region.imageSubresource.layerCount = layerCount;
    region.imageOffset = {0, 0, 0};
    region.imageExtent = {width, height, 1};
    vkCmdCopyBufferToImage(commandBuffer, buffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    submitOneTimeCommands(commandBuffer);
}

}  // namespace glk
