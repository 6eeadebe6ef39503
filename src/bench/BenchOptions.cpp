/*
 * Turns the benchmark's argument list into a filled BenchOptions, or throws at the first argument
 * that breaks a rule. parse() walks the list once, pairs an option with its value and hands both
 * to apply(), which checks the text and stores it. The helpers read numbers and window sizes
 * strictly, and needs() supplies the wording of a complaint, so the messages for a missing value
 * and for a bad one agree. The range and the texts of the debug views come from the table in
 * scene/DebugView.h and follow it when it changes.
 */
#include "bench/BenchOptions.h"

#include "scene/DebugView.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <set>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <utility>

namespace glk {

namespace {

// The options that take a value; parse() deals with --help and --isolate-passes before it looks
// here. A name added here also needs its own branch in apply() and needs(): the last branch of
// apply() would store its value as the scene path.
constexpr std::string_view OPTION_NAMES[] = {"--frames", "--warmup",     "--floor-frames", "--ssao",  "--view",
                                             "--size",   "--screenshot", "--json",         "--scene", "--overlay"};

// "0, 1, 2 or 3 (normal, SSAO only, normals, depth)"
std::string viewChoices() {
    std::string numbers;
    std::string names;
    for (int32_t view = 0; view < DEBUG_VIEW_COUNT; ++view) {
        // The first view is tested before the last, so a table with a single view gets no leading
        // " or ". With four views the separators are nothing, ", ", ", " and " or ".
        const char* separator = view == 0 ? "" : view + 1 == DEBUG_VIEW_COUNT ? " or " : ", ";
        numbers += separator + std::to_string(view);
        names += (view == 0 ? "" : ", ") + std::string{DEBUG_VIEW_NAMES[view].phrase};
    }
    return numbers + " (" + names + ")";
}

// "0 normal, 1 SSAO only, 2 normals, 3 depth"
std::string viewList() {
    std::string list;
    for (int32_t view = 0; view < DEBUG_VIEW_COUNT; ++view) {
        list += (view == 0 ? "" : ", ") + std::to_string(view) + " " + DEBUG_VIEW_NAMES[view].phrase;
    }
    return list;
}

// The text follows the word "needs" in two messages: reject() adds the value that was given, while
// apply() uses it alone when no value came. The final return serves --json and --scene.
std::string needs(std::string_view name) {
    const std::string maxFrames = std::to_string(BenchOptions::MAX_FRAMES);
    if (name == "--frames" || name == "--floor-frames") {
        return "a whole number from 1 to " + maxFrames;
    }
    if (name == "--warmup") {
        return "a whole number from 0 to " + maxFrames;
    }
    if (name == "--ssao") {
        return "on or off";
    }
    if (name == "--overlay") {
        return "off, hidden or shown";
    }
    if (name == "--view") {
        return viewChoices();
    }
    if (name == "--size") {
        return "WIDTHxHEIGHT, each a whole number from 1 to " + std::to_string(BenchOptions::MAX_SIDE);
    }
    if (name == "--screenshot") {
        return "a file name ending in .png";
    }
    return "a file name";
}

// Because this cannot return, apply() may dereference its optional right after the check that
// calls it.
[[noreturn]] void reject(const std::string& name, const std::string& value) {
    throw std::invalid_argument(name + " needs " + needs(name) + ", got '" + value + "'");
}

// The whole text must be digits: no sign, no spaces, no fraction.
std::optional<uint64_t> wholeNumber(std::string_view text, uint64_t low, uint64_t high) {
    uint64_t number = 0;
    // For an unsigned type from_chars takes no sign, skips no spaces and reports overflow as an
    // error. It stops at the first character that is not a digit, so "30x" and "1.5" are refused
    // only by comparing end with the end of the text.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || number < low || number > high) {
        return std::nullopt;
    }
    return number;
}

// "WIDTHxHEIGHT", the x in either case.
std::optional<std::pair<uint32_t, uint32_t>> windowSize(std::string_view text) {
    // The first x splits the text: "1920x1080" gives 1920 and 1080, while "1920x1080x2" leaves
    // "1080x2" as the height, which wholeNumber() refuses. An empty side, as in "x1080", fails
    // there too.
    const size_t cross = text.find_first_of("xX");
    if (cross == std::string_view::npos) {
        return std::nullopt;
    }
    const std::optional<uint64_t> width = wholeNumber(text.substr(0, cross), 1, BenchOptions::MAX_SIDE);
    const std::optional<uint64_t> height = wholeNumber(text.substr(cross + 1), 1, BenchOptions::MAX_SIDE);
    if (!width || !height) {
        return std::nullopt;
    }
    return std::pair{static_cast<uint32_t>(*width), static_cast<uint32_t>(*height)};
}

// Four characters or fewer are refused, so a bare ".png" with no name before it does not pass.
// "a.PNG" does, as case is ignored.
bool endsWithPng(const std::string& path) {
    if (path.size() <= 4) {
        return false;
    }
    std::string suffix = path.substr(path.size() - 4);
    // tolower() is undefined for negative values other than EOF, so the characters are taken as
    // unsigned char.
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), [](unsigned char c) { return std::tolower(c); });
    return suffix == ".png";
}

}  // namespace

