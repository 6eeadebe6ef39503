#pragma once

#include <vulkan/vulkan.h>

#include "present/FramePass.h"

namespace glk {

// Sees each boundary of a frame as it is recorded, so that timing and capture can wrap the
// passes without knowing how they are made.
class FramePassObserver {
public:
    virtual ~FramePassObserver() = default;
    virtual void frameStarted(VkCommandBuffer commandBuffer) = 0;
    virtual void passBegins(VkCommandBuffer commandBuffer, FramePass pass) = 0;
    virtual void passEnds(VkCommandBuffer commandBuffer, FramePass pass) = 0;
    // After the presentation pass has closed and before the frame is submitted: the last
    // point at which the presented image can still be read within the frame itself.
    virtual void frameRecorded(VkCommandBuffer commandBuffer) = 0;
};

}  // namespace glk
