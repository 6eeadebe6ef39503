#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <optional>

#include "gpu/GlkDevice.h"

namespace glk {

// Timestamps around numbered passes: a begin and an end query per pass and frame slot, so one
// slot can be recorded while the other's results are still on their way. Results are read
// with their availability and never waited for.
class PassTimer {
public:
    struct Stamps {
        uint64_t begin = 0;
        uint64_t end = 0;
    };

    // Throws when the graphics queue has no timestamps.
    PassTimer(const GlkDevice& device, uint32_t slotCount, uint32_t passCount);

    PassTimer(const PassTimer&) = delete;
    PassTimer& operator=(const PassTimer&) = delete;

    // Must be recorded outside a render pass and, in submission order, before the pass's
    // timestamps are written again.
    void reset(VkCommandBuffer commandBuffer, uint32_t slot, uint32_t pass) const;
    // Both stamps are taken once all earlier work is done.
    void begin(VkCommandBuffer commandBuffer, uint32_t slot, uint32_t pass) const;
    void end(VkCommandBuffer commandBuffer, uint32_t slot, uint32_t pass) const;
    // The same stamps, followed by a wait for them (a query copy that waits for its result),
    // outside a render pass only. Nothing recorded after such a stamp starts before the stamp
    // has been written, so a pass between two of them runs alone, vertex work included, even
    // on a rasteriser that bins one pass while it still rasterises the one before.
    void beginAlone(VkCommandBuffer commandBuffer, uint32_t slot, uint32_t pass) const;
    void endAlone(VkCommandBuffer commandBuffer, uint32_t slot, uint32_t pass) const;
    // Empty while either stamp is not available, which includes a pass that was not recorded
    // since its reset.
    std::optional<Stamps> read(uint32_t slot, uint32_t pass) const;
    double milliseconds(uint64_t from, uint64_t to) const;

private:
    uint32_t firstQuery(uint32_t slot, uint32_t pass) const { return (slot * passCount_ + pass) * 2; }
    void waitFor(VkCommandBuffer commandBuffer, uint32_t query) const;

    const GlkDevice& device_;
    uint32_t passCount_;
    uint32_t validBits_ = 0;
    double nanosecondsPerTick_ = 1.0;
    Owned<VkQueryPool> queryPool_;
    // Where the waiting copies put their results, one place per query; nobody reads them.
    GpuBuffer waitBuffer_;
};

}  // namespace glk