BenchOptions BenchOptions::parse(const std::vector<std::string>& arguments) {
    BenchOptions options;
    // Names seen so far in either form, so "--frames 5 --frames=6" is an error and the later value
    // does not quietly win.
    std::set<std::string> seen;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Help ends the parsing at once: arguments after it are never checked, but a bad one
        // before it has already thrown.
        if (argument == "--help" || argument == "-h") {
            options.helpRequested_ = true;
            return options;
        }
        if (!argument.starts_with("--")) {
            throw std::invalid_argument("unexpected argument '" + argument + "' (see --help)");
        }
        const size_t equals = argument.find('=');
        // Without an equals sign find() gives npos, and substr(0, npos) is the whole argument.
        const std::string name = argument.substr(0, equals);
        // A plain --help has returned above, so that name gets here only with "=" attached and
        // throws just below. Past that check the name can only be --isolate-passes.
        if (name == "--help" || name == "--isolate-passes") {
            if (equals != std::string::npos) {
                throw std::invalid_argument(name + " takes no value");
            }
            if (!seen.insert(name).second) {
                throw std::invalid_argument(name + " is given twice");
            }
            options.isolatePasses_ = true;
            continue;
        }
        if (std::find(std::begin(OPTION_NAMES), std::end(OPTION_NAMES), name) == std::end(OPTION_NAMES)) {
            throw std::invalid_argument("unknown option '" + name + "' (see --help)");
        }
        if (!seen.insert(name).second) {
            throw std::invalid_argument(name + " is given twice");
        }
        std::optional<std::string> value;
        if (equals != std::string::npos) {
            // Only the first equals sign splits, so a file name may hold more of them. "--json="
            // yields an empty value, not a missing one, and apply() refuses it as such.
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) {
            // Advancing i keeps the loop from reading the value as an argument of its own. Text
            // that starts with "--" is left alone, so such a file name needs the "=" form. A
            // single dash does pass: "--frames -5" reaches apply(), whose message then shows the
            // -5.
            value = arguments[++i];
        }
        options.apply(name, value);
    }
    return options;
}

