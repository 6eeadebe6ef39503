#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "E2eHarness.h"
#include "gpu/GlkDevice.h"

namespace glk::test {
namespace {

// How the Vulkan loader is made to see no usable GPU, and the one message the program must
// leave on standard error.
struct NoGpuCase {
    const char* name;
    const char* driverList;  // given to both VK_DRIVER_FILES and the older VK_ICD_FILENAMES
    const char* message;
    bool reportsExtensions;  // the instance exists, so the extension report is already out
};

const NoGpuCase NO_GPU_CASES[] = {
    {"NoDriverAtAll", "/nonexistent/glimmerkiln-no-driver.json", "failed to create instance!", false},
    // Mesa's Intel driver loads fine but finds no Intel hardware: the instance has zero GPUs.
    {"DriverWithoutHardware", "/usr/share/vulkan/icd.d/intel_icd.json", "failed to find GPUs with Vulkan support!",
     true},
};

// Keeps the discovered test names readable and stable.
void PrintTo(const NoGpuCase& testCase, std::ostream* out) { *out << testCase.name; }

class StartupFailureTest : public ::testing::TestWithParam<NoGpuCase> {};

TEST_P(StartupFailureTest, EndsWithStatusOneAndTheMessageAsOnlyErrorLine) {
    const NoGpuCase& testCase = GetParam();
    if (testCase.reportsExtensions && !std::filesystem::exists(testCase.driverList)) {
        GTEST_SKIP() << testCase.driverList << " is not installed";
    }
    E2eHarness::Options options;
    options.environment = {{"VK_DRIVER_FILES", testCase.driverList}, {"VK_ICD_FILENAMES", testCase.driverList}};
    E2eHarness program{options};
    const ProgramExit exit = program.waitForExit();
    ASSERT_TRUE(exit.exitedInTime) << program.transcript();
    if (exit.out.find("Device count: ") != std::string::npos) {
        GTEST_SKIP() << "this machine has hardware for " << testCase.driverList;
    }
    EXPECT_FALSE(exit.signaled);
    EXPECT_EQ(exit.status, 1);

    // With validation built in, the loader's own complaints reach the debug messenger that is
    // chained into instance creation, so they come out as validation lines before the error.
    const std::vector<std::string> errLines = exit.errLines();
    ASSERT_FALSE(errLines.empty());
    EXPECT_EQ(errLines.back(), testCase.message);
    EXPECT_TRUE(exit.err.ends_with("\n"));
    for (size_t i = 0; i + 1 < errLines.size(); ++i) {
        EXPECT_TRUE(GlkDevice::VALIDATION_ENABLED && errLines[i].starts_with("validation layer: "))
            << "unexpected line on standard error: " << errLines[i];
    }

    const std::vector<std::string> outLines = exit.outLines();
    if (testCase.reportsExtensions) {
        ASSERT_FALSE(outLines.empty());
        EXPECT_EQ(outLines.front(), "available extensions:");
        EXPECT_TRUE(outLines.back().starts_with("\t")) << "nothing may follow the extension report";
    } else {
        EXPECT_EQ(exit.out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(NoGpu, StartupFailureTest, ::testing::ValuesIn(NO_GPU_CASES),
                         [](const auto& param) { return std::string{param.param.name}; });

}  // namespace
}  // namespace glk::test
