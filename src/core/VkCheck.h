#pragma once

#include <vulkan/vulkan.h>

#include "core/FaultInjection.h"
#include "core/VulkanError.h"

namespace glk {

// Every failed Vulkan call ends its operation with one fixed, human-readable line; the result
// code travels with the error but is deliberately not shown to the user.
inline void vkCheck(VkResult result, const char* message) {
    if (result != VK_SUCCESS) {
        throw VulkanError{result, message};
    }
}

// For calls that make an object: the one place where a test can make such a call fail.
template <typename Create>
void vkCheckCreation(Create&& create, const char* message) {
    VkResult result = FaultInjection::nextCreation();
    if (result == VK_SUCCESS) {
        result = create();
    }
    vkCheck(result, message);
}

}  // namespace glk
