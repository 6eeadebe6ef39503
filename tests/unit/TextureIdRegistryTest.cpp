#include <string>

#include <gtest/gtest.h>

#include "assets/GlkTexture.h"

namespace glk {
namespace {

// The registry is process-wide and never cleared, so every case uses paths of its own and
// compares ids relative to each other rather than to absolute numbers.

TEST(TextureIdRegistryTest, NewPathsGetDenseIncreasingIdsAndKnownPathsKeepTheirs) {
    const uint32_t first = textureIdForPath("registry-dense/a.png");
    const uint32_t second = textureIdForPath("registry-dense/b.png");
    const uint32_t third = textureIdForPath("registry-dense/c.png");
    EXPECT_EQ(second, first + 1);
    EXPECT_EQ(third, first + 2);
    EXPECT_EQ(textureIdForPath("registry-dense/b.png"), second);
    EXPECT_EQ(textureIdForPath("registry-dense/a.png"), first);
    EXPECT_EQ(textureIdForPath("registry-dense/d.png"), first + 3) << "a repeated path must not advance the counter";
}

TEST(TextureIdRegistryTest, PathsAreComparedAsExactByteStrings) {
    const std::string spellings[] = {
        "registry-exact/x.png", "./registry-exact/x.png", "registry-exact\\x.png",
        "registry-exact/X.png", "registry-exact//x.png",  "registry-exact/x.png ",
    };
    const uint32_t base = textureIdForPath(spellings[0]);
    for (size_t i = 1; i < std::size(spellings); ++i) {
        EXPECT_EQ(textureIdForPath(spellings[i]), base + i) << spellings[i];
    }
}

}  // namespace
}  // namespace glk
