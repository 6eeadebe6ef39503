// Reading texture files: only regular files are opened, none over the size limit is read, and a
// refusal says why in a few words.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assets/DecodedImage.h"

namespace glk {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr uint64_t MIB = 1024 * 1024;

Bytes corpusFile(const std::string& name) {
    std::ifstream file{std::string{GLK_SOURCE_DIR} + "/tests/fuzz/corpus/texture/" + name, std::ios::binary};
    EXPECT_TRUE(file) << name;
    return {std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
}

class DecodedImageFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "glk-texture-files-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path write(const std::string& name, const Bytes& bytes) const {
        const fs::path path = folder_ / name;
        std::ofstream{path, std::ios::binary}.write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    fs::path folder_;
};

struct Result {
    bool decoded;
    std::string whyNot;
};

// Safety bound only: a call that waits on a named pipe would never come back at all.
constexpr auto NO_WAIT_BOUND = std::chrono::seconds{20};

Result readWithin(const fs::path& path, uint32_t maxDimension) {
    auto pending = std::async(std::launch::async, [path, maxDimension] {
        std::string whyNot;
        const bool decoded = DecodedImage::fromFile(path.string(), maxDimension, &whyNot).has_value();
        return Result{decoded, whyNot};
    });
    if (pending.wait_for(NO_WAIT_BOUND) != std::future_status::ready) {
        // Give a call stuck opening a named pipe its writer, so that the test can end.
        const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            ::close(writer);
        }
        ADD_FAILURE() << path << " made the call wait";
    }
    return pending.get();
}

TEST_F(DecodedImageFileTest, RefusesWhatIsNoRegularFileWithoutWaitingOrReadingIt) {
    const fs::path pipe = folder_ / "texture.png";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const fs::path linkToPipe = folder_ / "link.png";
    fs::create_symlink(pipe, linkToPipe);
    const struct {
        fs::path path;
        const char* reason;
    } cases[] = {
        {pipe, "not a regular file (a named pipe)"},
        {linkToPipe, "not a regular file (a named pipe)"},
        {"/dev/zero", "not a regular file (a character device)"},  // read, it never ends
        {"/dev/urandom", "not a regular file (a character device)"},
        {folder_, "not a regular file (a folder)"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.path);
        const Result result = readWithin(testCase.path, 16384);
        EXPECT_FALSE(result.decoded);
        EXPECT_EQ(result.whyNot, testCase.reason);
    }
}

TEST_F(DecodedImageFileTest, ReadsRegularFilesAlsoThroughALinkAndSaysWhyOthersGiveNoImage) {
    const fs::path image = write("grey.pgm", corpusFile("grey.pgm"));
    const fs::path link = folder_ / "link.pgm";
    fs::create_symlink(image, link);
    const fs::path empty = write("empty.png", {});
    const struct {
        fs::path path;
        const char* reason;  // nullptr: decodes
    } cases[] = {
        {image, nullptr},
        {link, nullptr},
        {folder_ / "missing.png", "no such file"},
        {image / "inside.png", "no such file"},  // a file taken for a folder
        {empty, "the file is empty"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.path);
        const Result result = readWithin(testCase.path, 16384);
        EXPECT_EQ(result.decoded, testCase.reason == nullptr) << result.whyNot;
        if (testCase.reason != nullptr) {
            EXPECT_EQ(result.whyNot, testCase.reason);
        }
    }
}

// The limit is the device's largest image in 8-bit RGBA, a sixteenth more and 1 MiB, below the
// 2 GiB the decoder can take at all.
TEST_F(DecodedImageFileTest, RefusesFilesOverTheSizeLimitBeforeReadingThem) {
    EXPECT_EQ(DecodedImage::maxFileBytes(16384), 1089 * MIB);
    EXPECT_EQ(DecodedImage::maxFileBytes(8192), 273 * MIB);
    EXPECT_EQ(DecodedImage::maxFileBytes(16), MIB + 1088);
    EXPECT_EQ(DecodedImage::maxFileBytes(32768), 2047 * MIB);
    EXPECT_EQ(DecodedImage::maxFileBytes(UINT32_MAX), 2047 * MIB);

    // Bytes after a PNG's end chunk are ignored, so padding changes only the file's size.
    Bytes atLimit = corpusFile("zlib-rgba.png");  // 8 x 8
    atLimit.resize(DecodedImage::maxFileBytes(16), 0);
    Bytes overLimit = atLimit;
    overLimit.push_back(0);
    EXPECT_TRUE(readWithin(write("at-limit.png", atLimit), 16).decoded);
    const Result over = readWithin(write("over-limit.png", overLimit), 16);
    EXPECT_FALSE(over.decoded);
    EXPECT_EQ(over.whyNot, "the file is larger than the 1 MiB a texture may have");
    std::string whyNot;
    EXPECT_FALSE(DecodedImage::fromBytes(overLimit, 16, &whyNot));
    EXPECT_EQ(whyNot, over.whyNot);

    // A sparse file of 3 GiB takes no room on the disk; read, it would take 3 GiB of memory.
    const fs::path huge = write("huge.png", corpusFile("zlib-rgba.png"));
    fs::resize_file(huge, 3 * 1024 * MIB);
    const Result refused = readWithin(huge, 16384);
    EXPECT_FALSE(refused.decoded);
    EXPECT_EQ(refused.whyNot, "the file is larger than the 1089 MiB a texture may have");
}

}  // namespace
}  // namespace glk
