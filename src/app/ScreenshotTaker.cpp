/*
 * Carries a screenshot through three steps: a request sets a flag, the next recorded frame turns
 * it into a copy command in its own command buffer, and finish writes the file. The capture object
 * exists only between the last two, which is how finish knows there is something to write. Call
 * finish after that frame is submitted, since waiting for the device covers only submitted work.
 */
#include "app/ScreenshotTaker.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "core/VkCheck.h"

namespace glk {

namespace {

std::string nowFileName() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder keeps only the part within the second: 12345 ms gives 345.
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    return ScreenshotTaker::fileName(local, static_cast<int>(milliseconds));
}

// Where a file just written in the working directory is, for the user to find it.
std::string whereWritten(const std::string& name) {
    // With an error code the lookup reports failure without throwing, and the bare name is
    // returned instead.
    std::error_code error;
    const std::filesystem::path path = std::filesystem::absolute(name, error);
    return error ? name : path.string();
}

}  // namespace

ScreenshotTaker::ScreenshotTaker(const GlkDevice& device, const GlkRenderer& renderer)
    : device_{device},
      renderer_{renderer},
      copyable_{(device.querySurfaceSupport(device.physicalDevice()).capabilities.supportedUsageFlags &
                 VK_IMAGE_USAGE_TRANSFER_SRC_BIT) != 0 &&
                SwapChainCapture::isCopyable(renderer.swapChain().imageFormat())} {}

std::string ScreenshotTaker::fileName(const std::tm& local, int milliseconds) {
    char name[64];
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 print as 202401.
    std::snprintf(name, sizeof(name), "glimmerkiln-%04d%02d%02d-%02d%02d%02d-%03d.png", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, milliseconds);
    return name;
}

void ScreenshotTaker::request(std::ostream& err) {
    if (!copyable_) {
        err << "Screenshot not saved: the window's images cannot be read back on this device" << std::endl;
        return;
    }
    requested_ = true;
}

void ScreenshotTaker::frameRecorded(VkCommandBuffer commandBuffer) {
    if (!requested_) {
        return;
    }
    // Cleared first, so several requests before one frame give one copy and later frames record
    // none.
    requested_ = false;
    const GlkSwapChain& swapChain = renderer_.swapChain();
    capture_.emplace(device_, swapChain.extent(), swapChain.imageFormat());
    capture_->recordCopy(commandBuffer, swapChain.image(renderer_.currentImageIndex()));
}

void ScreenshotTaker::finish(std::ostream& out, std::ostream& err) {
    if (!capture_) {
        return;
    }
    // A screenshot is rare enough to wait for: the copy is in once the device is idle.
    vkCheck(vkDeviceWaitIdle(device_.logicalDevice()), "failed to wait for the device!");
    const std::string name = nowFileName();
    try {
        // Cleared so that a stale error from earlier calls is not reported as the reason.
        errno = 0;
        capture_->writePng(name);
        out << "Screenshot saved: " << whereWritten(name) << std::endl;
    } catch (const std::exception&) {
        // Saved before the stream output below can change it.
        const int reason = errno;
        err << "Screenshot not saved: could not write " << name << " in the working directory";
        if (reason != 0) {
            err << " (" << std::strerror(reason) << ")";
        }
        err << std::endl;
    }
    // Reached after success and failure alike, so the next finish returns at once.
    capture_.reset();
}

}  // namespace glk
