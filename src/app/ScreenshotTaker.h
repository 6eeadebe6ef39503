#pragma once

#include <ctime>
#include <optional>
#include <ostream>
#include <string>

#include <vulkan/vulkan.h>

#include "app/FrameComposer.h"
#include "gpu/GlkDevice.h"
#include "gpu/SwapChainCapture.h"
#include "present/GlkRenderer.h"

namespace glk {

// The screenshot key: the next presented image, read back from inside the frame that presents
// it, goes into a PNG file in the working directory named after the moment it was written.
// A file that cannot be written is reported and the program goes on.
class ScreenshotTaker : public FramePassObserver {
public:
    ScreenshotTaker(const GlkDevice& device, const GlkRenderer& renderer);

    ScreenshotTaker(const ScreenshotTaker&) = delete;
    ScreenshotTaker& operator=(const ScreenshotTaker&) = delete;

    // The next frame drawn carries the copy. On a surface whose images cannot be copied it
    // says so on `err` instead.
    void request(std::ostream& err);
    // Whether the next frame must be observed.
    bool pending() const { return requested_; }

    void frameStarted(VkCommandBuffer) override {}
    void passBegins(VkCommandBuffer, FramePass) override {}
    void passEnds(VkCommandBuffer, FramePass) override {}
    void frameRecorded(VkCommandBuffer commandBuffer) override;

    // After a frame: when it carried the copy, waits for it, writes the file and says where
    // on `out`, or why not on `err`.
    void finish(std::ostream& out, std::ostream& err);

    // "glimmerkiln-YYYYMMDD-HHMMSS-mmm.png" for a local time and its milliseconds.
    static std::string fileName(const std::tm& local, int milliseconds);

private:
    const GlkDevice& device_;
    const GlkRenderer& renderer_;
    bool copyable_;
    bool requested_ = false;
    // Made for the frame that carries the copy, at that frame's size, and let go after it.
    std::optional<SwapChainCapture> capture_;
};

}  // namespace glk
