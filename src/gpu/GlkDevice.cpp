/*
 * Brings up the instance, surface, GPU, logical device, command pool and sampler, and offers
 * helpers that make buffers and images and fill them. The constructor fixes the order, because
 * each step reads handles stored by earlier ones. Failed Vulkan calls throw, and long-lived
 * handles go into owners as soon as they exist. Uploads pass through a host-visible staging buffer
 * and a one-time command buffer from the shared pool, and they block until the graphics queue is
 * idle.
 */
#include "gpu/GlkDevice.h"

#include <GLFW/glfw3.h>

#include <cstring>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_set>

#include "core/VkCheck.h"
#include "gpu/CommandRecording.h"

namespace glk {

namespace {
// Coherent memory lets the GPU see host writes without an explicit flush, so an upload needs no
// flush between writing and submitting.
constexpr VkMemoryPropertyFlags HOST_MEMORY =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
// A lost surface or exhausted memory, not a GPU without presentation: that is an answer.
constexpr const char* SURFACE_QUERY_FAILURE = "failed to query surface support!";
}  // namespace

// If a step throws, the destructor of this class does not run, but the members already constructed
// are destroyed in reverse order of declaration. That is why each handle goes into an owning
// member at once.
GlkDevice::GlkDevice(GlkWindow& window) : window_{window} {
    buildInstance();
    if (validationEnabled_) {
        installDebugMessenger();
    }
    // Needed before the GPU is chosen, since present support, formats and present modes are all
    // queried against this surface. Its parent is the instance, not the device.
    surface_ = {instance_.get(), window_.createSurface(instance_.get()), vkDestroySurfaceKHR};
    choosePhysicalDevice();
    buildLogicalDevice();
#if GLK_VALIDATION
    // Until the function pointer is loaded, setObjectName returns without naming anything, so this
    // comes before the names given below.
    if (validationEnabled_) {
        loadObjectNaming();
    }
#endif
    nameObject(logicalDevice_, "logical device");
    // The surface stays unnamed: lavapipe keeps surface names in a table of the device that it
    // never frees, so every sanitized run would report the name as a leak. There is one surface,
    // so a message about it is clear without a name.
    nameObject(graphicsQueue_, "graphics and compute queue");
    // When one family serves both purposes the two handles are equal, and a second name would
    // replace the first.
    if (presentQueue_ != graphicsQueue_) {
        nameObject(presentQueue_, "present queue");
    }
    buildCommandPool();
    buildSharedSampler();
}

#if GLK_VALIDATION
// The lookup may give null when the extension is not enabled; setObjectName takes that as naming
// being off.
void GlkDevice::loadObjectNaming() {
    // Through the instance, so that the loader hands the call to every layer on the way.
    setObjectName_ = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
        vkGetInstanceProcAddr(instance_.get(), "vkSetDebugUtilsObjectNameEXT"));
}

// Returns quietly when naming is off or the handle is null. A naming call that is made and fails
// throws like other failed calls.
void GlkDevice::setObjectName(VkObjectType type, uint64_t handle, const std::string& name) const {
    if (setObjectName_ == nullptr || handle == 0) {
        return;
    }
    VkDebugUtilsObjectNameInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT;
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = name.c_str();
    vkCheck(setObjectName_(logicalDevice(), &info), "failed to name a Vulkan object!");
}
#endif

namespace {

// The instance-level objects are destroyed through the instance; these give the calls the
// shape an owner expects.
void destroyInstance(VkInstance, VkInstance instance, const VkAllocationCallbacks* allocator) {
    // The unnamed first parameter is the owner's parent slot. The instance has no parent, so
    // buildInstance puts the instance itself there and it is ignored.
    vkDestroyInstance(instance, allocator);
}

// The device is likewise stored as its own parent, and the first argument is ignored.
void destroyLogicalDevice(VkDevice, VkDevice device, const VkAllocationCallbacks* allocator) {
    vkDestroyDevice(device, allocator);
}

void destroyDebugMessenger(VkInstance instance, VkDebugUtilsMessengerEXT messenger,
                           const VkAllocationCallbacks* allocator) {
    // The call belongs to an extension and has to be looked up through the instance, so the
    // instance must still exist when the messenger goes.
    auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
    if (destroy != nullptr) {
        destroy(instance, messenger, allocator);
    }
}

}  // namespace

