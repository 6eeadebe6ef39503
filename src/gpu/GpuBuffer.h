#pragma once

#include <vulkan/vulkan.h>

#include "gpu/Owned.h"

namespace glk {

// A buffer together with the one memory block bound to it; the buffer goes before its memory.
class GpuBuffer {
public:
    GpuBuffer() = default;
    GpuBuffer(Owned<VkDeviceMemory> memory, Owned<VkBuffer> buffer, VkDeviceSize size)
        : memory_{std::move(memory)}, buffer_{std::move(buffer)}, size_{size} {}

    VkBuffer buffer() const { return buffer_.get(); }
    // For calls that take an array of buffers.
    const VkBuffer* address() const { return buffer_.address(); }
    VkDeviceMemory memory() const { return memory_.get(); }
    VkDeviceSize size() const { return size_; }
    explicit operator bool() const { return static_cast<bool>(buffer_); }

    // Host-visible memory only. The mapping lasts until the memory is freed or unmapped.
    void* map(const char* failureMessage) const;
    void unmap() const;
    // Copies `size` bytes into host-visible, host-coherent memory at offset 0.
    void write(const void* data, VkDeviceSize size, const char* failureMessage) const;

private:
    Owned<VkDeviceMemory> memory_;
    Owned<VkBuffer> buffer_;
    VkDeviceSize size_ = 0;
};

}  // namespace glk