// A field is written only after its text has passed the check. The name must be one from
// OPTION_NAMES, since nothing here catches an unknown one.
void BenchOptions::apply(const std::string& name, const std::optional<std::string>& value) {
    if (!value) {
        throw std::invalid_argument(name + " needs " + needs(name));
    }
    const std::string& text = *value;
    if (name == "--frames" || name == "--warmup" || name == "--floor-frames") {
        // Zero is allowed for the warm-up only; the other two counts need at least one frame to
        // measure. MAX_FRAMES keeps the number well inside the 32 bits it is cast to.
        const std::optional<uint64_t> number = wholeNumber(text, name == "--warmup" ? 0 : 1, MAX_FRAMES);
        if (!number) {
            reject(name, text);
        }
        (name == "--frames" ? frames_ : name == "--warmup" ? warmup_ : floorFrames_) = static_cast<uint32_t>(*number);
    } else if (name == "--ssao") {
        if (text != "on" && text != "off") {
            reject(name, text);
        }
        ssao_ = text == "on";
    } else if (name == "--overlay") {
        if (text != "off" && text != "hidden" && text != "shown") {
            reject(name, text);
        }
        overlay_ = text == "off" ? OverlayMode::Off : text == "hidden" ? OverlayMode::Hidden : OverlayMode::Shown;
    } else if (name == "--view") {
        const std::optional<uint64_t> number = wholeNumber(text, 0, DEBUG_VIEW_COUNT - 1);
        if (!number) {
            reject(name, text);
        }
        view_ = static_cast<int32_t>(*number);
    } else if (name == "--size") {
        const std::optional<std::pair<uint32_t, uint32_t>> sides = windowSize(text);
        if (!sides) {
            reject(name, text);
        }
        std::tie(width_, height_) = *sides;
    } else if (name == "--screenshot") {
        if (!endsWithPng(text)) {
            reject(name, text);
        }
        screenshotPath_ = text;
    } else {
        // A file name is checked only for being non-empty; whether the file can be opened is not
        // tested here.
        if (text.empty()) {
            reject(name, text);
        }
        (name == "--json" ? jsonPath_ : scenePath_) = text;
    }
}

std::string BenchOptions::usage() {
    // The highest view number, used in the synopsis and in the option list. Limits and defaults in
    // the text are built from the class constants, so the help follows when those change.
    const std::string lastView = std::to_string(DEBUG_VIEW_COUNT - 1);
    return "usage: glimmerkiln-bench [--frames N] [--warmup N] [--floor-frames N] [--ssao on|off] [--view 0-" +
           lastView +
           "]\n"
           "                         [--size WxH] [--scene FILE] [--isolate-passes] [--screenshot FILE.png]\n"
           "                         [--json FILE] [--overlay off|hidden|shown]\n"
           "\n"
           "Renders a scene (start it from the repository root, where it finds the shaders; the\n"
           "scene's model paths are read from there too, or, when no file is there, from the scene\n"
           "file's folder) with the program's own frame sequence at a fixed time step of 1/30 s per\n"
           "frame, and prints frame rate, frame times, GPU time per pass and CPU recording time,\n"
           "beside a floor frame that only clears and presents.\n"
           "\n"
           "  --frames N             frames measured, 1 to " +
           std::to_string(MAX_FRAMES) + " (default " + std::to_string(DEFAULT_FRAMES) +
           ")\n"
           "  --warmup N             frames drawn first in every phase and not measured (default " +
           std::to_string(DEFAULT_WARMUP) +
           ")\n"
           "  --floor-frames N       floor frames measured, half before the scene's frames and half\n"
           "                         after them, 1 to " +
           std::to_string(MAX_FRAMES) + " (default " + std::to_string(DEFAULT_FLOOR_FRAMES) +
           ")\n"
           "  --ssao on|off          SSAO passes on or off (default: the scene's setting)\n"
           "  --view 0-" +
           lastView + "             " + viewList() +
           " (default: the scene's)\n"
           "  --size WxH             window size in pixels (default " +
           std::to_string(DEFAULT_WIDTH) + "x" + std::to_string(DEFAULT_HEIGHT) +
           ")\n"
           "  --scene FILE           scene file to render (default " +
           std::string{DEFAULT_SCENE} +
           ")\n"
           "  --isolate-passes       also draw the frames again with every pass alone, and time each\n"
           "  --overlay MODE         the program's F1 overlay: off (not built), hidden (built, not\n"
           "                         drawn) or shown (drawn over every scene frame) (default off)\n"
           "  --screenshot FILE.png  write the last presented image as PNG\n"
           "  --json FILE            write the figures as one JSON object\n"
           "  --help                 show this text\n";
}

}  // namespace glk
