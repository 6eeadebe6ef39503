#pragma once

#include <utility>

#include <vulkan/vulkan.h>

namespace glk {

// Sole owner of one Vulkan handle: destroys it with the function it was made for, through
// the object it was made from (a device, or the instance). Moving hands the handle over;
// an empty owner destroys nothing. Classes hold their handles in these, declared in the
// order of creation, so that destruction runs in reverse and a constructor that throws
// part-way releases exactly what it had made.
template <typename Handle, typename Parent = VkDevice>
class Owned {
public:
    using Destroy = void (*)(Parent, Handle, const VkAllocationCallbacks*);

    Owned() = default;
    Owned(Parent parent, Handle handle, Destroy destroy) noexcept
        : parent_{parent}, handle_{handle}, destroy_{destroy} {}
    Owned(Owned&& other) noexcept
        : parent_{other.parent_}, handle_{std::exchange(other.handle_, VK_NULL_HANDLE)}, destroy_{other.destroy_} {}
    Owned& operator=(Owned&& other) noexcept {
        if (this != &other) {
            reset();
            parent_ = other.parent_;
            handle_ = std::exchange(other.handle_, VK_NULL_HANDLE);
            destroy_ = other.destroy_;
        }
        return *this;
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { reset(); }

    Handle get() const { return handle_; }
    // For calls that take an array of handles.
    const Handle* address() const { return &handle_; }
    Parent parent() const { return parent_; }
    explicit operator bool() const { return handle_ != VK_NULL_HANDLE; }

    void reset() noexcept {
        if (handle_ != VK_NULL_HANDLE) {
            destroy_(parent_, handle_, nullptr);
            handle_ = VK_NULL_HANDLE;
        }
    }

private:
    Parent parent_ = VK_NULL_HANDLE;
    Handle handle_ = VK_NULL_HANDLE;
    Destroy destroy_ = nullptr;
};

}  // namespace glk