// ---------------------------------------------------------------- instance

VkDebugUtilsMessengerCreateInfoEXT GlkDevice::debugMessengerInfo() {
    // One description serves both instance creation and the lasting messenger, so both report the
    // same kinds of message: warnings and errors, without the info and verbose levels.
    VkDebugUtilsMessengerCreateInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    info.flags = 0;
    info.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                       VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    info.pfnUserCallback = validationMessageSink;
    // The sink is a static function working on shared state, so it needs no pointer to a device
    // object.
    info.pUserData = nullptr;
    return info;
}

// Looks for the layers first, so a missing one is reported by its own text and not as a general
// failure to create the instance.
void GlkDevice::buildInstance() {
    if (validationEnabled_) {
        // Layers that cannot be listed cannot be found either.
        constexpr const char* LAYERS_MISSING = "validation layers requested, but not available!";
        // The usual pair of calls: a null array asks for the count, the second call fills the
        // array. vkCheck accepts only VK_SUCCESS, so VK_INCOMPLETE, given when the list grew in
        // between, is a failure too.
        uint32_t layerCount = 0;
        vkCheck(vkEnumerateInstanceLayerProperties(&layerCount, nullptr), LAYERS_MISSING);
        std::vector<VkLayerProperties> available(layerCount);
        vkCheck(vkEnumerateInstanceLayerProperties(&layerCount, available.data()), LAYERS_MISSING);
        for (const char* wanted : requestedLayers_) {
            bool found = false;
            for (const auto& layer : available) {
                found = found || std::strcmp(wanted, layer.layerName) == 0;
            }
            if (!found) {
                throw std::runtime_error(LAYERS_MISSING);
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
    appInfo.apiVersion = GpuRequirements::API_VERSION;

    // createInfo only points at these two, so they are locals that live until vkCreateInstance has
    // returned.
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
        // The messenger exists only between creation and destruction of the instance. Chaining its
        // description here lets messages about those two calls reach the sink as well.
        createInfo.pNext = &messengerInfo;
    }
    VkInstance instance = VK_NULL_HANDLE;
    vkCheckCreation([&] { return vkCreateInstance(&createInfo, nullptr, &instance); }, "failed to create instance!");
    instance_ = {instance, instance, destroyInstance};
    // Runs after the instance has its owner, because a missing extension makes it throw.
    reportInstanceExtensions();
}

// GLFW must be initialised first, and it returns null when it finds no way to make a Vulkan
// surface; the list then starts empty. Only pointers are copied: GLFW keeps the strings until it
// is terminated.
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
    // Extensions that cannot be listed cannot be found either.
    constexpr const char* EXTENSION_MISSING = "Missing required glfw extension";
    uint32_t count = 0;
    vkCheck(vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr), EXTENSION_MISSING);
    std::vector<VkExtensionProperties> available(count);
    vkCheck(vkEnumerateInstanceExtensionProperties(nullptr, &count, available.data()), EXTENSION_MISSING);

    std::cout << "available extensions:" << std::endl;
    // Holds strings, not pointers, so that the lookup below compares the text of the names.
    std::unordered_set<std::string> names;
    for (const auto& extension : available) {
        std::cout << '\t' << extension.extensionName << std::endl;
        names.insert(extension.extensionName);
    }
    std::cout << "required extensions:" << std::endl;
    for (const char* required : instanceExtensionList()) {
        // Printed before the test, so on a failure the last line shown is the missing extension.
        std::cout << '\t' << required << std::endl;
        if (names.count(required) == 0) {
            throw std::runtime_error(EXTENSION_MISSING);
        }
    }
}

void GlkDevice::installDebugMessenger() {
    const VkDebugUtilsMessengerCreateInfoEXT info = debugMessengerInfo();
    // An extension call, so it is fetched through the instance and may come back null.
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance_.get(), "vkCreateDebugUtilsMessengerEXT"));
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    vkCheckCreation(
        [&] {
            // A missing entry point is turned into a result code, so it takes the same path to the
            // error text as a refusal by the driver, and it counts as one creation call either
            // way.
            return create == nullptr ? VK_ERROR_EXTENSION_NOT_PRESENT
                                     : create(instance_.get(), &info, nullptr, &messenger);
        },
        "failed to set up debug messenger!");
    debugMessenger_ = {instance_.get(), messenger, destroyDebugMessenger};
}

