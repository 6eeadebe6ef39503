#pragma once

#include <vulkan/vulkan.h>

namespace glk {

// Drawn last inside the presentation pass, over the particles.
class PresentPassLayer {
public:
    virtual ~PresentPassLayer() = default;
    virtual void record(VkCommandBuffer commandBuffer) = 0;
};

}  // namespace glk
