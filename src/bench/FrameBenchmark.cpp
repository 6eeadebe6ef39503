/*
 * Runs the benchmark: it draws floor, scene and, if asked, isolated-pass frames in phases, takes
 * wall-clock and GPU times and builds a BenchReport from the samples. run() calls measure() for
 * each phase, which draws warm-up and counted frames through drawFloorFrame() or drawSceneFrame().
 * The frame sequence receives this object as an observer, and the callbacks place the timestamps.
 * GPU results come late, so pending_ notes what kind of frame each slot carries, and collect()
 * files the stamps under that kind when the slot comes round again or the run is over.
 */
#include "bench/FrameBenchmark.h"

#include <algorithm>
#include <stdexcept>

#include "app/FrameObservers.h"
#include "app/GlkApp.h"
#include "app/RunObjects.h"
#include "core/VkCheck.h"
#include "overlay/PassTimes.h"

namespace glk {

namespace {

double millisecondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

bool sameExtent(VkExtent2D a, VkExtent2D b) { return a.width == b.width && a.height == b.height; }

// The passes the frame sequence draws inside the presentation pass.
bool insidePresentPass(FramePass pass) { return pass == FramePass::ForwardObjects || pass == FramePass::ParticleDraw; }

// The driver's own version text where the device reports one (Vulkan 1.2), else the packed number.
std::string driverText(const GlkDevice& device) {
    const VkPhysicalDeviceProperties& gpu = device.gpuProperties();
    // The driver properties structure is core only from Vulkan 1.2 on, so it must not be chained
    // for an older device. An empty text from the driver falls through to the packed number.
    if (gpu.apiVersion >= VK_API_VERSION_1_2) {
        VkPhysicalDeviceDriverProperties driver{};
        driver.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DRIVER_PROPERTIES;
        VkPhysicalDeviceProperties2 properties{};
        properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
        properties.pNext = &driver;
        vkGetPhysicalDeviceProperties2(device.physicalDevice(), &properties);
        if (driver.driverInfo[0] != '\0') {
            return driver.driverInfo;
        }
    }
    return BenchReport::driverVersionText(gpu.vendorID, gpu.driverVersion);
}

}  // namespace

// Everything a run needs is built here, before the first frame, so setup and its failures fall
// outside the measured time. Options that were not given take the scene's own settings for SSAO
// and view.
FrameBenchmark::FrameBenchmark(GlkApp& app, RunObjects& objects, const BenchOptions& options)
    : app_{app},
      objects_{objects},
      frames_{options.frames()},
      warmup_{options.warmup()},
      floorFrames_{options.floorFrames()},
      isolatePasses_{options.isolatePasses()},
      ssaoOn_{options.ssao().value_or(app.settings().ssaoEnabled)},
      view_{options.view().value_or(app.settings().debugMode)},
      screenshotPath_{options.screenshotPath()},
      scenePath_{options.scenePath()},
      timer_{app.device(), static_cast<uint32_t>(GlkSwapChain::FRAMES_IN_FLIGHT), TIMER_PASSES},
      overlayMode_{options.overlay()} {
    if (overlayMode_ != BenchOptions::OverlayMode::Off) {
        overlay_.emplace(app.device(), app.renderer());
        // Hidden and Shown differ by this one toggle; both build the overlay, so its presence can
        // be measured apart from its drawing.
        if (overlayMode_ == BenchOptions::OverlayMode::Shown) {
            overlay_->toggle();
        }
    }
    if (!screenshotPath_.empty()) {
        GlkDevice& device = app.device();
        const VkImageUsageFlags usage =
            device.querySurfaceSupport(device.physicalDevice()).capabilities.supportedUsageFlags;
        // Copying from a swap-chain image needs transfer-source usage, which a surface may not
        // offer. Checking now makes the run fail at the start and not after all its frames.
        if ((usage & VK_IMAGE_USAGE_TRANSFER_SRC_BIT) == 0) {
            throw std::runtime_error("the window's surface does not let its images be copied, so no screenshot");
        }
        const GlkSwapChain& swapChain = app.renderer().swapChain();
        capture_.emplace(device, swapChain.extent(), swapChain.imageFormat());
    }
    // beginAlone() and endAlone() use this object without a check, so isolated frames may be drawn
    // only when it was built here.
    if (isolatePasses_) {
        const GlkSwapChain& swapChain = app.renderer().swapChain();
        presentSplit_.emplace(app.device(), swapChain.imageFormat(), swapChain.depthFormat());
    }
    // Space for the samples is set aside up front, so that storing one does not reallocate in the
    // middle of a measurement.
    for (std::vector<double>& samples : passSamplesMs_) {
        samples.reserve(frames_);
    }
    for (std::vector<double>& samples : isolatedPassSamplesMs_) {
        samples.reserve(isolatePasses_ ? frames_ : 0);
    }
    isolatedPeriodsMs_.reserve(isolatePasses_ ? frames_ : 0);
    floorPassSamplesMs_.reserve(floorFrames_);
    framePeriodsMs_.reserve(frames_);
    floorPeriodsMs_.reserve(floorFrames_);
    recordingMs_.reserve(frames_);
}

BenchReport FrameBenchmark::run(std::ostream& progress, bool rewriteLine) {
    // The floor is measured on both sides of the scene: 300 frames make 150 and 150, 5 make 3
    // before and 2 after. With a single floor frame the second half is empty, and the check below
    // skips it together with its warm-up. Both halves add to the same samples.
    const uint32_t floorAfterScene = floorFrames_ / 2;
    measure(FrameKind::Floor, floorFrames_ - floorAfterScene, floorPeriodsMs_, progress, rewriteLine);
    measure(FrameKind::Scene, frames_, framePeriodsMs_, progress, rewriteLine);
    if (floorAfterScene > 0) {
        measure(FrameKind::Floor, floorAfterScene, floorPeriodsMs_, progress, rewriteLine);
    }
    if (isolatePasses_) {
        // Starts the camera path again for the isolated phase.
        pathTime_ = 0.0f;
        measure(FrameKind::Isolated, frames_, isolatedPeriodsMs_, progress, rewriteLine);
    }
    if (capture_) {
        // One more frame, not counted, carries the copy: the image it presents is the last one.
        // It is drawn the way the last phase drew its frames.
        kind_ = isolatePasses_ ? FrameKind::Isolated : FrameKind::Scene;
        // Set by hand because measure() is not used here; frameStarted() then marks the slot as
        // holding nothing to collect.
        counted_ = false;
        captureThisFrame_ = true;
        // A frame that was skipped carried no copy, so this repeats until one is really drawn.
        while (!drawSceneFrame()) {
        }
        captureThisFrame_ = false;
    }
    // The measurement is over; waiting now only brings in the last frames' timestamps.
    vkCheck(vkDeviceWaitIdle(app_.device().logicalDevice()), "failed to wait for the device!");
    // The last counted frames are still in their slots, since no later frame came to collect them.
    // Slots already emptied or holding an uncounted frame add nothing.
    for (uint32_t slot = 0; slot < GlkSwapChain::FRAMES_IN_FLIGHT; ++slot) {
        collect(slot);
    }
    if (capture_) {
        // The image can be read only now: the wait above made sure that the copy on the GPU has
        // finished.
        capture_->writePng(screenshotPath_);
    }
    return report();
}

void FrameBenchmark::measure(FrameKind kind, uint32_t counted, std::vector<double>& periodsMs, std::ostream& progress,
                             bool rewriteLine) {
    // With 3 warm-up and 30 counted frames, done runs from 0 to 32 as frames start, and those from
    // 3 on are counted. Each phase has a warm-up of its own.
    const uint32_t total = warmup_ + counted;
    Clock::time_point mark = Clock::now();
    for (uint32_t done = 0; done < total;) {
        // Both fields must be set before drawing, because frameStarted() copies them into the slot
        // and passBegins() chooses its way of timing by kind_.
        kind_ = kind;
        counted_ = done >= warmup_;
        // A frame skipped for a swap-chain rebuild is drawn again; its time counts with it.
        if (!(kind == FrameKind::Floor ? drawFloorFrame() : drawSceneFrame())) {
            continue;
        }
        ++done;
        const Clock::time_point now = Clock::now();
        if (counted_) {
            periodsMs.push_back(millisecondsBetween(mark, now));
            // Recording time is kept for scene frames only; floor and isolated frames record other
            // commands and would distort it.
            if (kind == FrameKind::Scene) {
                recordingMs_.push_back(lastRecordMs_);
            }
        }
        // The reading that ended this period begins the next, so the periods follow each other
        // without a gap.
        mark = now;
        showProgress(progress, rewriteLine, kind, done, total);
    }
}

bool FrameBenchmark::drawFloorFrame() {
    GlkRenderer& renderer = app_.renderer();
    VkCommandBuffer commandBuffer = renderer.startFrame();
    if (commandBuffer == VK_NULL_HANDLE) {
        return false;
    }
    // The composer plays no part in a floor frame, so the two observer callbacks are called by
    // hand, around a presentation pass with nothing drawn in it.
    frameStarted(commandBuffer);
    timer_.begin(commandBuffer, slot_, FLOOR_PASS);
    renderer.openPresentPass(commandBuffer);
    renderer.closePresentPass(commandBuffer);
    timer_.end(commandBuffer, slot_, FLOOR_PASS);
    frameRecorded(commandBuffer);
    renderer.finishFrame(false);
    return true;
}

bool FrameBenchmark::drawSceneFrame() {
    GlkGameObject& cameraObject = app_.cameraObject();
    // The path moves by the fixed step and not by measured time, so a slow and a fast machine see
    // the same camera positions.
    pathTime_ = GlkApp::nextPathTime(pathTime_, TIME_STEP, cameraPath_.duration());
    cameraPath_.applyAt(pathTime_, cameraObject);
    GlkApp::aimCamera(camera_, cameraObject, app_.renderer().aspectRatio());
    if (!overlay_) {
        return objects_.composer.drawFrame({TIME_STEP, objects_.startExtent, view_, ssaoOn_, &camera_}, this);
    }
    // As in the program: the overlay is given the frames' wall-clock periods and, shown, times
    // the passes with timestamps of its own beside the bench's.
    const Clock::time_point now = Clock::now();
    // The first scene frame has no earlier one to measure from, so the overlay gets no period for
    // it.
    if (lastSceneFrame_) {
        overlay_->frameTime(std::chrono::duration<float>(now - *lastSceneFrame_).count());
    }
    lastSceneFrame_ = now;
    overlay_->setStatus({true, ssaoOn_, view_});
    FrameObservers observers;
    observers.add(this);
    observers.add(overlay_->passObserver());
    // The overlay goes along for drawing only while visible; when hidden, a null pointer is passed
    // in its place.
    return objects_.composer.drawFrame({TIME_STEP, objects_.startExtent, view_, ssaoOn_, &camera_}, observers.active(),
                                       overlay_->visible() ? &*overlay_ : nullptr);
}

void FrameBenchmark::frameStarted(VkCommandBuffer commandBuffer) {
    // The slot's previous frame has completed: starting a frame waits for that.
    slot_ = static_cast<uint32_t>(app_.renderer().currentFrameIndex());
    // The old stamps must be read before startFrame() below makes the slot's timer ready for new
    // ones. They may belong to the phase before this one, which is why the kind is kept with the
    // slot and not taken from kind_.
    collect(slot_);
    pending_[slot_] = counted_ ? kind_ : FrameKind::None;
    depthRestored_ = false;
    PassTimes::startFrame(timer_, commandBuffer, slot_, TIMER_PASSES, WHOLE_FRAME);
    // Taken last, so that collecting the old results and preparing the timer do not count as
    // recording time.
    recordStart_ = Clock::now();
}

void FrameBenchmark::passBegins(VkCommandBuffer commandBuffer, FramePass pass) {
    // Needed for both ways of timing, so it comes before the choice between them.
    PassTimes::preparePass(timer_, commandBuffer, slot_, pass);
    if (kind_ == FrameKind::Isolated) {
        beginAlone(commandBuffer, pass);
    } else {
        timer_.begin(commandBuffer, slot_, static_cast<uint32_t>(pass));
    }
}

void FrameBenchmark::passEnds(VkCommandBuffer commandBuffer, FramePass pass) {
    if (kind_ == FrameKind::Isolated) {
        endAlone(commandBuffer, pass);
    } else {
        timer_.end(commandBuffer, slot_, static_cast<uint32_t>(pass));
    }
}

void FrameBenchmark::beginAlone(VkCommandBuffer commandBuffer, FramePass pass) {
    const bool inside = insidePresentPass(pass);
    // A pass drawn inside the presentation pass shares it with others. To be timed alone it needs
    // a render pass of its own, so the open one is ended first and reopened after the stamp.
    if (inside) {
        vkCmdEndRenderPass(commandBuffer);
        // Done once per frame, before the first such pass; frameStarted() clears the flag. It
        // comes before the timer starts, so its cost is not charged to the pass.
        if (!depthRestored_) {
            presentSplit_->restoreDepth(commandBuffer, presentTarget());
            depthRestored_ = true;
        }
    }
    timer_.beginAlone(commandBuffer, slot_, static_cast<uint32_t>(pass));
    if (inside) {
        resumePresentPass(commandBuffer);
    }
}

void FrameBenchmark::endAlone(VkCommandBuffer commandBuffer, FramePass pass) {
    const bool inside = insidePresentPass(pass);
    // Mirrors beginAlone(): the render pass is closed before the end stamp, so the closing belongs
    // to the pass's time and the reopening below does not.
    if (inside) {
        vkCmdEndRenderPass(commandBuffer);
    }
    timer_.endAlone(commandBuffer, slot_, static_cast<uint32_t>(pass));
    // What the frame sequence records next expects the presentation pass to be open.
    if (inside) {
        resumePresentPass(commandBuffer);
    }
}

void FrameBenchmark::resumePresentPass(VkCommandBuffer commandBuffer) const {
    presentSplit_->resume(commandBuffer, presentTarget());
}

PresentPassSplit::Target FrameBenchmark::presentTarget() const {
    const GlkRenderer& renderer = app_.renderer();
    // The acquired image can differ from frame to frame, so the target is looked up anew and not
    // stored.
    const uint32_t image = renderer.currentImageIndex();
    return {renderer.swapChain().image(image), renderer.swapChain().framebuffer(image), renderer.swapChainExtent()};
}

void FrameBenchmark::frameRecorded(VkCommandBuffer commandBuffer) {
    // The clock is read before anything else, which leaves the closing stamp and the screenshot
    // copy out of the recording time.
    lastRecordMs_ = millisecondsBetween(recordStart_, Clock::now());
    timer_.end(commandBuffer, slot_, WHOLE_FRAME);
    if (!captureThisFrame_) {
        return;
    }
    const GlkRenderer& renderer = app_.renderer();
    // The capture was sized once in the constructor, so a window that has changed since then ends
    // the run with an error and not with a copy of the wrong size.
    if (!sameExtent(renderer.swapChainExtent(), objects_.startExtent)) {
        throw std::runtime_error("the window changed size during the run, so no screenshot was taken");
    }
    // Recorded after the whole-frame end stamp, so the copy lies outside the span that is timed.
    capture_->recordCopy(commandBuffer, renderer.swapChain().image(renderer.currentImageIndex()));
}

void FrameBenchmark::collect(uint32_t slot) {
    const FrameKind kind = pending_[slot];
    // Cleared as soon as it is read, so that the final sweep in run() cannot count a frame twice.
    pending_[slot] = FrameKind::None;
    const std::optional<PassTimer::Stamps> frame = timer_.read(slot, WHOLE_FRAME);
    if (kind == FrameKind::None || !frame) {
        return;
    }
    if (kind == FrameKind::Floor) {
        if (const std::optional<PassTimer::Stamps> clear = timer_.read(slot, FLOOR_PASS)) {
            // Runs from the start stamp of the whole frame to the end of the clear, not from the
            // begin stamp of the clear itself.
            floorPassSamplesMs_.push_back(timer_.milliseconds(frame->begin, clear->end));
        }
        return;
    }
    if (kind == FrameKind::Isolated) {
        collectIsolatedPasses(slot);
        return;
    }
    collectScenePasses(slot, frame->begin);
}

void FrameBenchmark::collectIsolatedPasses(uint32_t slot) {
    for (uint32_t pass = 0; pass < TIMED_PASS_COUNT; ++pass) {
        // A pass that left no stamps adds no sample, so its list can be shorter than the number of
        // frames.
        if (const std::optional<PassTimer::Stamps> stamps = timer_.read(slot, pass)) {
            isolatedPassSamplesMs_[pass].push_back(timer_.milliseconds(stamps->begin, stamps->end));
        }
    }
}

void FrameBenchmark::collectScenePasses(uint32_t slot, uint64_t frameStart) {
    // Passes that did not run have no stamps and no sample.
    const std::array<std::optional<double>, FRAME_PASS_COUNT> ms = PassTimes::passMs(timer_, slot, frameStart);
    for (uint32_t pass = 0; pass < TIMED_PASS_COUNT; ++pass) {
        if (ms[pass]) {
            passSamplesMs_[pass].push_back(*ms[pass]);
        }
    }
}

void FrameBenchmark::showProgress(std::ostream& out, bool rewriteLine, FrameKind kind, uint32_t done,
                                  uint32_t total) const {
    // Without line rewriting, about ten lines are printed for each phase: a total of 103 gives a
    // step of 10, so 10, 20 and so on to 100, and then 103. The lower bound of 1 keeps a total
    // below 10 from giving a remainder by zero.
    const uint32_t step = std::max(1u, total / 10);
    if (!rewriteLine && done % step != 0 && done != total) {
        return;
    }
    if (rewriteLine) {
        out << '\r';
    }
    const char* phase = kind == FrameKind::Floor   ? "floor frames: "
                        : kind == FrameKind::Scene ? "scene frames: "
                                                   : "isolated-pass frames: ";
    out << phase << done << "/" << total;
    // done already includes the frame just drawn, so when it equals warmup_ that frame was still a
    // warm-up.
    if (done <= warmup_) {
        out << " (warm-up)";
    } else if (rewriteLine) {
        out << "          ";  // over what the warm-up note left
    }
    // A rewritten line is ended only at the last frame, so the next phase starts on a fresh one.
    if (!rewriteLine || done == total) {
        out << '\n';
    }
    out << std::flush;
}

BenchReport FrameBenchmark::report() const {
    const VkPhysicalDeviceProperties& gpu = app_.device().gpuProperties();
    BenchReport result;
    result.deviceName = gpu.deviceName;
    result.driverVersion = driverText(app_.device());
    // The size noted at the start of the run is reported, not the current size of the window.
    result.width = objects_.startExtent.width;
    result.height = objects_.startExtent.height;
    result.scenePath = scenePath_;
    result.objects = app_.gameObjects().size();
    result.frames = frames_;
    result.warmup = warmup_;
    result.ssaoOn = ssaoOn_;
    result.view = view_;
    result.overlay = overlayMode_ == BenchOptions::OverlayMode::Off      ? "off"
                     : overlayMode_ == BenchOptions::OverlayMode::Hidden ? "hidden"
                                                                         : "shown";
    result.timeStepSeconds = TIME_STEP;
    result.frame = TimeSummary::of(framePeriodsMs_);
    result.floor = TimeSummary::of(floorPeriodsMs_);
    result.recording = TimeSummary::of(recordingMs_);
    for (size_t pass = 0; pass < TIMED_PASS_COUNT; ++pass) {
        // A list without samples leaves the figure empty, which the report shows as a pass that
        // did not run.
        if (!passSamplesMs_[pass].empty()) {
            result.passMs[pass] = TimeSummary::of(passSamplesMs_[pass]).medianMs;
        }
        if (!isolatedPassSamplesMs_[pass].empty()) {
            result.isolatedPassMs[pass] = TimeSummary::of(isolatedPassSamplesMs_[pass]).medianMs;
        }
    }
    result.isolatedPasses = isolatePasses_;
    result.floorFrames = floorFrames_;
    // Without the isolated phase there are no periods to summarise, and the default summary stays.
    if (isolatePasses_) {
        result.isolatedFrame = TimeSummary::of(isolatedPeriodsMs_);
    }
    if (!floorPassSamplesMs_.empty()) {
        result.floorPassMs = TimeSummary::of(floorPassSamplesMs_).medianMs;
    }
    return result;
}

}  // namespace glk
