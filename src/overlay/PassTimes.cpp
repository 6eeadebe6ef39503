#include "overlay/PassTimes.h"

#include <vector>

namespace glk {

bool PassTimes::available(const GlkDevice& device) {
    const VkPhysicalDevice gpu = device.physicalDevice();
    uint32_t count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(gpu, &count, nullptr);
    std::vector<VkQueueFamilyProperties> families(count);
    vkGetPhysicalDeviceQueueFamilyProperties(gpu, &count, families.data());
    return families.at(device.locateQueueFamilies(gpu).graphicsFamily).timestampValidBits != 0;
}

PassTimes::PassTimes(const GlkDevice& device, const GlkRenderer& renderer)
    : renderer_{renderer}, timer_{device, static_cast<uint32_t>(GlkSwapChain::FRAMES_IN_FLIGHT), TIMER_PASSES} {}

void PassTimes::frameStarted(VkCommandBuffer commandBuffer) {
    // Starting a frame waited for the slot's previous frame, so its stamps are in.
    slot_ = static_cast<uint32_t>(renderer_.currentFrameIndex());
    collect(slot_);
    pending_[slot_] = true;
    // The compute pass's queries are reset in the compute command buffer, submitted before this one.
    for (uint32_t pass = 0; pass < TIMER_PASSES; ++pass) {
        if (pass != static_cast<uint32_t>(FramePass::ParticleCompute)) {
            timer_.reset(commandBuffer, slot_, pass);
        }
    }
    timer_.begin(commandBuffer, slot_, WHOLE_FRAME);
}

void PassTimes::passBegins(VkCommandBuffer commandBuffer, FramePass pass) {
    const auto index = static_cast<uint32_t>(pass);
    if (pass == FramePass::ParticleCompute) {
        timer_.reset(commandBuffer, slot_, index);
    }
    timer_.begin(commandBuffer, slot_, index);
}

void PassTimes::passEnds(VkCommandBuffer commandBuffer, FramePass pass) {
    timer_.end(commandBuffer, slot_, static_cast<uint32_t>(pass));
}

void PassTimes::frameRecorded(VkCommandBuffer commandBuffer) { timer_.end(commandBuffer, slot_, WHOLE_FRAME); }

void PassTimes::collect(uint32_t slot) {
    if (!pending_[slot]) {
        return;
    }
    pending_[slot] = false;
    const std::optional<PassTimer::Stamps> frame = timer_.read(slot, WHOLE_FRAME);
    if (!frame) {
        return;
    }
    frameMs_ = timer_.milliseconds(frame->begin, frame->end);
    const auto computePass = static_cast<uint32_t>(FramePass::ParticleCompute);
    uint64_t previousEnd = frame->begin;
    for (uint32_t pass = 0; pass < FRAME_PASS_COUNT; ++pass) {
        const std::optional<PassTimer::Stamps> stamps = timer_.read(slot, pass);
        std::optional<double> ms;
        if (stamps && pass == computePass) {
            ms = timer_.milliseconds(stamps->begin, stamps->end);
        } else if (stamps) {
            ms = timer_.milliseconds(previousEnd, stamps->end);
            previousEnd = stamps->end;
        }
        record(static_cast<FramePass>(pass), ms);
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
    for (size_t i = 0; i < recent.count; ++i) {
        sum += recent.ms[i];
    }
    return sum / static_cast<double>(recent.count);
}

}  // namespace glk
