#pragma once

#include <stdexcept>

#include <vulkan/vulkan.h>

namespace glk {

// Every failed Vulkan call ends its operation with one fixed, human-readable line;
// result codes are deliberately not shown to the user.
inline void vkCheck(VkResult result, const char* message) {
    if (result != VK_SUCCESS) {
        throw std::runtime_error(message);
    }
}

}  // namespace glk
