#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "JsonReader.h"
#include "bench/BenchReport.h"
#include "bench/JsonWriter.h"
#include "bench/TimeSummary.h"

namespace glk {
namespace {

using test::JsonValue;
using test::parseJson;

TEST(TimeSummaryTest, OddCountTakesTheMiddleOfTheSortedSamples) {
    const TimeSummary summary = TimeSummary::of({9.0, 1.0, 4.0, 100.0, 2.0});
    EXPECT_EQ(summary.count, 5u);
    EXPECT_DOUBLE_EQ(summary.medianMs, 4.0);
    EXPECT_DOUBLE_EQ(summary.minMs, 1.0);
    EXPECT_DOUBLE_EQ(summary.maxMs, 100.0);
    EXPECT_DOUBLE_EQ(summary.meanMs, 23.2);
}

TEST(TimeSummaryTest, EvenCountAveragesTheTwoMiddleSamples) {
    const TimeSummary summary = TimeSummary::of({8.0, 2.0, 6.0, 1.0});
    EXPECT_DOUBLE_EQ(summary.medianMs, 4.0);
    EXPECT_DOUBLE_EQ(TimeSummary::of({3.0}).medianMs, 3.0);
}

TEST(TimeSummaryTest, NoSamplesGiveZeros) {
    const TimeSummary summary = TimeSummary::of({});
    EXPECT_EQ(summary.count, 0u);
    EXPECT_EQ(summary.medianMs, 0.0);
    EXPECT_EQ(summary.maxMs, 0.0);
}

TEST(JsonWriterTest, NestedObjectsReadBackWithEveryKindOfValue) {
    JsonWriter json;
    json.beginObject();
    json.key("name").string("llvmpipe (LLVM 15.0.6, 256 bits)");
    json.key("inner").beginObject().key("width").integer(1920).key("empty").beginObject().endObject().endObject();
    json.key("ratio").number(0.1);
    json.key("negative").integer(-7);
    json.key("on").boolean(true);
    json.key("off").boolean(false);
    json.key("none").null();
    json.endObject();

    const JsonValue root = parseJson(json.text());
    EXPECT_EQ(root["name"].string(), "llvmpipe (LLVM 15.0.6, 256 bits)");
    EXPECT_EQ(root["inner"]["width"].number(), 1920.0);
    EXPECT_TRUE(root["inner"]["empty"].object().empty());
    EXPECT_EQ(root["ratio"].number(), 0.1);  // shortest form that reads back exactly
    EXPECT_EQ(root["negative"].number(), -7.0);
    EXPECT_TRUE(root["on"].boolean());
    EXPECT_FALSE(root["off"].boolean());
    EXPECT_TRUE(root["none"].isNull());
    EXPECT_TRUE(json.text().ends_with("}\n"));
}

TEST(JsonWriterTest, StringsAreEscaped) {
    const std::string awkward = "quote \" backslash \\ newline \n tab \t bell \a end";
    JsonWriter json;
    json.beginObject().key(awkward).string(awkward).endObject();
    EXPECT_EQ(json.text().find('\a'), std::string::npos);
    const JsonValue root = parseJson(json.text());
    EXPECT_EQ(root[awkward].string(), awkward);
}

TEST(JsonWriterTest, NumbersJsonCannotHoldBecomeNull) {
    JsonWriter json;
    json.beginObject();
    json.key("nan").number(std::numeric_limits<double>::quiet_NaN());
    json.key("infinite").number(std::numeric_limits<double>::infinity());
    json.endObject();
    const JsonValue root = parseJson(json.text());
    EXPECT_TRUE(root["nan"].isNull());
    EXPECT_TRUE(root["infinite"].isNull());
}

TEST(JsonWriterTest, MisuseIsRefused) {
    {
        JsonWriter json;
        json.beginObject();
        EXPECT_THROW(json.integer(1), std::logic_error) << "a member without a key";
    }
    {
        JsonWriter json;
        EXPECT_THROW(json.key("outside"), std::logic_error);
    }
    {
        JsonWriter json;
        json.beginObject().key("dangling");
        EXPECT_THROW(json.endObject(), std::logic_error);
    }
    {
        JsonWriter json;
        json.beginObject().endObject();
        EXPECT_THROW(json.beginObject(), std::logic_error) << "a second document";
    }
}

TEST(BenchReportTest, DriverVersionsFollowTheVendorsPacking) {
    // Most drivers pack like the API: 10 bits major, 10 minor, 12 patch.
    EXPECT_EQ(BenchReport::driverVersionText(0x10005, (25u << 22) | (0u << 12) | 7u), "25.0.7");
    EXPECT_EQ(BenchReport::driverVersionText(0x1002, (2u << 22) | (0u << 12) | 279u), "2.0.279");
    // NVIDIA: 10 bits major, 8 minor, 8 patch, 6 build.
    EXPECT_EQ(BenchReport::driverVersionText(0x10DE, (535u << 22) | (104u << 14) | (5u << 6) | 3u), "535.104.5.3");
}

BenchReport sampleReport() {
    BenchReport report;
    report.deviceName = "llvmpipe";
    report.driverVersion = "Mesa 25.0.7";
    report.width = 320;
    report.height = 180;
    report.frames = 4;
    report.warmup = 1;
    report.ssaoOn = false;
    report.view = 2;
    report.timeStepSeconds = 0.25;
    report.frame = TimeSummary::of({100.0, 300.0, 200.0, 200.0});
    report.floor = TimeSummary::of({4.0, 5.0, 6.0});
    report.recording = TimeSummary::of({0.5, 0.25});
    report.passMs = {std::nullopt, std::nullopt, 0.5, 20.0, 2.0, 30.0};
    report.floorPassMs = 1.5;
    return report;
}

TEST(BenchReportTest, DerivedFigures) {
    const BenchReport report = sampleReport();
    EXPECT_DOUBLE_EQ(report.framesPerSecond(), 5.0);  // 4 frames in 800 ms
    EXPECT_DOUBLE_EQ(report.floorFramesPerSecond(), 200.0);
    EXPECT_DOUBLE_EQ(report.frameOverFloor(), 40.0);  // medians: 200 / 5
    EXPECT_DOUBLE_EQ(report.passSumMs(), 52.5);
}

TEST(BenchReportTest, JsonCarriesSetupAndFiguresWithNullForPassesThatDidNotRun) {
    const JsonValue root = parseJson(sampleReport().json());
    EXPECT_EQ(root["device"].string(), "llvmpipe");
    EXPECT_EQ(root["driverVersion"].string(), "Mesa 25.0.7");
    EXPECT_EQ(root["size"]["width"].number(), 320.0);
    EXPECT_EQ(root["size"]["height"].number(), 180.0);

    const JsonValue& settings = root["settings"];
    EXPECT_EQ(settings["frames"].number(), 4.0);
    EXPECT_EQ(settings["warmup"].number(), 1.0);
    EXPECT_FALSE(settings["ssao"].boolean());
    EXPECT_EQ(settings["view"].number(), 2.0);
    EXPECT_EQ(settings["timeStepSeconds"].number(), 0.25);

    EXPECT_EQ(root["frame"]["fps"].number(), 5.0);
    EXPECT_EQ(root["frame"]["medianMs"].number(), 200.0);
    EXPECT_EQ(root["frame"]["minMs"].number(), 100.0);
    EXPECT_EQ(root["frame"]["maxMs"].number(), 300.0);
    EXPECT_EQ(root["floor"]["medianMs"].number(), 5.0);
    EXPECT_EQ(root["floor"]["clearPassMs"].number(), 1.5);
    EXPECT_EQ(root["frameOverFloor"].number(), 40.0);
    EXPECT_EQ(root["recording"]["medianMs"].number(), 0.375);

    const JsonValue& passes = root["passesMs"];
    EXPECT_EQ(passes.object().size(), TIMED_PASS_COUNT);
    EXPECT_TRUE(passes["geometry"].isNull());
    EXPECT_TRUE(passes["ssao"].isNull());
    EXPECT_EQ(passes["blur"].number(), 0.5);
    EXPECT_EQ(passes["forwardObjects"].number(), 20.0);
    EXPECT_EQ(passes["particleCompute"].number(), 2.0);
    EXPECT_EQ(passes["particleDraw"].number(), 30.0);
}

TEST(BenchReportTest, TextNamesEveryPassAndMarksThoseThatDidNotRun) {
    std::ostringstream text;
    text << std::scientific;
    sampleReport().writeText(text);
    const std::string out = text.str();
    for (const TimedPassName& name : TIMED_PASS_NAMES) {
        EXPECT_NE(out.find(std::string{"  "} + name.label + " "), std::string::npos) << name.label;
    }
    EXPECT_TRUE(std::regex_search(out, std::regex{"\n  geometry +not run\n"})) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex{"\n  particle draw +30\\.000\n"})) << out;
    EXPECT_TRUE(std::regex_search(out, std::regex{"\n  sum +52\\.500\n"})) << out;
    EXPECT_NE(out.find("SSAO off, view 2 (normals)"), std::string::npos) << out;
    // The stream's own formatting comes back as it was.
    EXPECT_TRUE(text.flags() & std::ios::scientific);
}

}  // namespace
}  // namespace glk
