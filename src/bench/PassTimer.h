#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <optional>

#include "gpu/GlkDevice.h"

namespace glk {

// GPU time of numbered passes from timestamp queries: a begin and an end query per pass and
// frame slot, so one slot can be recorded while the other's results are still on their way.
// Results are read with their availability and never waited for.
class PassTimer {
public:
    // Throws when the graphics queue has no timestamps.
    PassTimer(const GlkDevice& device, uint32_t slotCount, uint32_t passCount);
    ~PassTimer();

    PassTimer(const PassTimer&) = delete;
    PassTimer& operator=(const PassTimer&) = delete;

    // Must be recorded outside a render pass and, in submission order, before the pass's
    // timestamps are written again.
    void reset(VkCommandBuffer commandBuffer, uint32_t slot, uint32_t pass) const;
    // Both stamps wait for all earlier work, so consecutive passes never overlap and their
    // times add up to no more than the time of the work around them.
    void begin(VkCommandBuffer commandBuffer, uint32_t slot, uint32_t pass) const;
    void end(VkCommandBuffer commandBuffer, uint32_t slot, uint32_t pass) const;
    // Milliseconds between the pass's two stamps; empty while either is not available, which
    // includes a pass that was not recorded since its reset.
    std::optional<double> read(uint32_t slot, uint32_t pass) const;

    uint32_t validBits() const { return validBits_; }

private:
    uint32_t firstQuery(uint32_t slot, uint32_t pass) const { return (slot * passCount_ + pass) * 2; }

    const GlkDevice& device_;
    uint32_t passCount_;
    uint32_t validBits_ = 0;
    double nanosecondsPerTick_ = 1.0;
    VkQueryPool queryPool_ = VK_NULL_HANDLE;
};

}  // namespace glk