VKAPI_ATTR VkBool32 VKAPI_CALL
GlkDevice::validationMessageSink(VkDebugUtilsMessageSeverityFlagBitsEXT, VkDebugUtilsMessageTypeFlagsEXT,
                                 const VkDebugUtilsMessengerCallbackDataEXT* callbackData, void*) {
    // While a list is set, messages are collected there and are neither counted nor printed. The
    // text is copied into a string because the callback data is valid only during the callback.
    if (std::vector<std::string>* diverted = divertedMessages.load()) {
        diverted->emplace_back(callbackData->pMessage);
        return VK_FALSE;
    }
    ++validationMessages;
    std::cerr << "validation layer: " << callbackData->pMessage << std::endl;
    // VK_TRUE would ask for the Vulkan call that caused the message to be aborted; VK_FALSE lets
    // it go on.
    return VK_FALSE;
}

// ---------------------------------------------------------------- GPU choice

std::optional<size_t> GlkDevice::pickGpu(const std::vector<GpuCandidate>& candidates) {
    // The first qualifying GPU is taken, and a later qualifying discrete one replaces it. For
    // integrated, discrete, discrete, all qualifying, the choice goes 0, 1, 2, so the last
    // discrete GPU wins; for discrete, integrated it stays 0. An empty list, or one where none
    // qualifies, gives no choice.
    std::optional<size_t> choice;
    for (size_t i = 0; i < candidates.size(); ++i) {
        if (!candidates[i].qualifies()) {
            continue;
        }
        if (!choice || candidates[i].type == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU) {
            choice = i;
        }
    }
    return choice;
}

void GlkDevice::choosePhysicalDevice() {
    // GPUs that cannot be listed are as good as none.
    constexpr const char* NO_GPUS = "failed to find GPUs with Vulkan support!";
    uint32_t count = 0;
    vkCheck(vkEnumeratePhysicalDevices(instance_.get(), &count, nullptr), NO_GPUS);
    if (count == 0) {
        throw std::runtime_error(NO_GPUS);
    }
    std::cout << "Device count: " << count << std::endl;
    std::vector<VkPhysicalDevice> gpus(count);
    vkCheck(vkEnumeratePhysicalDevices(instance_.get(), &count, gpus.data()), NO_GPUS);

    // One candidate is added per GPU in the same order, so the index from pickGpu is also an index
    // into gpus.
    std::vector<GpuCandidate> candidates;
    for (VkPhysicalDevice gpu : gpus) {
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(gpu, &properties);
        candidates.push_back({properties.deviceType, properties.deviceName, GpuRequirements::lacksOf(abilitiesOf(gpu))});
    }
    const std::optional<size_t> choice = pickGpu(candidates);
    if (!choice) {
        // The candidates carry what each GPU lacks, so the error can explain the refusal as well
        // as state it.
        throw std::runtime_error("failed to find a suitable GPU!\n" + GpuRequirements::refusalLine(candidates));
    }
    physicalDevice_ = gpus[*choice];
    // Kept in a member because buildSharedSampler later reads the anisotropy limit from it.
    vkGetPhysicalDeviceProperties(physicalDevice_, &gpuProperties_);
    std::cout << "physical device: " << gpuProperties_.deviceName << std::endl;
}

