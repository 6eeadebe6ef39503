#include "core/FaultInjection.h"

#if GLK_FAULT_INJECTION

#include <cstdlib>
#include <string>

namespace glk {

namespace {
uint64_t failingOrdinal = 0;
uint64_t created = 0;
}  // namespace

void FaultInjection::failCreation(uint64_t ordinal) {
    failingOrdinal = ordinal;
    created = 0;
}

uint64_t FaultInjection::creationCount() { return created; }

VkResult FaultInjection::nextCreation() {
    ++created;
    // Out of memory is a result every creation call may return.
    return created == failingOrdinal ? VK_ERROR_OUT_OF_DEVICE_MEMORY : VK_SUCCESS;
}

void FaultInjection::failCreationFromEnvironment() {
    if (const char* value = std::getenv("GLK_FAIL_CREATION")) {
        failCreation(std::stoull(value));
    }
}

}  // namespace glk

#endif
