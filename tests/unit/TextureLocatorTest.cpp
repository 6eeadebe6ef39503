#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FixtureFiles.h"
#include "assets/TextureLocator.h"

namespace glk::test {
namespace {

// A model folder as exporters leave them: a texture beside the model, one in a sub-folder
// with capitals in its name, and two files that differ only in case.
class TextureLocatorTest : public ::testing::Test {
protected:
    TextureLocatorTest() {
        std::filesystem::create_directories(dir.path() / "maps");
        for (const char* name : {"wood.png", "maps/Stone.PNG", "twin.png", "TWIN.png"}) {
            writeTextFile(dir.path() / name, "");
        }
    }

    std::string in(const std::string& name) const { return dir.path().string() + "/" + name; }

    TempDir dir;
};

TEST_F(TextureLocatorTest, TriesThePathAsWrittenThenSlashesThenLetterCaseThenTheModelsFolder) {
    // Letter case is matched folder by folder; "." and ".." are taken as they are.
    const struct {
        const char* name;
        std::string written;
        // Each after the model's folder and a slash, absolute paths too (as written, they are
        // read inside the model's folder).
        std::vector<std::string> expected;
    } cases[] = {
        {"as written", "wood.png", {"wood.png"}},
        {"backslashes", "maps\\Stone.PNG", {"maps\\Stone.PNG", "maps/Stone.PNG", "Stone.PNG"}},
        {"another letter case", "maps/stone.png", {"maps/stone.png", "maps/Stone.PNG", "stone.png"}},
        {"file name in capitals", "WOOD.PNG", {"WOOD.PNG", "wood.png"}},
        {"folder and file in another case", "MAPS\\STONE.png",
         {"MAPS\\STONE.png", "MAPS/STONE.png", "maps/Stone.PNG", "STONE.png"}},
        {"up and down again", "./MAPS/../Maps/stone.PNG",
         {"./MAPS/../Maps/stone.PNG", "./maps/../maps/Stone.PNG", "stone.PNG"}},
        {"another machine's folder", "C:\\Users\\author\\Desktop\\wood.png",
         {"C:\\Users\\author\\Desktop\\wood.png", "C:/Users/author/Desktop/wood.png", "wood.png"}},
        {"another machine's absolute path", "/home/author/textures/WOOD.png",
         {"/home/author/textures/WOOD.png", "WOOD.png", "wood.png"}},
        {"a folder that is not there", "textures/wood.png", {"textures/wood.png", "wood.png"}},
        // Several files match without regard to case: the first in name order, every time.
        {"two files differing in case", "Twin.png", {"Twin.png", "TWIN.png"}},
        {"missing everywhere", "nowhere.png", {"nowhere.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> expected;
        for (const std::string& relative : c.expected) {
            expected.push_back(in(relative));
        }
        EXPECT_EQ(TextureLocator::candidatePaths(dir.path().string(), c.written), expected);
    }
}

// A model named without a folder has the working directory as its folder, written ".".
TEST_F(TextureLocatorTest, AModelInTheWorkingDirectoryLooksThere) {
    const ScopedWorkingDirectory inDir{dir.path()};
    EXPECT_EQ(TextureLocator::candidatePaths(".", "maps/STONE.png"),
              (std::vector<std::string>{"./maps/STONE.png", "./maps/Stone.PNG", "./STONE.png"}));
}

}  // namespace
}  // namespace glk::test
