#pragma once

#include <cstdint>

#include <vulkan/vulkan.h>

namespace glk {

// Test builds can make one chosen Vulkan creation call of the process fail as if the driver
// had refused it, to prove that every start-up step leaves nothing behind when the one after
// it fails. In other builds the seam is a constant and costs nothing.
class FaultInjection {
public:
#if GLK_FAULT_INJECTION
    static constexpr bool AVAILABLE = true;
    // Creation call number `ordinal` (counted from 1 from now on) fails; 0 fails none.
    static void failCreation(uint64_t ordinal);
    // Creation calls counted since the last failCreation.
    static uint64_t creationCount();
    // Counts one creation call; VK_SUCCESS unless this is the one chosen to fail.
    static VkResult nextCreation();
    // Reads the ordinal from GLK_FAIL_CREATION, so a whole-program test can choose it.
    static void failCreationFromEnvironment();
#else
    static constexpr bool AVAILABLE = false;
    static constexpr void failCreation(uint64_t) {}
    static constexpr uint64_t creationCount() { return 0; }
    static constexpr VkResult nextCreation() { return VK_SUCCESS; }
    static constexpr void failCreationFromEnvironment() {}
#endif
};

}  // namespace glk
