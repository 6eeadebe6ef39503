// Reading a scene file without models or a device: what the loader is handed, and how texts
// that are not a scene are classified.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>

#include <gtest/gtest.h>

#include "FixtureFiles.h"
#include "assets/SceneDescription.h"

namespace glk {
namespace {

using Problem = SceneDescription::Problem;

TEST(SceneDescriptionTest, ClassifiesTextsThatAreNoScene) {
    const struct {
        const char* name;
        std::string text;
        Problem problem;
    } cases[] = {
        {"empty", "", Problem::UNREADABLE},
        {"only white space", " \n\t", Problem::UNREADABLE},
        {"unclosed element", "<Scene><Light type=\"Point\">", Problem::UNREADABLE},
        {"truncated attribute", "<Scene><Light type=\"Po", Problem::UNREADABLE},
        {"two roots are fine, the first Scene counts", "<World/><Scene/>", Problem::NONE},
        {"Scene only nested", "<World><Scene/></World>", Problem::NO_SCENE_ELEMENT},
        {"names match with case", "<scene/>", Problem::NO_SCENE_ELEMENT},
        {"a NUL byte ends the text", std::string{"<Scene/>\0<Scene", 15}, Problem::NONE},
        {"a NUL byte inside an element", std::string{"<Sc\0ene/>", 9}, Problem::UNREADABLE},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const SceneDescription description = SceneDescription::parse(testCase.text);
        EXPECT_EQ(description.problem, testCase.problem);
        if (testCase.problem != Problem::NONE) {
            EXPECT_TRUE(description.lights.empty());
            EXPECT_TRUE(description.objects.empty());
        }
    }
}

// The loader must tell an absent element (keep the caller's value) from a present one with a
// missing attribute (take the format's default): both read as "no value" in a plain record.
TEST(SceneDescriptionTest, TellsAbsentElementsFromPresentOnesWithoutAttributes) {
    const SceneDescription absent = SceneDescription::parse("<Scene><Settings/><Camera><Transform/></Camera></Scene>");
    EXPECT_FALSE(absent.settings.autoCamera);
    EXPECT_FALSE(absent.settings.ssaoEnabled);
    EXPECT_FALSE(absent.settings.debugMode);
    EXPECT_FALSE(absent.camera.translation);
    EXPECT_FALSE(absent.camera.rotation);

    const SceneDescription bare = SceneDescription::parse(
        "<Scene><Settings><AutoCamera/><SSAO enabled=\"no\"/><DebugMode/></Settings>"
        "<Camera><Transform><Translation/><Rotation/></Transform></Camera></Scene>");
    EXPECT_EQ(bare.settings.autoCamera, true);
    EXPECT_EQ(bare.settings.ssaoEnabled, true);
    EXPECT_EQ(bare.settings.debugMode, 0);
    EXPECT_EQ(bare.camera.translation, glm::vec3(0.0f, -2.0f, -5.0f));
    EXPECT_EQ(bare.camera.rotation, glm::vec3(0.0f));
}

// The light set decides how many lights it keeps; the description keeps every one it read, so
// each still gets its console line.
TEST(SceneDescriptionTest, KeepsEveryPointLightAndEveryNamedModelInDocumentOrder) {
    std::string text = "<Scene>";
    for (int i = 0; i < 12; ++i) {
        text += "<Light type=\"Point\"><Position x=\"" + std::to_string(i) + "\"/></Light><Light type=\"Spot\"/>";
        text += "<GameObject model=\"m" + std::to_string(i) + ".obj\"/><GameObject/>";
    }
    const SceneDescription description = SceneDescription::parse(text + "</Scene>");
    ASSERT_EQ(description.lights.size(), 12u);
    ASSERT_EQ(description.objects.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(description.lights[i].position.x, static_cast<float>(i));
        EXPECT_EQ(description.objects[i].modelPath, "m" + std::to_string(i) + ".obj");
    }
}

// The XML library converts these without complaint; a transform or a light built from them
// would draw nothing, or turn the whole picture to nothing when it is the camera's.
TEST(SceneDescriptionTest, ValuesThatAreNoFiniteNumberKeepTheDefaults) {
    for (const char* value : {"nan", "NaN", "-nan", "inf", "-Infinity", "1e39", "-1e999"}) {
        SCOPED_TRACE(value);
        const std::string v = value;
        const SceneDescription description = SceneDescription::parse(
            "<Scene><Camera><Transform><Translation x=\"" + v + "\" y=\"" + v + "\" z=\"1\"/><Rotation y=\"" + v +
            "\"/></Transform></Camera><Light type=\"Point\"><Position z=\"" + v + "\"/><Color g=\"" + v +
            "\" intensity=\"" + v + "\"/></Light><GameObject model=\"m.obj\"><Transform><Translation x=\"" + v +
            "\"/><Rotation z=\"" + v + "\"/><Scale y=\"" + v + "\"/></Transform></GameObject></Scene>");
        EXPECT_EQ(description.camera.translation, glm::vec3(0.0f, -2.0f, 1.0f));
        EXPECT_EQ(description.camera.rotation, glm::vec3(0.0f));
        ASSERT_EQ(description.lights.size(), 1u);
        EXPECT_EQ(description.lights[0].position, glm::vec3(0.0f));
        EXPECT_EQ(description.lights[0].color, glm::vec3(1.0f));
        EXPECT_EQ(description.lights[0].intensity, 1.0f);
        ASSERT_EQ(description.objects.size(), 1u);
        EXPECT_EQ(description.objects[0].translation, glm::vec3(0.0f));
        EXPECT_EQ(description.objects[0].rotation, glm::vec3(0.0f));
        EXPECT_EQ(description.objects[0].scale, glm::vec3(1.0f));
    }
    // The largest float still reads as itself.
    const SceneDescription large = SceneDescription::parse(
        "<Scene><GameObject model=\"m.obj\"><Transform><Scale x=\"3.4e38\"/></Transform></GameObject></Scene>");
    ASSERT_EQ(large.objects.size(), 1u);
    EXPECT_EQ(large.objects[0].scale.x, 3.4e38f);
}

TEST(SceneDescriptionTest, ReadingTheFileGivesWhatParsingItsTextGives) {
    const std::string text =
        "<Scene><Settings><SSAO enabled=\"false\"/><DebugMode value=\"0x3\"/></Settings>"
        "<Light type=\"Point\"><Color r=\"0.5\" intensity=\"2\"/></Light>"
        "<GameObject model=\"a b/c.obj\"><Transform><Rotation y=\"1.5\"/><Scale z=\"3\"/></Transform></GameObject>"
        "</Scene>";
    const test::TempDir dir;
    test::writeTextFile(dir.file("scene.xml"), text);
    for (const SceneDescription& description : {SceneDescription::parse(text), SceneDescription::readFile(dir.file("scene.xml"))}) {
        EXPECT_EQ(description.problem, Problem::NONE);
        EXPECT_EQ(description.settings.ssaoEnabled, false);
        EXPECT_EQ(description.settings.debugMode, 3);
        EXPECT_FALSE(description.settings.autoCamera);
        ASSERT_EQ(description.lights.size(), 1u);
        EXPECT_EQ(description.lights[0].color, glm::vec3(0.5f, 1.0f, 1.0f));
        EXPECT_EQ(description.lights[0].intensity, 2.0f);
        ASSERT_EQ(description.objects.size(), 1u);
        EXPECT_EQ(description.objects[0].modelPath, "a b/c.obj");
        EXPECT_EQ(description.objects[0].rotation, glm::vec3(0.0f, 1.5f, 0.0f));
        EXPECT_EQ(description.objects[0].scale, glm::vec3(1.0f, 1.0f, 3.0f));
    }
    EXPECT_EQ(SceneDescription::readFile(dir.file("missing.xml")).problem, Problem::UNREADABLE);
}

// Opening a fifo for reading waits for a writer; a device may never end. Neither is opened.
TEST(SceneDescriptionTest, ReadsOnlyRegularFilesAndNeverWaitsOnAFifo) {
    using namespace std::chrono_literals;
    const test::TempDir dir;
    test::writeTextFile(dir.file("scene.xml"), "<Scene><GameObject model=\"m.obj\"/></Scene>");
    std::filesystem::create_symlink(dir.file("scene.xml"), dir.file("link.xml"));
    std::filesystem::create_directory(dir.file("folder.xml"));
    const std::string fifo = dir.file("fifo.xml");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    auto reading = std::async(std::launch::async, [&] { return SceneDescription::readFile(fifo); });
    if (reading.wait_for(20s) != std::future_status::ready) {
        // Let the blocked open return (a writer appears and goes), so the test fails instead of hanging.
        const int writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            close(writer);
        }
        ADD_FAILURE() << "reading a fifo did not return";
    }
    EXPECT_EQ(reading.get().problem, Problem::UNREADABLE);

    EXPECT_EQ(SceneDescription::readFile(dir.file("folder.xml")).problem, Problem::UNREADABLE);
    EXPECT_EQ(SceneDescription::readFile("/dev/zero").problem, Problem::UNREADABLE);
    const SceneDescription linked = SceneDescription::readFile(dir.file("link.xml"));
    EXPECT_EQ(linked.problem, Problem::NONE);
    EXPECT_EQ(linked.objects.size(), 1u);
}

}  // namespace
}  // namespace glk
