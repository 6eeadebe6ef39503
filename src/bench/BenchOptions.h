#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace glk {

// The benchmark's command line. Parsing is pure: a bad argument throws std::invalid_argument
// with one line that names the option, what it needs and what it got.
class BenchOptions {
public:
    static constexpr uint32_t DEFAULT_FRAMES = 30;
    static constexpr uint32_t DEFAULT_WARMUP = 3;
    // Floor frames are cheap, and a single slow one must not decide the floor.
    static constexpr uint32_t DEFAULT_FLOOR_FRAMES = 300;
    static constexpr uint32_t MAX_FRAMES = 100000;
    static constexpr uint32_t DEFAULT_WIDTH = 1920;
    static constexpr uint32_t DEFAULT_HEIGHT = 1080;
    static constexpr uint32_t MAX_SIDE = 16384;
    // The program's own scene; like it, the bench reads paths relative to its working directory.
    static constexpr const char* DEFAULT_SCENE = "resources/scenes/scene0.xml";

    // Whether the program's overlay is built, and whether it is drawn.
    enum class OverlayMode { Off, Hidden, Shown };

    // The arguments after the program name; "--name value" and "--name=value" both work.
    static BenchOptions parse(const std::vector<std::string>& arguments);
    static std::string usage();

    bool helpRequested() const { return helpRequested_; }
    uint32_t frames() const { return frames_; }
    uint32_t warmup() const { return warmup_; }
    uint32_t floorFrames() const { return floorFrames_; }
    bool isolatePasses() const { return isolatePasses_; }
    // Empty: whatever the scene file sets.
    std::optional<bool> ssao() const { return ssao_; }
    std::optional<int32_t> view() const { return view_; }
    OverlayMode overlay() const { return overlay_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // Model paths inside the scene are read as the program reads them: from the working directory,
    // or, when no file is there, from the scene file's folder.
    const std::string& scenePath() const { return scenePath_; }
    // Empty: not asked for.
    const std::string& screenshotPath() const { return screenshotPath_; }
    const std::string& jsonPath() const { return jsonPath_; }

private:
    void apply(const std::string& name, const std::optional<std::string>& value);

    bool helpRequested_ = false;
    uint32_t frames_ = DEFAULT_FRAMES;
    uint32_t warmup_ = DEFAULT_WARMUP;
    uint32_t floorFrames_ = DEFAULT_FLOOR_FRAMES;
    bool isolatePasses_ = false;
    std::optional<bool> ssao_;
    std::optional<int32_t> view_;
    OverlayMode overlay_ = OverlayMode::Off;
    uint32_t width_ = DEFAULT_WIDTH;
    uint32_t height_ = DEFAULT_HEIGHT;
    std::string scenePath_ = DEFAULT_SCENE;
    std::string screenshotPath_;
    std::string jsonPath_;
};

}  // namespace glk
