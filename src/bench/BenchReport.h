#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "bench/TimeSummary.h"
#include "present/FramePass.h"

namespace glk {

// The passes timed on the GPU: every frame pass, indexed by FramePass.
inline constexpr size_t TIMED_PASS_COUNT = FRAME_PASS_COUNT;

// Everything one benchmark run measured, and how it was set up.
struct BenchReport {
    std::string deviceName;
    std::string driverVersion;
    uint32_t width = 0;
    uint32_t height = 0;
    std::string scenePath;
    size_t objects = 0;  // game objects loaded from the scene
    uint32_t frames = 0;
    uint32_t warmup = 0;
    uint32_t floorFrames = 0;
    bool isolatedPasses = false;
    bool ssaoOn = true;
    int32_t view = 0;
    std::string overlay = "off";  // off, hidden or shown
    double timeStepSeconds = 0.0;

    TimeSummary frame;      // the whole frame, start to start, wall clock
    TimeSummary floor;      // a frame that only clears and presents
    TimeSummary recording;  // CPU time to record a frame's commands
    // Median GPU time of each pass; empty for a pass that did not run.
    std::array<std::optional<double>, TIMED_PASS_COUNT> passMs{};
    std::optional<double> floorPassMs;
    // With isolated passes: the frames that ran each pass alone, and each pass's median there.
    TimeSummary isolatedFrame;
    std::array<std::optional<double>, TIMED_PASS_COUNT> isolatedPassMs{};

    // Frames per second over the counted frames: their number over their total time.
    double framesPerSecond() const;
    double floorFramesPerSecond() const;
    // Median frame time over median floor time.
    double frameOverFloor() const;
    // The sum of the pass medians that ran.
    double passSumMs() const;
    double isolatedPassSumMs() const;

    void writeText(std::ostream& out) const;
    std::string json() const;

    // Vulkan's driverVersion is packed by vendor rule: NVIDIA's own, everyone else's the API's.
    static std::string driverVersionText(uint32_t vendorId, uint32_t driverVersion);
};

}  // namespace glk
