#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include <vulkan/vulkan.h>

#include "gpu/GlkDevice.h"
#include "gpu/Owned.h"
#include "overlay/FrameStats.h"
#include "overlay/PassTimes.h"
#include "present/FramePassObserver.h"
#include "present/GlkRenderer.h"
#include "present/PresentPassLayer.h"

namespace glk {

// The modes the overlay reports, as the frame loop holds them.
struct OverlayStatus {
    bool autoCamera = true;
    bool ssaoOn = true;
    int32_t debugMode = 0;
};

// A Dear ImGui window over the picture: the device, the frame rate and frame time with a graph
// of the last frames, the GPU time of each pass, the modes and the keys. Hidden, it records
// nothing and times nothing; only the frame times are kept, so the graph is full when it shows.
// One per process: Dear ImGui's context and Vulkan backend are process-wide.
class Overlay : public PresentPassLayer {
public:
    // Builds its pipeline against the presentation pass of the renderer's current swap chain;
    // rebuilt swap chains keep the formats (the renderer insists), so it stays compatible.
    Overlay(GlkDevice& device, const GlkRenderer& renderer);
    // Waits for the device: frames in flight may still draw with its buffers.
    ~Overlay() override;

    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    bool visible() const { return visible_; }
    void toggle() { visible_ = !visible_; }
    void frameTime(float seconds) {
        stats_.push(seconds);
        lastFrameSeconds_ = seconds;
    }
    void setStatus(const OverlayStatus& status) { status_ = status; }
    // What times the passes while the overlay shows; null while it is hidden or when the GPU
    // has no timestamps.
    FramePassObserver* passObserver();

    void record(VkCommandBuffer commandBuffer) override;

private:
    // Runs a Dear ImGui shutdown call when it goes, unless it was never armed.
    class Shutdown {
    public:
        using Call = void (*)();
        Shutdown() = default;
        explicit Shutdown(Call call) : call_{call} {}
        Shutdown(Shutdown&& other) noexcept : call_{std::exchange(other.call_, nullptr)} {}
        Shutdown& operator=(Shutdown&&) = delete;
        Shutdown(const Shutdown&) = delete;
        Shutdown& operator=(const Shutdown&) = delete;
        ~Shutdown() {
            if (call_ != nullptr) {
                call_();
            }
        }

    private:
        Call call_ = nullptr;
    };

    static Shutdown createContext();
    Owned<VkDescriptorPool> createDescriptorPool() const;
    Shutdown initRenderer(VkRenderPass renderPass) const;
    void uploadFont() const;
    void buildWindow() const;
    void showFrameRate() const;
    void showPassTimes() const;
    void showModes() const;
    static void showKeys();

    GlkDevice& device_;
    const GlkRenderer& renderer_;
    std::string deviceName_;
    // In order of creation, so that they go in reverse.
    Shutdown context_;
    Owned<VkDescriptorPool> descriptorPool_;
    Shutdown rendererBackend_;
    std::optional<PassTimes> passTimes_;
    FrameStats stats_;
    float lastFrameSeconds_ = 0.0f;
    OverlayStatus status_;
    bool visible_ = false;
};

}  // namespace glk
