/*
 * Brackets the passes of a frame with GPU timestamps and keeps a short running mean for each. Per
 * frame, frameStarted comes first: it picks the slot that passBegins, passEnds and frameRecorded
 * then stamp, after reading what the slot's previous frame left. collect turns those stamps into
 * milliseconds through passMs, and record files them in the ring that meanMs averages. The static
 * timing functions keep no state and take timer and slot as arguments, so other code can time
 * passes by the same rules.
 */
#include "overlay/PassTimes.h"

#include <vector>

namespace glk {

bool PassTimes::available(const GlkDevice& device) {
    const VkPhysicalDevice gpu = device.physicalDevice();
    uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(gpu, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(gpu, &count, families.data());
    // Zero valid bits means the queue family cannot write timestamps.
    return families.at(device.locateQueueFamilies(gpu).graphicsFamily).timestampValidBits != 0;
}

PassTimes::PassTimes(const GlkDevice& device, const GlkRenderer& renderer)
    : renderer_{renderer}, timer_{device, static_cast<uint32_t>(GlkSwapChain::FRAMES_IN_FLIGHT), TIMER_PASSES} {}

void PassTimes::startFrame(const PassTimer& timer, VkCommandBuffer commandBuffer, uint32_t slot, uint32_t timerPasses,
                           uint32_t wholeFrame) {
    // The compute pass's queries are reset in the compute command buffer, submitted before this one.
    for (uint32_t pass = 0; pass < timerPasses; ++pass) {
        // A reset here would run after that pass has written its stamps and wipe them.
        if (pass != static_cast<uint32_t>(FramePass::ParticleCompute)) {
            timer.reset(commandBuffer, slot, pass);
        }
    }
    timer.begin(commandBuffer, slot, wholeFrame);
}

void PassTimes::preparePass(const PassTimer& timer, VkCommandBuffer commandBuffer, uint32_t slot, FramePass pass) {
    if (pass == FramePass::ParticleCompute) {
        timer.reset(commandBuffer, slot, static_cast<uint32_t>(pass));
    }
}

std::array<std::optional<double>, FRAME_PASS_COUNT> PassTimes::passMs(const PassTimer& timer, uint32_t slot,
                                                                      uint64_t frameStart) {
    std::array<std::optional<double>, FRAME_PASS_COUNT> ms{};
    const auto computePass = static_cast<uint32_t>(FramePass::ParticleCompute);
    uint64_t previousEnd = frameStart;
    // The numbering must follow the recording order, since each end is the next pass's start. With
    // a frame start at 0 ms and ends at 2 and 5 ms, the passes get 2 and 3 ms. A pass without
    // stamps stays empty and leaves previousEnd alone.
    for (uint32_t pass = 0; pass < FRAME_PASS_COUNT; ++pass) {
        const std::optional<PassTimer::Stamps> stamps = timer.read(slot, pass);
        if (stamps && pass == computePass) {
            // Alone in its command buffer.
            ms[pass] = timer.milliseconds(stamps->begin, stamps->end);
        } else if (stamps) {
            // The others follow one another in the frame's command buffer.
            ms[pass] = timer.milliseconds(previousEnd, stamps->end);
            previousEnd = stamps->end;
        }
    }
    return ms;
}

void PassTimes::frameStarted(VkCommandBuffer commandBuffer) {
    // Starting a frame waited for the slot's previous frame, so its stamps are in.
    slot_ = static_cast<uint32_t>(renderer_.currentFrameIndex());
    // Must precede startFrame, whose resets discard the stamps being read.
    collect(slot_);
    pending_[slot_] = true;
    startFrame(timer_, commandBuffer, slot_, TIMER_PASSES, WHOLE_FRAME);
}

void PassTimes::passBegins(VkCommandBuffer commandBuffer, FramePass pass) {
    preparePass(timer_, commandBuffer, slot_, pass);
    timer_.begin(commandBuffer, slot_, static_cast<uint32_t>(pass));
}

void PassTimes::passEnds(VkCommandBuffer commandBuffer, FramePass pass) {
    timer_.end(commandBuffer, slot_, static_cast<uint32_t>(pass));
}

void PassTimes::frameRecorded(VkCommandBuffer commandBuffer) { timer_.end(commandBuffer, slot_, WHOLE_FRAME); }

void PassTimes::collect(uint32_t slot) {
    // Before a slot's first frame its queries hold nothing to read.
    if (!pending_[slot]) {
        return;
    }
    // Cleared before the read, so stamps that are not available are given up, leaving the earlier
    // figures in place.
    pending_[slot] = false;
    const std::optional<PassTimer::Stamps> frame = timer_.read(slot, WHOLE_FRAME);
    if (!frame) {
        return;
    }
    frameMs_ = timer_.milliseconds(frame->begin, frame->end);
    const std::array<std::optional<double>, FRAME_PASS_COUNT> ms = passMs(timer_, slot, frame->begin);
    for (uint32_t pass = 0; pass < FRAME_PASS_COUNT; ++pass) {
        record(static_cast<FramePass>(pass), ms[pass]);
    }
}

void PassTimes::record(FramePass pass, std::optional<double> ms) {
    lastMs_[static_cast<size_t>(pass)] = ms;
    Recent& recent = recent_[static_cast<size_t>(pass)];
    // A pass that stopped running (SSAO switched off) starts afresh when it comes back.
    if (!ms) {
        recent = Recent{};
        return;
    }
    recent.ms[recent.next] = *ms;
    // Wraps from 7 to 0, so the ninth sample replaces the first.
    recent.next = (recent.next + 1) % SAMPLES;
    if (recent.count < SAMPLES) {
        ++recent.count;
    }
}

std::optional<double> PassTimes::meanMs(FramePass pass) const {
    const Recent& recent = recent_[static_cast<size_t>(pass)];
    if (recent.count == 0) {
        return std::nullopt;
    }
    double sum = 0.0;
    // The ring fills from index 0, so the first count entries are the valid ones, full or not;
    // their order does not matter to a sum.
    for (size_t i = 0; i < recent.count; ++i) {
        sum += recent.ms[i];
    }
    return sum / static_cast<double>(recent.count);
}

}  // namespace glk
