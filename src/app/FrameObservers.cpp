/*
 * Fans each frame event out to the registered observers, and lets active bypass that fan-out when
 * fewer than two are present.
 */
#include "app/FrameObservers.h"

#include <stdexcept>

namespace glk {

void FrameObservers::add(FramePassObserver* observer) {
    if (observer == nullptr) {
        return;
    }
    // Null was dropped above and takes up no slot; a third real observer throws before the array
    // is overrun.
    if (count_ == CAPACITY) {
        throw std::logic_error("too many frame observers");
    }
    observers_[count_++] = observer;
}

FramePassObserver* FrameObservers::active() {
    if (count_ == 0) {
        return nullptr;
    }
    // The result may point to this object, which must then outlive the frame drawn with it.
    return count_ == 1 ? observers_[0] : this;
}

void FrameObservers::frameStarted(VkCommandBuffer commandBuffer) {
    for (size_t i = 0; i < count_; ++i) {
        observers_[i]->frameStarted(commandBuffer);
    }
}

void FrameObservers::passBegins(VkCommandBuffer commandBuffer, FramePass pass) {
    for (size_t i = 0; i < count_; ++i) {
        observers_[i]->passBegins(commandBuffer, pass);
    }
}

void FrameObservers::passEnds(VkCommandBuffer commandBuffer, FramePass pass) {
    for (size_t i = 0; i < count_; ++i) {
        observers_[i]->passEnds(commandBuffer, pass);
    }
}

void FrameObservers::frameRecorded(VkCommandBuffer commandBuffer) {
    for (size_t i = 0; i < count_; ++i) {
        observers_[i]->frameRecorded(commandBuffer);
    }
}

}  // namespace glk