// Gathers facts about one GPU without judging them; the caller hands the result to
// GpuRequirements::lacksOf. A surface or extension query that fails throws and so ends the whole
// search, not just this GPU's turn.
GpuAbilities GlkDevice::abilitiesOf(VkPhysicalDevice gpu) const {
    GpuAbilities abilities;
    const QueueFamilyChoice families = locateQueueFamilies(gpu);
    abilities.graphicsAndComputeQueue = families.graphicsFound;
    abilities.presentQueue = families.presentFound;
    abilities.swapchainExtension = deviceExtensionsPresent(gpu);
    // Formats and present modes are asked only of a GPU that has the required extensions;
    // otherwise both fields keep their initial values.
    if (abilities.swapchainExtension) {
        const SurfaceSupport support = querySurfaceSupport(gpu);
        abilities.surfaceFormats = !support.formats.empty();
        abilities.presentModes = !support.presentModes.empty();
    }
    VkPhysicalDeviceProperties properties{};
    vkGetPhysicalDeviceProperties(gpu, &properties);
    abilities.apiVersion = properties.apiVersion;
    // The instance is made for Vulkan 1.2 (the loader refuses that below 1.1), so the features
    // query of 1.1 is there; the descriptor-indexing record is asked of a 1.2 device only.
    if (properties.apiVersion >= GpuRequirements::API_VERSION) {
        // One query fills both records: the core features land in features.features and the
        // descriptor-indexing ones in the chained record. The driver recognises each record by its
        // sType, so these are set before the call.
        VkPhysicalDeviceDescriptorIndexingFeatures indexing{};
        indexing.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES;
        VkPhysicalDeviceFeatures2 features{};
        features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
        features.pNext = &indexing;
        vkGetPhysicalDeviceFeatures2(gpu, &features);
        abilities.features = features.features;
        abilities.descriptorBindingPartiallyBound = indexing.descriptorBindingPartiallyBound == VK_TRUE;
    } else {
        // An older device is asked for the core features alone, and
        // descriptorBindingPartiallyBound keeps its initial value.
        vkGetPhysicalDeviceFeatures(gpu, &abilities.features);
    }
    return abilities;
}

bool GlkDevice::deviceExtensionsPresent(VkPhysicalDevice gpu) const {
    uint32_t count = 0;
    vkCheck(vkEnumerateDeviceExtensionProperties(gpu, nullptr, &count, nullptr), "failed to query device extensions!");
    std::vector<VkExtensionProperties> available(count);
    vkCheck(vkEnumerateDeviceExtensionProperties(gpu, nullptr, &count, available.data()),
            "failed to query device extensions!");
    // Starts with every required name and strikes off those the GPU offers, so an empty set at the
    // end means that all are present. Erasing a name that was not required does nothing.
    std::set<std::string> missing(requiredDeviceExtensions_.begin(), requiredDeviceExtensions_.end());
    for (const auto& extension : available) {
        missing.erase(extension.extensionName);
    }
    return missing.empty();
}

