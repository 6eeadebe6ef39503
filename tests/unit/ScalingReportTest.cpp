// scripts/bench-scaling's report, fed bench figures made up from known costs: the fit must give
// those costs back, and the tables must put each run's figures in its own row.
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image.h>
#include <nlohmann/json.hpp>

#include "FixtureFiles.h"

namespace glk {
namespace {

using test::TempDir;

struct Costs {
    double fixedMs;
    double perMegapixelMs;
    double perObjectMs;
};

constexpr Costs SSAO_ON{120.0, 60.0, 0.25};
constexpr Costs SSAO_OFF{40.0, 25.0, 0.125};
constexpr std::array<std::array<int, 2>, 3> SIZES{{{960, 540}, {1920, 1080}, {2560, 1440}}};
constexpr int TEXTURE_SCENE_OBJECTS = 128;
// The floor (each run's tenth percentile of floor frames) depends on the size alone;
// FLOOR_OUTLIER_MS is what one run's can be when the scheduler is unkind, which the floor pooled
// over every run at one size leaves out.
constexpr std::array<double, 3> FLOOR_MS{1.0, 2.5, 5.0};
constexpr double FLOOR_OUTLIER_MS = 20.0;

double frameMs(const Costs& costs, int width, int height, int objects) {
    return costs.fixedMs + costs.perMegapixelMs * width * height / 1e6 + costs.perObjectMs * objects;
}

double floorMs(int width) { return width == 960 ? FLOOR_MS[0] : width == 1920 ? FLOOR_MS[1] : FLOOR_MS[2]; }

// Three rounds of one setting, as bench JSON documents with the members the report reads: the
// second round ran while the machine was busy and took three times as long, which the median
// over the rounds leaves out. With an unsteady floor, two of the three runs' floors are outliers,
// so a median over the setting's own runs would report one.
void writeRounds(const std::filesystem::path& runs, const std::string& scene, int objects, int width, int height,
                 bool ssao, double medianMs, bool unsteadyFloor) {
    for (const int round : {1, 2, 3}) {
        const double frame = round == 2 ? 3.0 * medianMs : medianMs;
        const double floor = unsteadyFloor && round != 3 ? FLOOR_OUTLIER_MS : floorMs(width);
        const nlohmann::json figures{
            {"device", "llvmpipe (test)"},
            {"driverVersion", "0.0.1"},
            {"size", {{"width", width}, {"height", height}}},
            {"scene", {{"path", "/somewhere/scenes/" + scene + ".xml"}, {"objects", objects}}},
            {"settings", {{"frames", 8}, {"warmup", 3}, {"floorFrames", 100}, {"ssao", ssao}}},
            {"frame", {{"medianMs", frame}}},
            {"floor", {{"medianMs", 1.5 * floor}, {"tenthPercentileMs", floor}}},
            {"frameOverFloor", frame / floor},
        };
        const std::string name = scene + "_" + std::to_string(width) + "x" + std::to_string(height) + "_ssao-" +
                                 (ssao ? "on" : "off") + "_r" + std::to_string(round) + ".json";
        test::writeTextFile(runs / name, figures.dump(2));
    }
}

struct ScriptRun {
    int status = -1;
    std::string out;
};

// One word for the shell whatever the path holds: a checkout may lie under a folder whose name
// has spaces or quotes.
std::string shellWord(const std::string& text) {
    std::string word = "'";
    for (const char c : text) {
        word += c == '\'' ? std::string{"'\\''"} : std::string(1, c);
    }
    return word + "'";
}

ScriptRun runReport(const std::filesystem::path& folder) {
    const std::string command = shellWord(std::string{GLK_SOURCE_DIR} + "/scripts/bench-scaling") + " --report " +
                                shellWord(folder.string()) + " 2>&1";
    ScriptRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer{};
    size_t read = 0;
    while ((read = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.out.append(buffer.data(), read);
    }
    run.status = pclose(pipe);
    return run;
}

// The figures are written and reported on once; each test reads the one report.
class ScalingReportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new TempDir;
        const std::filesystem::path runs = folder_->path() / "runs";
        std::filesystem::create_directories(runs);
        for (const auto& [width, height] : SIZES) {
            for (const bool ssao : {true, false}) {
                const Costs& costs = ssao ? SSAO_ON : SSAO_OFF;
                for (const int objects : {10, 100, 1000}) {
                    writeRounds(runs, "objects-" + std::to_string(objects), objects, width, height, ssao,
                                frameMs(costs, width, height, objects), objects == 1000);
                }
                // Made-up texture costs: 16 and 128 textures take 1.5 and 2 times the one-texture frame.
                const double oneTexture = frameMs(costs, width, height, TEXTURE_SCENE_OBJECTS) + 7.0;
                for (const int textures : {1, 16, 128}) {
                    writeRounds(runs, "textures-" + std::to_string(textures), TEXTURE_SCENE_OBJECTS, width, height,
                                ssao, textures == 1 ? oneTexture : oneTexture * (textures == 16 ? 1.5 : 2.0), false);
                }
            }
        }
        run_ = new ScriptRun{runReport(folder_->path())};
    }

