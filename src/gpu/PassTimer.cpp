/*
 * Times GPU passes with pairs of timestamp queries, two for each pass in each slot, all in one
 * pool. A pair has to be reset in a command buffer before its start and end are written again; the
 * host then reads both without blocking and turns their difference into milliseconds. The variants
 * for a pass timed alone also record a copy that waits for the stamp just written.
 */
#include "gpu/PassTimer.h"

#include <array>
#include <stdexcept>
#include <vector>

#include "core/VkCheck.h"

namespace glk {

namespace {

// Gives how many low bits of a timestamp carry meaning on the graphics family; zero means its
// queues cannot write any, and the constructor then throws.
uint32_t timestampBits(const GlkDevice& device) {
    const VkPhysicalDevice gpu = device.physicalDevice();
    uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(gpu, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(gpu, &count, families.data());
    // Graphics and compute work go to the one queue of this family.
    return families.at(device.locateQueueFamilies(gpu).graphicsFamily).timestampValidBits;
}

}  // namespace

PassTimer::PassTimer(const GlkDevice& device, uint32_t slotCount, uint32_t passCount)
    : device_{device}, passCount_{passCount}, validBits_{timestampBits(device)} {
    if (validBits_ == 0) {
        throw std::runtime_error("the GPU's graphics queue has no timestamps to time passes with");
    }
    nanosecondsPerTick_ = static_cast<double>(device.gpuProperties().limits.timestampPeriod);

    VkQueryPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    info.queryType = VK_QUERY_TYPE_TIMESTAMP;
    // A start and an end per pass and slot: 3 slots of 4 passes need 24 queries.
    info.queryCount = slotCount * passCount * 2;
    queryPool_ = device.create(info, "failed to create timestamp query pool!");
    device.nameObject(queryPool_, "pass timestamp query pool");
    // One 64-bit place per query, so 24 queries take 192 bytes.
    waitBuffer_ = device.makeBuffer(VkDeviceSize{info.queryCount} * sizeof(uint64_t), VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                    VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    device.nameObject(waitBuffer_, "pass timestamp wait buffer");
    // Queries start undefined; resetting them all once lets any of them be read from the start.
    VkCommandBuffer commandBuffer = device.beginOneTimeCommands();
    vkCmdResetQueryPool(commandBuffer, queryPool_.get(), 0, info.queryCount);
    device.submitOneTimeCommands(commandBuffer);
}

// Record this before the pair is written again and outside a render pass, where Vulkan does not
// allow the reset.
void PassTimer::reset(VkCommandBuffer commandBuffer, uint32_t slot, uint32_t pass) const {
    vkCmdResetQueryPool(commandBuffer, queryPool_.get(), firstQuery(slot, pass), 2);
}

void PassTimer::begin(VkCommandBuffer commandBuffer, uint32_t slot, uint32_t pass) const {
    // Bottom of pipe makes the stamp wait until earlier commands have finished, so the interval
    // starts after their work.
    vkCmdWriteTimestamp(commandBuffer, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, queryPool_.get(), firstQuery(slot, pass));
}

void PassTimer::end(VkCommandBuffer commandBuffer, uint32_t slot, uint32_t pass) const {
    vkCmdWriteTimestamp(commandBuffer, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, queryPool_.get(),
                        firstQuery(slot, pass) + 1);
}

// Call this outside a render pass, because Vulkan does not allow the query copy inside one.
void PassTimer::beginAlone(VkCommandBuffer commandBuffer, uint32_t slot, uint32_t pass) const {
    begin(commandBuffer, slot, pass);
    waitFor(commandBuffer, firstQuery(slot, pass));
}

void PassTimer::endAlone(VkCommandBuffer commandBuffer, uint32_t slot, uint32_t pass) const {
    end(commandBuffer, slot, pass);
    waitFor(commandBuffer, firstQuery(slot, pass) + 1);
}

void PassTimer::waitFor(VkCommandBuffer commandBuffer, uint32_t query) const {
    // The place was written by the same copy of an earlier frame.
    VkMemoryBarrier earlierCopies{};
    earlierCopies.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    earlierCopies.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    earlierCopies.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1,
                         &earlierCopies, 0, nullptr, 0, nullptr);
    // The copy is made for its wait flag: it does not complete until the query has a result, so
    // the stamp must be recorded before it. Each query has its own place, query 5 at byte 40.
    vkCmdCopyQueryPoolResults(commandBuffer, queryPool_.get(), query, 1, waitBuffer_.buffer(),
                              VkDeviceSize{query} * sizeof(uint64_t), sizeof(uint64_t),
                              VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WAIT_BIT);
}

std::optional<PassTimer::Stamps> PassTimer::read(uint32_t slot, uint32_t pass) const {
    // Per query: the timestamp, then its availability.
    std::array<uint64_t, 4> results{};
    const VkResult result = vkGetQueryPoolResults(device_.logicalDevice(), queryPool_.get(), firstQuery(slot, pass), 2,
                                                  sizeof(results), results.data(), 2 * sizeof(uint64_t),
                                                  VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
    // Not ready is the ordinary answer while a stamp is pending, so it is no failure here; the
    // availability words checked below decide.
    if (result != VK_NOT_READY) {
        vkCheck(result, "failed to read timestamp queries!");
    }
    if (results[1] == 0 || results[3] == 0) {
        return std::nullopt;
    }
    return Stamps{results[0], results[2]};
}

double PassTimer::milliseconds(uint64_t from, uint64_t to) const {
    // Only the valid bits count, so a counter that wrapped still gives the right difference.
    const uint64_t mask = validBits_ >= 64 ? ~uint64_t{0} : (uint64_t{1} << validBits_) - 1;
    // With 36 valid bits, a start of 2^36 - 6 and an end of 4 give 10 ticks, which at 10 ns each
    // make 0.0001 ms. An interval longer than a full turn of the counter loses the whole turns.
    return static_cast<double>((to - from) & mask) * nanosecondsPerTick_ / 1.0e6;
}

}  // namespace glk