// Scans until isComplete holds, and a later match overwrites an earlier one. If family 0 has
// graphics and compute but cannot present, and family 1 can do all three, graphics is first 0 and
// then 1, and both roles end on family 1. The device and the command pool repeat this scan to
// learn their families.
QueueFamilyChoice GlkDevice::locateQueueFamilies(VkPhysicalDevice gpu) const {
    QueueFamilyChoice choice;
    uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(gpu, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(gpu, &count, families.data());
    constexpr VkQueueFlags graphicsAndCompute = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
    for (uint32_t i = 0; i < count; ++i) {
        // Comparing with the full mask demands both bits; a test for non-zero would also accept a
        // family with graphics alone. The compute queue and the compute command buffers rely on
        // this.
        if (families[i].queueCount > 0 && (families[i].queueFlags & graphicsAndCompute) == graphicsAndCompute) {
            choice.graphicsFamily = i;
            choice.graphicsFound = true;
        }
        VkBool32 presentSupport = VK_FALSE;
        // Present support is a property of the family together with this surface, not a queue
        // flag, so it needs its own query.
        vkCheck(vkGetPhysicalDeviceSurfaceSupportKHR(gpu, i, surface_.get(), &presentSupport), SURFACE_QUERY_FAILURE);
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

// Asks anew on each call, so the capabilities are those of the surface at that moment.
SurfaceSupport GlkDevice::querySurfaceSupport(VkPhysicalDevice gpu) const {
    SurfaceSupport support;
    const VkSurfaceKHR surface = surface_.get();
    vkCheck(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(gpu, surface, &support.capabilities), SURFACE_QUERY_FAILURE);
    uint32_t count = 0;
    vkCheck(vkGetPhysicalDeviceSurfaceFormatsKHR(gpu, surface, &count, nullptr), SURFACE_QUERY_FAILURE);
    // With nothing to list the vector stays empty, which abilitiesOf reads as the GPU having no
    // format. The present modes below work the same way.
    if (count != 0) {
        support.formats.resize(count);
        vkCheck(vkGetPhysicalDeviceSurfaceFormatsKHR(gpu, surface, &count, support.formats.data()),
                SURFACE_QUERY_FAILURE);
    }
    count = 0;
    vkCheck(vkGetPhysicalDeviceSurfacePresentModesKHR(gpu, surface, &count, nullptr), SURFACE_QUERY_FAILURE);
    if (count != 0) {
        support.presentModes.resize(count);
        vkCheck(vkGetPhysicalDeviceSurfacePresentModesKHR(gpu, surface, &count, support.presentModes.data()),
                SURFACE_QUERY_FAILURE);
    }
    return support;
}

// ---------------------------------------------------------------- logical device

void GlkDevice::buildLogicalDevice() {
    const QueueFamilyChoice families = locateQueueFamilies(physicalDevice_);
    // A set, because Vulkan does not allow the same family to be requested twice in this way.
    // Families 0 and 0 give one queue info, families 0 and 1 give two.
    const std::set<uint32_t> uniqueFamilies{families.graphicsFamily, families.presentFamily};
    const float priority = 1.0f;
    std::vector<VkDeviceQueueCreateInfo> queueInfos;
    for (uint32_t family : uniqueFamilies) {
        VkDeviceQueueCreateInfo queueInfo{};
        queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
        queueInfo.queueFamilyIndex = family;
        queueInfo.queueCount = 1;
        // Only the address is stored, so priority is declared outside the loop and lives until the
        // device is made.
        queueInfo.pQueuePriorities = &priority;
        queueInfos.push_back(queueInfo);
    }

    // Exactly what the GPU was chosen for.
    const VkPhysicalDeviceFeatures features = GpuRequirements::enabledFeatures();
    VkPhysicalDeviceDescriptorIndexingFeatures indexing = GpuRequirements::enabledIndexingFeatures();

    VkDeviceCreateInfo createInfo{};
    createInfo.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    // The descriptor-indexing features travel in the chain and the core ones through
    // pEnabledFeatures. Vulkan allows this mix as long as the chain holds no
    // VkPhysicalDeviceFeatures2.
    createInfo.pNext = &indexing;
    createInfo.queueCreateInfoCount = static_cast<uint32_t>(queueInfos.size());
    createInfo.pQueueCreateInfos = queueInfos.data();
    createInfo.pEnabledFeatures = &features;
    createInfo.enabledExtensionCount = static_cast<uint32_t>(requiredDeviceExtensions_.size());
    createInfo.ppEnabledExtensionNames = requiredDeviceExtensions_.data();
    // Current Vulkan ignores layers given for a device; older implementations expect the same list
    // as the instance.
    if (validationEnabled_) {
        createInfo.enabledLayerCount = static_cast<uint32_t>(requestedLayers_.size());
        createInfo.ppEnabledLayerNames = requestedLayers_.data();
    }
    VkDevice device = VK_NULL_HANDLE;
    vkCheckCreation([&] { return vkCreateDevice(physicalDevice_, &createInfo, nullptr, &device); },
                    "failed to create logical device!");
    logicalDevice_ = {device, device, destroyLogicalDevice};
    // Index 0 is the one queue requested from each family. The compute queue is the same queue as
    // the graphics queue, so submissions to the two must not overlap between threads. Queues
    // belong to the device and are not destroyed separately.
    vkGetDeviceQueue(device, families.graphicsFamily, 0, &graphicsQueue_);
    vkGetDeviceQueue(device, families.presentFamily, 0, &presentQueue_);
    vkGetDeviceQueue(device, families.graphicsFamily, 0, &computeQueue_);
}

void GlkDevice::buildCommandPool() {
    const QueueFamilyChoice families = locateQueueFamilies(physicalDevice_);
    VkCommandPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // Transient tells the driver that buffers are short-lived. The reset flag lets one buffer be
    // recorded again without resetting the whole pool.
    info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT | VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    // Buffers may be submitted only to queues of the pool's family. This is the family of both the
    // graphics and the compute queue, so one pool serves both.
    info.queueFamilyIndex = families.graphicsFamily;
    commandPool_ = create(info, "failed to create command pool!");
    nameObject(commandPool_, "command pool");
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
    // Vulkan permits this only with the samplerAnisotropy feature enabled on the device, so it
    // depends on what GpuRequirements::enabledFeatures switches on.
    info.anisotropyEnable = VK_TRUE;
    info.maxAnisotropy = gpuProperties_.limits.maxSamplerAnisotropy;
    info.compareEnable = VK_FALSE;
    info.compareOp = VK_COMPARE_OP_ALWAYS;
    // Both limits at 0 hold sampling to the base level, which suits the single level that
    // imageInfo2D describes. An image with more levels would not have them used through this
    // sampler.
    info.minLod = 0.0f;
    info.maxLod = 0.0f;
    info.borderColor = VK_BORDER_COLOR_INT_OPAQUE_BLACK;
    info.unnormalizedCoordinates = VK_FALSE;
    sharedSampler_ = create(info, "failed to create texture sampler!");
    nameObject(sharedSampler_, "shared texture sampler");
}

// The handles have no owner of their own: they last until they are freed or the pool is destroyed.
// Vulkan requires a count above zero.
std::vector<VkCommandBuffer> GlkDevice::allocateComputeCommandBuffers(uint64_t count) const {
    std::vector<VkCommandBuffer> buffers(count, VK_NULL_HANDLE);
    VkCommandBufferAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    info.commandPool = commandPool_.get();
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = static_cast<uint32_t>(count);
    // The whole batch is one creation call for fault injection, whatever the count.
    vkCheckCreation([&] { return vkAllocateCommandBuffers(logicalDevice(), &info, buffers.data()); },
                    "failed to allocate compute command buffers!");
    for (size_t i = 0; i < buffers.size(); ++i) {
        nameObject(buffers[i], "frame", i, "compute command buffer");
    }
    return buffers;
}

// ---------------------------------------------------------------- resource helpers

uint32_t GlkDevice::selectMemoryType(uint32_t typeFilter, VkMemoryPropertyFlags properties) const {
    // Only the query needs a GPU; the choice itself is left to pickMemoryType, which works on
    // plain data.
    VkPhysicalDeviceMemoryProperties memory{};
    vkGetPhysicalDeviceMemoryProperties(physicalDevice_, &memory);
    return pickMemoryType(memory, typeFilter, properties);
}

uint32_t GlkDevice::pickMemoryType(const VkPhysicalDeviceMemoryProperties& memory, uint32_t typeFilter,
                                   VkMemoryPropertyFlags properties) {
    // Bit i of the filter says whether type i is allowed. With a filter of 6 (binary 110), type 0
    // is skipped; if type 1 lacks a wanted property and type 2 has them all, the result is 2.
    // Extra properties do no harm, and the first match is taken because Vulkan lists better-suited
    // types earlier.
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        if ((typeFilter & (1u << i)) != 0 && (memory.memoryTypes[i].propertyFlags & properties) == properties) {
            return i;
        }
    }
    throw std::runtime_error("failed to find suitable memory type!");
}

VkFormat GlkDevice::selectSupportedFormat(const std::vector<VkFormat>& candidates, VkImageTiling tiling,
                                          VkFormatFeatureFlags features) const {
    // The order of the candidates is the order of preference: the first format with all the wanted
    // features for the given tiling is returned. An empty list ends in the throw.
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

GpuBuffer GlkDevice::makeBuffer(VkDeviceSize size, VkBufferUsageFlags usage, VkMemoryPropertyFlags properties) const {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // The first two texts name a vertex buffer for every kind of buffer: callers and their
    // users know them by these words.
    Owned<VkBuffer> buffer = create(info, "failed to create vertex buffer!");

    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(logicalDevice(), buffer.get(), &requirements);
    VkMemoryAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The driver may need more than was asked for, through alignment or padding, so the allocation
    // uses its figure while the returned buffer carries the requested size.
    allocInfo.allocationSize = requirements.size;
    allocInfo.memoryTypeIndex = selectMemoryType(requirements.memoryTypeBits, properties);
    Owned<VkDeviceMemory> memory = create(allocInfo, "failed to allocate vertex buffer memory!");
    // Each buffer has an allocation to itself, so offset 0 meets whatever alignment the driver
    // asks for.
    vkCheck(vkBindBufferMemory(logicalDevice(), buffer.get(), memory.get(), 0), "failed to bind buffer memory!");
    return {std::move(memory), std::move(buffer), size};
}

GpuImage GlkDevice::makeImage(const VkImageCreateInfo& info, VkMemoryPropertyFlags properties) const {
    Owned<VkImage> image = create(info, "failed to create image!");
    // Size and allowed memory types depend on the finished image, so it has to be created before
    // its memory can be allocated.
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(logicalDevice(), image.get(), &requirements);
    VkMemoryAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocInfo.allocationSize = requirements.size;
    allocInfo.memoryTypeIndex = selectMemoryType(requirements.memoryTypeBits, properties);
    Owned<VkDeviceMemory> memory = create(allocInfo, "failed to allocate image memory!");
    vkCheck(vkBindImageMemory(logicalDevice(), image.get(), memory.get(), 0), "failed to bind image memory!");
    return {std::move(memory), std::move(image)};
}

// Device-local memory often cannot be mapped by the host, so the data is written to a staging
// buffer and copied over by the GPU. The size must be above zero, as Vulkan has no empty buffers.
GpuBuffer GlkDevice::uploadBuffer(const void* data, VkDeviceSize size, VkBufferUsageFlags usage) const {
    const GpuBuffer staging = makeBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, HOST_MEMORY);
    nameObject(staging, "upload staging buffer");
    staging.write(data, size, "failed to map staging buffer memory!");
    // The transfer bit is added here, so callers name only the use they have in mind.
    GpuBuffer buffer = makeBuffer(size, usage | VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    // Returns once the queue is idle, so the staging buffer can be destroyed when this function
    // ends.
    copyBufferToBuffer(staging.buffer(), buffer.buffer(), size);
    return buffer;
}

// Expects a colour image with one layer and one level, since the barriers and the copy below cover
// just that part. The result is ready for reading in a fragment shader.
GpuImage GlkDevice::uploadImage(const VkImageCreateInfo& info, const void* texels, VkDeviceSize size) const {
    const GpuBuffer staging = makeBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, HOST_MEMORY);
    nameObject(staging, "upload staging buffer");
    staging.write(texels, size, "failed to map staging buffer memory!");
    VkImageCreateInfo withTransfer = info;
    withTransfer.usage |= VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    GpuImage image = makeImage(withTransfer, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    // Transition, copy and second transition share one command buffer, so a single submission and
    // a single wait cover them all.
    VkCommandBuffer commandBuffer = beginOneTimeCommands();
    // The image is new, so there is no earlier access to wait for, and the undefined old layout
    // may discard contents that nobody needs. The copy requires the transfer layout set here.
    recordColorImageBarrier(commandBuffer, image.image(), VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                            VK_PIPELINE_STAGE_TRANSFER_BIT, 0, VK_ACCESS_TRANSFER_WRITE_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                            VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    recordBufferIntoImage(commandBuffer, staging.buffer(), image.image(), info.extent.width, info.extent.height, 1);
    // Makes the copied texels visible to fragment shader reads and moves the image to the layout
    // for sampling. A first read in another shader stage is not covered by this barrier.
    recordColorImageBarrier(commandBuffer, image.image(), VK_PIPELINE_STAGE_TRANSFER_BIT,
                            VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
                            VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                            VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    submitOneTimeCommands(commandBuffer);
    return image;
}

// The single level, layer and sample match the ranges used by colorImageBarrier and makeImageView.
// The caller gets a plain record and may change it before makeImage.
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
    // Vulkan allows a new image to start only as undefined or preinitialised, so a barrier or
    // render pass has to bring it to a usable layout.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    return info;
}

// The view does not keep the image alive, so the image has to outlast it. The caller supplies the
// error text because views are made for different purposes.
Owned<VkImageView> GlkDevice::makeImageView(VkImage image, VkFormat format, VkImageAspectFlags aspect,
                                            const char* failureMessage) const {
    VkImageViewCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = image;
    info.viewType = VK_IMAGE_VIEW_TYPE_2D;
    info.format = format;
    info.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                       VK_COMPONENT_SWIZZLE_IDENTITY};
    // The aspect comes from the caller, since a depth image needs another one than a colour image.
    info.subresourceRange = {aspect, 0, 1, 0, 1};
    return create(info, failureMessage);
}

// Pair each call with submitOneTimeCommands, which ends the buffer and gives it back to the pool;
// the returned handle has no owner that would do so.
VkCommandBuffer GlkDevice::beginOneTimeCommands() const {
    VkCommandBufferAllocateInfo allocInfo{};
    allocInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocInfo.commandPool = commandPool_.get();
    allocInfo.commandBufferCount = 1;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    vkCheckCreation([&] { return vkAllocateCommandBuffers(logicalDevice(), &allocInfo, &commandBuffer); },
                    "failed to allocate one-time command buffer!");
    nameObject(commandBuffer, "one-time command buffer");

    VkCommandBufferBeginInfo beginInfo{};
    beginInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    beginInfo.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    // The result is held back because vkCheck throws: the buffer must be freed first, or it would
    // stay allocated in the pool.
    const VkResult begun = vkBeginCommandBuffer(commandBuffer, &beginInfo);
    if (begun != VK_SUCCESS) {
        vkFreeCommandBuffers(logicalDevice(), commandPool(), 1, &commandBuffer);
    }
    vkCheck(begun, "failed to begin one-time command buffer!");
    return commandBuffer;
}

void GlkDevice::submitOneTimeCommands(VkCommandBuffer commandBuffer) const {
    // The buffer goes back to the pool whether or not the work could be run.
    const VkResult ended = vkEndCommandBuffer(commandBuffer);
    // VK_NOT_READY marks a step that was not attempted. The checks at the end run in the order of
    // the steps, so the first real failure is the one thrown and the marker itself is not
    // reported.
    VkResult submitted = VK_NOT_READY;
    VkResult idle = VK_NOT_READY;
    if (ended == VK_SUCCESS) {
        VkSubmitInfo submitInfo{};
        submitInfo.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submitInfo.commandBufferCount = 1;
        submitInfo.pCommandBuffers = &commandBuffer;
        submitted = vkQueueSubmit(graphicsQueue_, 1, &submitInfo, VK_NULL_HANDLE);
        // With no fence to wait on, this waits for the whole queue, including work submitted to it
        // earlier, such as frames still running.
        idle = submitted == VK_SUCCESS ? vkQueueWaitIdle(graphicsQueue_) : VK_NOT_READY;
    }
    // A submitted buffer may be freed only once its work is done; after a failed wait the
    // device is lost and everything goes with it.
    if (submitted != VK_SUCCESS || idle == VK_SUCCESS) {
        vkFreeCommandBuffers(logicalDevice(), commandPool(), 1, &commandBuffer);
    }
    // If ending fails, submitted is still VK_NOT_READY, so the buffer has been freed by now and
    // this line throws. If the submission fails, the buffer is freed as well and the next line
    // throws.
    vkCheck(ended, "failed to end one-time command buffer!");
    vkCheck(submitted, "failed to submit one-time command buffer!");
    vkCheck(idle, "failed to wait for the graphics queue!");
}

// The source needs transfer-source usage and the destination transfer-destination usage, with at
// least size bytes in each. Blocks until the copy is done.
void GlkDevice::copyBufferToBuffer(VkBuffer source, VkBuffer destination, VkDeviceSize size) const {
    VkCommandBuffer commandBuffer = beginOneTimeCommands();
    VkBufferCopy region{};
    region.srcOffset = 0;
    region.dstOffset = 0;
    region.size = size;
    vkCmdCopyBuffer(commandBuffer, source, destination, 1, &region);
    submitOneTimeCommands(commandBuffer);
}

// Records no barrier: the image must already be in the transfer-destination layout, and it is
// still in that layout afterwards.
void GlkDevice::copyBufferIntoImage(VkBuffer buffer, VkImage image, uint32_t width, uint32_t height,
                                    uint32_t layerCount) const {
    VkCommandBuffer commandBuffer = beginOneTimeCommands();
    recordBufferIntoImage(commandBuffer, buffer, image, width, height, layerCount);
    submitOneTimeCommands(commandBuffer);
}

void GlkDevice::recordBufferIntoImage(VkCommandBuffer commandBuffer, VkBuffer buffer, VkImage image, uint32_t width,
                                      uint32_t height, uint32_t layerCount) {
    VkBufferImageCopy region{};
    region.bufferOffset = 0;
    // Zero for both means tightly packed rows and layers. With 4 by 4 texels of 4 bytes each, a
    // row takes 16 bytes and a layer 64, so layer 1 is read from byte 64 on.
    region.bufferRowLength = 0;
    region.bufferImageHeight = 0;
    region.imageSubresource.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
    region.imageSubresource.mipLevel = 0;
    region.imageSubresource.baseArrayLayer = 0;
    region.imageSubresource.layerCount = layerCount;
    region.imageOffset = {0, 0, 0};
    region.imageExtent = {width, height, 1};
    // The layout named here is a statement about the image, not a request to change it;
    // uploadImage records its first barrier to make it true.
    vkCmdCopyBufferToImage(commandBuffer, buffer, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
}

}  // namespace glk
