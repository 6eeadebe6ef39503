#pragma once

#include <stdexcept>

#include <vulkan/vulkan.h>

namespace glk {

// A failed Vulkan call: what() is the fixed line the user sees, result() is the code the
// driver gave, kept for logs and tests rather than printed.
class VulkanError : public std::runtime_error {
public:
    VulkanError(VkResult result, const char* message) : std::runtime_error{message}, result_{result} {}

    VkResult result() const { return result_; }

private:
    VkResult result_;
};

}  // namespace glk
