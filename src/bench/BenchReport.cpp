/*
 * Presents the figures of one benchmark run in two forms: writeText() gives an aligned table to
 * read, json() a single object for programs. Both use the same derived figures (frame rates, the
 * ratio of frame to floor, the pass sums), which are worked out from the stored summaries at each
 * call. A pass without a figure is kept apart from one that took no time: it shows as "not run" in
 * the text and as null in the JSON.
 */
#include "bench/BenchReport.h"

#include "scene/DebugView.h"

#include <iomanip>
#include <nlohmann/json.hpp>
#include <sstream>

namespace glk {

namespace {

constexpr uint32_t NVIDIA_VENDOR_ID = 0x10DE;

// A mean of 16 ms gives 62.5. The mean is used because 1000 over it equals the number of frames
// over their total time, which the median would not give. A summary without any time gives 0, not
// a division by zero.
double perSecond(const TimeSummary& summary) { return summary.meanMs > 0.0 ? 1000.0 / summary.meanMs : 0.0; }

// The range check comes first, as a number outside the table must not index it.
const char* viewName(int32_t view) {
    return view >= 0 && view < DEBUG_VIEW_COUNT ? DEBUG_VIEW_NAMES[view].phrase : "unknown";
}

// The widths 18, 9, 12, 10 and 10 match the heading in writeText() and must change together with
// it. setw() holds for the next item only, while left and right stay in force, so the label
// switches back to right for the numbers.
void writeSummaryRow(std::ostream& out, const char* label, double fps, const TimeSummary& summary) {
    out << "  " << std::left << std::setw(18) << label << std::right << std::setw(9) << fps << std::setw(12)
        << summary.medianMs << std::setw(10) << summary.minMs << std::setw(10) << summary.maxMs << '\n';
}

void writeMs(std::ostream& out, const std::optional<double>& ms) {
    // The width applies to whichever item comes next, so a number and "not run" fill the same
    // column.
    out << std::setw(10);
    if (ms) {
        out << *ms;
    } else {
        out << "not run";
    }
}

// The outer optional of aloneMs says whether the row has that column at all, the inner one whether
// the pass has a figure: empty outside prints nothing, empty inside prints "not run".
void writePassRow(std::ostream& out, const char* label, const std::optional<double>& ms,
                  const std::optional<std::optional<double>>& aloneMs = std::nullopt) {
    out << "  " << std::left << std::setw(20) << label << std::right;
    writeMs(out, ms);
    if (aloneMs) {
        out << "  ";
        writeMs(out, *aloneMs);
    }
    out << '\n';
}

// Without a rate the "fps" key is left out altogether, not written as null.
nlohmann::ordered_json summaryJson(std::optional<double> perSecondFigure, const TimeSummary& summary) {
    nlohmann::ordered_json json;
    if (perSecondFigure) {
        json["fps"] = *perSecondFigure;
    }
    json["medianMs"] = summary.medianMs;
    json["minMs"] = summary.minMs;
    json["maxMs"] = summary.maxMs;
    return json;
}

// The nullptr turns into a JSON null, so the key stays in the object when the pass has no figure.
nlohmann::ordered_json optionalJson(const std::optional<double>& ms) {
    return ms ? nlohmann::ordered_json(*ms) : nullptr;
}

// A pass that did not run adds nothing, and if none ran the result is 0 and not an empty value.
double sumOf(const std::array<std::optional<double>, TIMED_PASS_COUNT>& ms) {
    double sum = 0.0;
    for (const std::optional<double>& pass : ms) {
        sum += pass.value_or(0.0);
    }
    return sum;
}

}  // namespace

double BenchReport::framesPerSecond() const { return perSecond(frame); }

double BenchReport::floorFramesPerSecond() const { return perSecond(floor); }

// The divisor is the floor's tenth percentile, not its median: a frame median of 8 ms over 0.5 ms
// gives 16. The result is 0 when there is no floor time to divide by.
double BenchReport::frameOverFloor() const {
    return floor.tenthPercentileMs > 0.0 ? frame.medianMs / floor.tenthPercentileMs : 0.0;
}

double BenchReport::passSumMs() const { return sumOf(passMs); }

double BenchReport::isolatedPassSumMs() const { return sumOf(isolatedPassMs); }

void BenchReport::writeText(std::ostream& out) const {
    // The stream belongs to the caller, so the number format and precision changed below are put
    // back at the end. The width needs no such care, as it resets after each item.
    const std::ios::fmtflags flags = out.flags();
    const std::streamsize precision = out.precision();
    out << std::fixed << std::setprecision(3);
    out << "\nGlimmerkiln benchmark\n"
        << "  device            " << deviceName << ", driver " << driverVersion << '\n'
        << "  size              " << width << "x" << height << '\n'
        << "  scene             " << scenePath << ", " << objects << (objects == 1 ? " object" : " objects") << '\n'
        << "  settings          SSAO " << (ssaoOn ? "on" : "off") << ", view " << view << " (" << viewName(view)
        << "), " << frames << " frames after " << warmup << " warm-up, time step " << timeStepSeconds << " s"
        << (overlay == "off" ? "" : ", overlay " + overlay) << "\n"
        << "  floor frames      " << floorFrames << (isolatedPasses ? ", passes also timed alone" : "") << "\n\n";
    out << "  " << std::left << std::setw(18) << "" << std::right << std::setw(9) << "fps" << std::setw(12)
        << "median ms" << std::setw(10) << "min ms" << std::setw(10) << "max ms" << '\n';
    writeSummaryRow(out, "frame", framesPerSecond(), frame);
    writeSummaryRow(out, "floor", floorFramesPerSecond(), floor);
    // This figure stands in the column of the medians, with a blank where the rate would be.
    out << "  " << std::left << std::setw(18) << "floor (10th pct)" << std::right << std::setw(9) << ""
        << std::setw(12) << floor.tenthPercentileMs << '\n';
    out << "  " << std::left << std::setw(18) << "frame / floor" << std::right << std::setw(9) << frameOverFloor()
        << '\n';
    out << "  " << std::left << std::setw(18) << "CPU recording" << std::right << std::setw(9) << "" << std::setw(12)
        << recording.medianMs << std::setw(10) << recording.minMs << std::setw(10) << recording.maxMs << "\n\n";

    if (isolatedPasses) {
        writeSummaryRow(out, "isolated frame", perSecond(isolatedFrame), isolatedFrame);
        out << '\n';
    }

    out << "  " << std::left << std::setw(20) << "GPU pass" << std::right << std::setw(10) << "median ms";
    if (isolatedPasses) {
        out << "  " << std::setw(10) << "alone ms";
    }
    out << '\n';
    // Wraps a figure so that writePassRow() adds the "alone" column only in a run with isolated
    // passes.
    const auto alone = [this](const std::optional<double>& ms) {
        return isolatedPasses ? std::optional<std::optional<double>>{ms} : std::nullopt;
    };
    for (size_t pass = 0; pass < TIMED_PASS_COUNT; ++pass) {
        writePassRow(out, FRAME_PASS_NAMES[pass].label, passMs[pass], alone(isolatedPassMs[pass]));
    }
    // The sums are plain numbers, so this row never reads "not run".
    writePassRow(out, "sum", passSumMs(), alone(isolatedPassSumMs()));
    writePassRow(out, "floor clear", floorPassMs);
    out.flush();
    out.flags(flags);
    out.precision(precision);
}

std::string BenchReport::json() const {
    // Members stay in the order they are written: the order docs/benchmarking.md lists them in.
    nlohmann::ordered_json passes;
    // Filled in any case, but used below only when the passes were also timed alone.
    nlohmann::ordered_json isolated;
    for (size_t pass = 0; pass < TIMED_PASS_COUNT; ++pass) {
        passes[FRAME_PASS_NAMES[pass].key] = optionalJson(passMs[pass]);
        isolated[FRAME_PASS_NAMES[pass].key] = optionalJson(isolatedPassMs[pass]);
    }
    nlohmann::ordered_json floorJson = summaryJson(floorFramesPerSecond(), floor);
    // The floor carries two figures more than the other summaries; both are appended after the
    // shared ones.
    floorJson["tenthPercentileMs"] = floor.tenthPercentileMs;
    floorJson["clearPassMs"] = optionalJson(floorPassMs);
    nlohmann::ordered_json recordingJson = summaryJson(std::nullopt, recording);

    // Lists of name and value pairs become nested objects. The two isolated entries are written as
    // null when that phase was not run, so the top-level keys are the same for every run.
    const nlohmann::ordered_json document{
        {"device", deviceName},
        {"driverVersion", driverVersion},
        {"size", {{"width", width}, {"height", height}}},
        {"scene", {{"path", scenePath}, {"objects", objects}}},
        {"settings",
         {{"frames", frames},
          {"warmup", warmup},
          {"floorFrames", floorFrames},
          {"isolatePasses", isolatedPasses},
          {"ssao", ssaoOn},
          {"view", view},
          {"overlay", overlay},
          {"timeStepSeconds", timeStepSeconds}}},
        {"frame", summaryJson(framesPerSecond(), frame)},
        {"floor", floorJson},
        {"frameOverFloor", frameOverFloor()},
        {"recording", recordingJson},
        {"passesMs", passes},
        {"isolatedFrame", isolatedPasses ? summaryJson(perSecond(isolatedFrame), isolatedFrame) : nullptr},
        {"isolatedPassesMs", isolatedPasses ? isolated : nullptr},
    };
    // Figures JSON cannot carry (NaN, infinities) come out as null.
    return document.dump(2) + "\n";
}

std::string BenchReport::driverVersionText(uint32_t vendorId, uint32_t driverVersion) {
    std::ostringstream text;
    if (vendorId == NVIDIA_VENDOR_ID) {
        // Fields of 10, 8, 8 and 6 bits from the top: 535 << 22 | 129 << 14 | 3 << 6 reads as
        // 535.129.3.0.
        text << (driverVersion >> 22) << '.' << ((driverVersion >> 14) & 0xFF) << '.' << ((driverVersion >> 6) & 0xFF)
             << '.' << (driverVersion & 0x3F);
    } else {
        // Fields of 10, 10 and 12 bits: 24 << 22 | 1 << 12 | 5 reads as 24.1.5.
        text << (driverVersion >> 22) << '.' << ((driverVersion >> 12) & 0x3FF) << '.' << (driverVersion & 0xFFF);
    }
    return text.str();
}

}  // namespace glk
