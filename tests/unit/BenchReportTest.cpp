/*
 * Checks the timing statistics of a benchmark run and the report built on them, in its JSON and
 * its text form. TimeSummary::of is tried first on short sample lists whose figures can be worked
 * out by hand. The report tests start from sampleReport, which returns a new report by value, so a
 * test can change its copy without affecting another. The JSON is read back through a parser, the
 * text by searching for its rows.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/BenchReport.h"
#include "bench/TimeSummary.h"

namespace glk {
namespace {

using nlohmann::json;

// Sorted, the samples are 1, 2, 4, 9, 100, so the third is the median. The tenth percentile is
// sample ceil(5 / 10) = 1, which is also the minimum. The mean is 116 / 5 = 23.2, pulled far above
// the median by the single slow sample.
TEST(TimeSummaryTest, OddCountTakesTheMiddleOfTheSortedSamples) {
    const TimeSummary summary = TimeSummary::of({9.0, 1.0, 4.0, 100.0, 2.0});
    EXPECT_EQ(summary.count, 5u);
    EXPECT_DOUBLE_EQ(summary.medianMs, 4.0);
    EXPECT_DOUBLE_EQ(summary.tenthPercentileMs, 1.0);
    EXPECT_DOUBLE_EQ(summary.minMs, 1.0);
    EXPECT_DOUBLE_EQ(summary.maxMs, 100.0);
    EXPECT_DOUBLE_EQ(summary.meanMs, 23.2);
}

// Sorted, the samples are 1, 2, 6, 8 and the median is (2 + 6) / 2 = 4, a value that is not among
// them. A single sample is its own median.
TEST(TimeSummaryTest, EvenCountAveragesTheTwoMiddleSamples) {
    const TimeSummary summary = TimeSummary::of({8.0, 2.0, 6.0, 1.0});
    EXPECT_DOUBLE_EQ(summary.medianMs, 4.0);
    EXPECT_DOUBLE_EQ(TimeSummary::of({3.0}).medianMs, 3.0);
}

// Nearest rank: of n samples the ceil(n / 10)-th smallest, so a few slow samples never reach it
// and a tenth of fast ones just do.
TEST(TimeSummaryTest, TenthPercentileIsTheNearestRank) {
    struct Case {
        size_t count;
        double expected;
    };
    for (const Case& testCase : {Case{1, 1.0}, Case{10, 1.0}, Case{11, 2.0}, Case{20, 2.0}, Case{300, 30.0}}) {
        std::vector<double> samples;
        // Each sample equals its rank, so the expected value is the rank itself: 11 samples give
        // ceil(11 / 10) = 2. The unsigned counter ends the loop at 0, before it could wrap around.
        for (size_t rank = testCase.count; rank >= 1; --rank) {
            samples.push_back(static_cast<double>(rank));  // unsorted on purpose: largest first
        }
        EXPECT_DOUBLE_EQ(TimeSummary::of(samples).tenthPercentileMs, testCase.expected) << testCase.count;
    }
}

TEST(TimeSummaryTest, NoSamplesGiveZeros) {
    const TimeSummary summary = TimeSummary::of({});
    EXPECT_EQ(summary.count, 0u);
    EXPECT_EQ(summary.medianMs, 0.0);
    EXPECT_EQ(summary.maxMs, 0.0);
}

TEST(BenchReportTest, DriverVersionsFollowTheVendorsPacking) {
    // Most drivers pack like the API: 10 bits major, 10 minor, 12 patch.
    EXPECT_EQ(BenchReport::driverVersionText(0x10005, (25u << 22) | (0u << 12) | 7u), "25.0.7");
    // 279 needs the 12-bit patch field: split into the 8, 8 and 6 bits of the other layout, the
    // same number would read 2.0.4.23.
    EXPECT_EQ(BenchReport::driverVersionText(0x1002, (2u << 22) | (0u << 12) | 279u), "2.0.279");
    // NVIDIA: 10 bits major, 8 minor, 8 patch, 6 build.
    EXPECT_EQ(BenchReport::driverVersionText(0x10DE, (535u << 22) | (104u << 14) | (5u << 6) | 3u), "535.104.5.3");
}

// The frames add up to 800 ms. The 12 floor samples add up to 120 ms, with a mean of 10, a median
// of 6 and a tenth percentile of 5, so a figure taken from the wrong statistic shows. The entries
// of passMs stand for geometry, ssao, blur, forwardObjects, particleCompute and particleDraw, in
// that order; an empty one is a pass that did not run.
BenchReport sampleReport() {
    BenchReport report;
    report.deviceName = "llvmpipe";
    report.driverVersion = "Mesa 25.0.7";
    report.width = 320;
    report.height = 180;
    report.scenePath = "build/scaling/scenes/objects-10.xml";
    report.objects = 10;
    report.frames = 4;
    report.warmup = 1;
    report.ssaoOn = false;
    report.view = 2;
    report.timeStepSeconds = 0.25;
    report.frame = TimeSummary::of({100.0, 300.0, 200.0, 200.0});
    report.floor = TimeSummary::of({5.0, 4.0, 8.0, 6.0, 5.0, 7.0, 5.0, 6.0, 9.0, 5.0, 54.0, 6.0});
    report.recording = TimeSummary::of({0.5, 0.25});
    report.passMs = {std::nullopt, std::nullopt, 0.5, 20.0, 2.0, 30.0};
    report.floorPassMs = 1.5;
    return report;
}

TEST(BenchReportTest, DerivedFigures) {
    const BenchReport report = sampleReport();
    EXPECT_DOUBLE_EQ(report.framesPerSecond(), 5.0);  // 4 frames in 800 ms
    EXPECT_DOUBLE_EQ(report.floorFramesPerSecond(), 100.0);  // 12 floor frames in 120 ms
    // The median frame over the floor's tenth percentile (the 2nd fastest of 12): 200 / 5.
    EXPECT_DOUBLE_EQ(report.frameOverFloor(), 40.0);
    // Passes without a time add nothing, and the floor's own 1.5 ms pass is left out: 0.5 + 20 + 2
    // + 30 = 52.5.
    EXPECT_DOUBLE_EQ(report.passSumMs(), 52.5);
}

TEST(BenchReportTest, JsonCarriesSetupAndFiguresWithNullForPassesThatDidNotRun) {
    // The parser throws on malformed text and at() throws on a missing key, so a figure that was
    // dropped fails the test just as a wrong one does.
    const json root = json::parse(sampleReport().json());
    EXPECT_EQ(root.at("device").get<std::string>(), "llvmpipe");
    EXPECT_EQ(root.at("driverVersion").get<std::string>(), "Mesa 25.0.7");
    EXPECT_EQ(root.at("size").at("width").get<double>(), 320.0);
    EXPECT_EQ(root.at("size").at("height").get<double>(), 180.0);
    EXPECT_EQ(root.at("scene").at("path").get<std::string>(), "build/scaling/scenes/objects-10.xml");
    EXPECT_EQ(root.at("scene").at("objects").get<double>(), 10.0);

    const json& settings = root.at("settings");
    EXPECT_EQ(settings.at("frames").get<double>(), 4.0);
    EXPECT_EQ(settings.at("warmup").get<double>(), 1.0);
    EXPECT_FALSE(settings.at("ssao").get<bool>());
    EXPECT_EQ(settings.at("view").get<double>(), 2.0);
    EXPECT_EQ(settings.at("timeStepSeconds").get<double>(), 0.25);
    EXPECT_EQ(settings.at("overlay").get<std::string>(), "off");

    EXPECT_EQ(root.at("frame").at("fps").get<double>(), 5.0);
    EXPECT_EQ(root.at("frame").at("medianMs").get<double>(), 200.0);
    EXPECT_EQ(root.at("frame").at("minMs").get<double>(), 100.0);
    EXPECT_EQ(root.at("frame").at("maxMs").get<double>(), 300.0);
    EXPECT_EQ(root.at("floor").at("medianMs").get<double>(), 6.0);
    EXPECT_EQ(root.at("floor").at("tenthPercentileMs").get<double>(), 5.0);
    EXPECT_EQ(root.at("floor").at("clearPassMs").get<double>(), 1.5);
    EXPECT_EQ(root.at("frameOverFloor").get<double>(), 40.0);
    EXPECT_EQ(root.at("recording").at("medianMs").get<double>(), 0.375);

    const json& passes = root.at("passesMs");
    // A pass that did not run keeps its key and holds null, so the size does not depend on which
    // passes ran, and a reader can tell "not run" from 0 ms.
    EXPECT_EQ(passes.size(), TIMED_PASS_COUNT);
    EXPECT_TRUE(passes.at("geometry").is_null());
    EXPECT_TRUE(passes.at("ssao").is_null());
    EXPECT_EQ(passes.at("blur").get<double>(), 0.5);
    EXPECT_EQ(passes.at("forwardObjects").get<double>(), 20.0);
    EXPECT_EQ(passes.at("particleCompute").get<double>(), 2.0);
    EXPECT_EQ(passes.at("particleDraw").get<double>(), 30.0);
}

TEST(BenchReportTest, IsolatedPassesAreNullUnlessAskedFor) {
    // Without the flag the isolated keys are still written, as null, so a reader need not check
    // whether they exist.
    const json plain = json::parse(sampleReport().json());
    EXPECT_FALSE(plain.at("settings").at("isolatePasses").get<bool>());
    EXPECT_TRUE(plain.at("isolatedFrame").is_null());
    EXPECT_TRUE(plain.at("isolatedPassesMs").is_null());

    BenchReport report = sampleReport();
    report.isolatedPasses = true;
    report.isolatedFrame = TimeSummary::of({400.0, 500.0});
    report.isolatedPassMs = {std::nullopt, std::nullopt, 1.0, 25.0, 3.0, 40.0};
    const json isolated = json::parse(report.json());
    EXPECT_EQ(isolated.at("isolatedFrame").at("medianMs").get<double>(), 450.0);
    const json& passes = isolated.at("isolatedPassesMs");
    EXPECT_EQ(passes.size(), TIMED_PASS_COUNT);
    EXPECT_TRUE(passes.at("ssao").is_null());
    EXPECT_EQ(passes.at("particleDraw").get<double>(), 40.0);

    std::ostringstream text;
    report.writeText(text);
    // Beside each pass's own median, its time alone.
    EXPECT_TRUE(std::regex_search(text.str(), std::regex{"\n  particle draw +30\\.000 +40\\.000\n"})) << text.str();
    EXPECT_TRUE(std::regex_search(text.str(), std::regex{"\n  geometry +not run +not run\n"})) << text.str();
    // The isolated column has its own sum, 1 + 25 + 3 + 40 = 69, again without the passes that did
    // not run.
    EXPECT_TRUE(std::regex_search(text.str(), std::regex{"\n  sum +52\\.500 +69\\.000\n"})) << text.str();
}

// A figure that is not a number (a division by a zero floor, say) must not spoil the document.
TEST(BenchReportTest, JsonStaysReadableWithFiguresJsonCannotCarry) {
    BenchReport report = sampleReport();
    // JSON has no spelling for NaN or infinity, and a bare nan or inf would make the parser throw,
    // so both have to be written as null.
    report.frame.medianMs = std::numeric_limits<double>::quiet_NaN();
    report.floorPassMs = std::numeric_limits<double>::infinity();
    const json root = json::parse(report.json());
    EXPECT_TRUE(root.at("frame").at("medianMs").is_null());
    EXPECT_TRUE(root.at("floor").at("clearPassMs").is_null());
}

TEST(BenchReportTest, TextNamesEveryPassAndMarksThoseThatDidNotRun) {
    std::ostringstream text;
    // The stream arrives set to scientific notation, so writeText has to choose fixed notation
    // itself: with the caller's flags the rows below would not contain 30.000 or 52.500.
    text << std::scientific;
    sampleReport().writeText(text);
    const std::string out = text.str();
    for (const FramePassName& name : FRAME_PASS_NAMES) {
        EXPECT_NE(out.find(std::string{"  "} + name.label + " "), std::string::npos) << name.label;
    }
    EXPECT_TRUE(std::regex_search(out, std::regex{"\n  geometry +not run\n"})) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex{"\n  particle draw +30\\.000\n"})) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex{"\n  sum +52\\.500\n"})) << out;
    EXPECT_NE(out.find("SSAO off, view 2 (normals)"), std::string::npos) << out;
    EXPECT_NE(out.find("\n  scene             build/scaling/scenes/objects-10.xml, 10 objects\n"), std::string::npos)
        << out;
    // The stream's own formatting comes back as it was.
    EXPECT_TRUE(text.flags() & std::ios::scientific);
}

}  // namespace
}  // namespace glk