    static void TearDownTestSuite() {
        delete run_;
        delete folder_;
    }

    static TempDir* folder_;
    static ScriptRun* run_;
};

TempDir* ScalingReportTest::folder_ = nullptr;
ScriptRun* ScalingReportTest::run_ = nullptr;

TEST_F(ScalingReportTest, FitGivesBackTheCostsTheFiguresWereMadeFrom) {
    const ScriptRun& run = *run_;
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("then the median over the 3 run(s) of each setting"), std::string::npos) << run.out;
    for (const auto& [setting, costs] : {std::pair{"on", SSAO_ON}, std::pair{"off", SSAO_OFF}}) {
        const std::regex line{
            std::string{"- SSAO "} + setting +
            R"( +fixed ([0-9.]+) \+- [0-9.]+ ms, ([0-9.]+) \+- [0-9.]+ ms per megapixel, ([0-9.]+) \+- [0-9.]+ ms per object)"};
        std::smatch match;
        ASSERT_TRUE(std::regex_search(run.out, match, line)) << setting << "\n" << run.out;
        EXPECT_NEAR(std::stod(match[1]), costs.fixedMs, 0.1) << setting;
        EXPECT_NEAR(std::stod(match[2]), costs.perMegapixelMs, 0.1) << setting;
        EXPECT_NEAR(std::stod(match[3]), costs.perObjectMs, 0.001) << setting;
    }
}

TEST_F(ScalingReportTest, RowsCarryTheirRunsFiguresAndTheTextureRatios) {
    const ScriptRun& run = *run_;
    ASSERT_EQ(run.status, 0) << run.out;
    // 2560x1440 with 1000 objects, SSAO off: 40 + 25 x 3.6864 + 125 ms = 257.16 ms, 51.4 floors
    // of 5 ms, though two of the setting's three runs measured a floor of 20 ms.
    EXPECT_NE(run.out.find("| 1000 | 2560x1440 | off | 257.2 | 5.0 | 51.4 | 257.2 |"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("| 10 | 960x540 | on | 153.6 | 1.0 | 153.6 | 153.6 |"), std::string::npos) << run.out;
    // 128 textures at 1920x1080, SSAO on: twice the one-texture frame of 120 + 124.4 + 32 + 7 ms.
    EXPECT_NE(run.out.find("| 128 | 1920x1080 | on | 566.8 | 2.5 | 226.7 | 2.00 |"), std::string::npos) << run.out;
    EXPECT_TRUE(
        std::regex_search(run.out, std::regex{R"(\| 16 \| 960x540 \| off \| [0-9.]+ \| 1\.0 \| [0-9.]+ \| 1\.50 \|)"}))
        << run.out;
}

TEST_F(ScalingReportTest, DrawsTheChart) {
    const ScriptRun& run = *run_;
    ASSERT_EQ(run.status, 0) << run.out;
    int width = 0;
    int height = 0;
    int channels = 0;
    ASSERT_EQ(stbi_info((folder_->path() / "scaling.png").c_str(), &width, &height, &channels), 1) << run.out;
    EXPECT_EQ(width, 1500);
    EXPECT_EQ(height, 520);
}

TEST(ScalingReportEmptyTest, RefusesAFolderWithoutRuns) {
    const TempDir folder;
    const ScriptRun run = runReport(folder.path());
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.out.find("bench-scaling: no runs in"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace glk
