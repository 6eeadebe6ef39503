#pragma once

#include <array>
#include <cstddef>

#include <vulkan/vulkan.h>

#include "app/FrameComposer.h"

namespace glk {

// Hands one frame's boundaries to each of the observers that want this frame, in the order
// they were added. Gathered afresh every frame; with none, the frame is recorded unobserved.
class FrameObservers : public FramePassObserver {
public:
    static constexpr size_t CAPACITY = 2;

    // Null observers are left out.
    void add(FramePassObserver* observer);
    // What to hand the frame: null for none, the observer itself for one, else this.
    FramePassObserver* active();

    void frameStarted(VkCommandBuffer commandBuffer) override;
    void passBegins(VkCommandBuffer commandBuffer, FramePass pass) override;
    void passEnds(VkCommandBuffer commandBuffer, FramePass pass) override;
    void frameRecorded(VkCommandBuffer commandBuffer) override;

private:
    std::array<FramePassObserver*, CAPACITY> observers_{};
    size_t count_ = 0;
};

}  // namespace glk
