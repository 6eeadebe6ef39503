/*
 * Maps a buffer's whole memory block through the device that its memory owner keeps as parent; a
 * write maps, copies and unmaps in one call, leaving no mapping behind.
 */
#include "gpu/GpuBuffer.h"

#include <cstring>

#include "core/VkCheck.h"

namespace glk {

void* GpuBuffer::map(const char* failureMessage) const {
    void* mapped = nullptr;
    vkCheck(vkMapMemory(memory_.parent(), memory_.get(), 0, VK_WHOLE_SIZE, 0, &mapped), failureMessage);
    return mapped;
}

void GpuBuffer::unmap() const { vkUnmapMemory(memory_.parent(), memory_.get()); }

void GpuBuffer::write(const void* data, VkDeviceSize size, const char* failureMessage) const {
    void* mapped = map(failureMessage);
    std::memcpy(mapped, data, static_cast<size_t>(size));
    unmap();
}

}  // namespace glk
