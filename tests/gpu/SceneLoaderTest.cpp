/*
 * Runs the scene loader on small XML files written to a temporary folder and checks both what it
 * leaves in its outputs and what it prints. Most tests wrap a body in a Scene element and pass it
 * to load, which writes it to disk and goes on through loadFile; the returned LoadedScene is then
 * compared with literal expectations. Console text is captured around the loader call, so
 * comparing a whole stream also shows that nothing further was printed. Object ids are checked
 * relative to the camera object, which exists before the loader starts.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <assimp/Importer.hpp>

#include "E2eHarness.h"

#include "FixtureFiles.h"
#include "GpuFixture.h"
#include "assets/GlkModel.h"
#include "assets/SceneLoader.h"

namespace glk::test {
namespace {

// Holds the outputs of one loadScene call together with its console text. The camera's initializer
// calls create() while the struct is being built, so the camera has its id before the loader makes
// an object, and the first object the loader creates is expected at camera.id + 1.
struct LoadedScene {
    std::vector<GlkGameObject> objects;
    GlkGameObject camera = GlkGameObject::create();
    SceneLights lights;
    SceneSettings settings;
    std::string out;
    std::string err;
};

// The body goes in unescaped, so it has to be well-formed XML by itself. An empty body gives a
// Scene with no child elements, which the tables use for their "nothing present" cases.
std::string scene(const std::string& body) { return "<?xml version=\"1.0\"?>\n<Scene>\n" + body + "\n</Scene>\n"; }

// Compares exactly, without a tolerance. That works because the expected values are the same
// literals as in the XML, or plain defaults, with no arithmetic in between. A mismatch doesn't end
// the test, so the remaining vectors are still checked.
void expectVec3(glm::vec3 actual, glm::vec3 expected, const char* what) {
    EXPECT_EQ(actual, expected) << what << " is (" << actual.x << "," << actual.y << "," << actual.z << ")";
}

class SceneLoaderTest : public GpuTest {
protected:
    // The caller's settings go in first, so a test can tell a value the loader wrote from one it
    // left alone. The capture starts after the scene object is built and its text is read before
    // it goes out of scope.
    LoadedScene loadFile(const std::string& path, SceneSettings initial = {}) {
        LoadedScene loaded;
        loaded.settings = initial;
        const CapturedConsole console;
        loadScene(device(), path, loaded.objects, loaded.camera, loaded.lights, loaded.settings);
        loaded.out = console.out();
        loaded.err = console.err();
        return loaded;
    }

    // Each call overwrites the same scene.xml, so the table tests can call it in a loop and every
    // case reads its own body. The file sits at the top of the temporary folder, which makes that
    // folder the scene's folder when models are searched for.
    LoadedScene load(const std::string& xml, SceneSettings initial = {}) {
        writeTextFile(dir.file("scene.xml"), xml);
        return loadFile(dir.file("scene.xml"), initial);
    }

    // Writes a model with three vertices and one face, and returns its full path, ready for a
    // model attribute. Tests that name the file relative to the working directory ignore the
    // result.
    std::string writeTriangle(const std::string& name) {
        writeTextFile(dir.file(name), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
        return dir.file(name);
    }

    TempDir dir;
};

// The brace lists give auto camera, SSAO and debug mode, in that order. Starting values are chosen
// to expose untouched fields: the "any non-zero integer" case starts with debug mode 5 and has no
// DebugMode element, so 5 must still be there afterwards.
struct SettingsCase {
    const char* name;
    const char* body;
    SceneSettings initial;
    SceneSettings expected;
};

// A present element with a missing or unreadable attribute takes the file format's default
// (true, true, 0); an absent element leaves the caller's value alone.
const SettingsCase SETTINGS_CASES[] = {
    {"word true, integer one, hexadecimal",
     R"(<Settings><AutoCamera enabled="True"/><SSAO enabled="1"/><DebugMode value="0x2"/></Settings>)",
     {false, false, 0},
     {true, true, 2}},
    {"false spellings and a negative integer",
     R"(<Settings><AutoCamera enabled="FALSE"/><SSAO enabled="false"/><DebugMode value="-3"/></Settings>)",
     {true, true, 0},
     {false, false, -3}},
    {"any non-zero integer is true", R"(<Settings><AutoCamera enabled="7"/><SSAO enabled="0"/></Settings>)",
     {false, true, 5},
     {true, false, 5}},
    {"unreadable values",
     R"(<Settings><AutoCamera enabled="yes"/><SSAO enabled="fAlse"/><DebugMode value="two"/></Settings>)",
     {false, false, 7},
     {true, true, 0}},
    {"attributes missing", "<Settings><AutoCamera/><SSAO/><DebugMode/></Settings>", {false, false, 7}, {true, true, 0}},
    {"no settings element", "", {false, false, 7}, {false, false, 7}},
    {"names are matched with case", R"(<settings><AutoCamera enabled="1"/></settings><Settings><ssao enabled="1"/></Settings>)",
     {false, false, 7},
     {false, false, 7}},
    {"only the first element of a name counts",
     R"(<Settings><AutoCamera enabled="false"/><AutoCamera enabled="true"/><DebugMode value="1"/></Settings>
        <Settings><DebugMode value="3"/><SSAO enabled="false"/></Settings>)",
     {true, true, 0},
     {false, true, 1}},
};

TEST_F(SceneLoaderTest, ReadsSettingsWithTheXmlLibrarysConversions) {
    for (const SettingsCase& testCase : SETTINGS_CASES) {
        SCOPED_TRACE(testCase.name);
        const LoadedScene loaded = load(scene(testCase.body), testCase.initial);
        EXPECT_EQ(loaded.settings.autoCamera, testCase.expected.autoCamera);
        EXPECT_EQ(loaded.settings.ssaoEnabled, testCase.expected.ssaoEnabled);
        EXPECT_EQ(loaded.settings.debugMode, testCase.expected.debugMode);
        // Missing and unreadable values fall back without a message, so both streams have to stay
        // empty in every case.
        EXPECT_EQ(loaded.out + loaded.err, "");
    }
}

// Scale is left out of the cases because none of them may change it; the test checks it against
// one directly.
struct CameraCase {
    const char* name;
    const char* body;
    glm::vec3 translation;
    glm::vec3 rotation;
};

// Two kinds of default meet here. Once a Translation element is present, each missing or
// unreadable axis becomes 0, -2 or -5 for x, y and z, so y="up" z="4" gives (0, -2, 4). Without
// that element the camera keeps its own zero translation. Missing rotation axes become 0.
const CameraCase CAMERA_CASES[] = {
    {"translation with only x", R"(<Camera><Transform><Translation x="3"/></Transform></Camera>)", {3, -2, -5}, {0, 0, 0}},
    {"full transform",
     R"(<Camera><Transform><Translation x="1" y="-1.5" z="4"/><Rotation x="0.25" y="-0.5" z="2"/></Transform></Camera>)",
     {1, -1.5f, 4},
     {0.25f, -0.5f, 2}},
    {"unreadable coordinate", R"(<Camera><Transform><Translation y="up" z="4"/></Transform></Camera>)", {0, -2, 4}, {0, 0, 0}},
    {"rotation only", R"(<Camera><Transform><Rotation y="1.5"/></Transform></Camera>)", {0, 0, 0}, {0, 1.5f, 0}},
    {"camera without transform", "<Camera/>", {0, 0, 0}, {0, 0, 0}},
    {"transform without translation", "<Camera><Transform/></Camera>", {0, 0, 0}, {0, 0, 0}},
    {"no camera", "", {0, 0, 0}, {0, 0, 0}},
};

// Each case gets a new LoadedScene and with it a new camera, so a position set by one case can't
// show up in the next.
TEST_F(SceneLoaderTest, PlacesTheCameraObject) {
    for (const CameraCase& testCase : CAMERA_CASES) {
        SCOPED_TRACE(testCase.name);
        const LoadedScene loaded = load(scene(testCase.body));
        expectVec3(loaded.camera.transform.translation, testCase.translation, "translation");
        expectVec3(loaded.camera.transform.rotation, testCase.rotation, "rotation");
        expectVec3(loaded.camera.transform.scale, {1, 1, 1}, "scale");
        EXPECT_EQ(loaded.out + loaded.err, "");
    }
}

// The out text is the complete expected output, and an empty light list means that no light may be
// added. Each expected light lists position with w = 1, color, intensity and scaled intensity; the
// empty braces at the end are for a part the test doesn't compare.
struct LightCase {
    const char* name;
    const char* body;
    const char* out;
    std::vector<PointLight> lights;
};

// Position axes default to 0, color channels and intensity to 1, and the scaled intensity is ten
// times the intensity: 3 gives 30 and the default gives 10. Rounding affects the printed line
// alone: 0.123456789 prints as 0.123457 while the stored float is compared at full precision. Type
// and element names must match exactly, so "point", "Point " and a lower-case light element add
// nothing.
const LightCase LIGHT_CASES[] = {
    {"full light",
     R"(<Light type="Point"><Position x="1.5" y="-2" z="0"/><Color r="0.25" g="0.5" b="0.75" intensity="3"/></Light>)",
     "Loaded Point Light at 1.5,-2,0\n",
     {{{1.5f, -2, 0, 1}, {0.25f, 0.5f, 0.75f}, 3, 30, {}}}},
    {"defaults", R"(<Light type="Point"/>)", "Loaded Point Light at 0,0,0\n", {{{0, 0, 0, 1}, {1, 1, 1}, 1, 10, {}}}},
    {"partial elements", R"(<Light type="Point"><Position y="-4"/><Color r="0.5"/></Light>)",
     "Loaded Point Light at 0,-4,0\n",
     {{{0, -4, 0, 1}, {0.5f, 1, 1}, 1, 10, {}}}},
    {"six significant digits", R"(<Light type="Point"><Position x="0.123456789" y="-1234567" z="100"/></Light>)",
     "Loaded Point Light at 0.123457,-1.23457e+06,100\n",
     {{{0.123456789f, -1234567, 100, 1}, {1, 1, 1}, 1, 10, {}}}},
    {"other types are skipped silently",
     R"(<Light type="point"/><Light/><Light type="Spot"/><Light type="Point "/><light type="Point"/>)", "", {}},
};

TEST_F(SceneLoaderTest, AddsPointLightsAndReportsEach) {
    for (const LightCase& testCase : LIGHT_CASES) {
        SCOPED_TRACE(testCase.name);
        const LoadedScene loaded = load(scene(testCase.body));
        EXPECT_EQ(loaded.out, testCase.out);
        EXPECT_EQ(loaded.err, "");
        // A wrong count has to end the test here, because the loop below indexes the loaded lights
        // by the expected count.
        ASSERT_EQ(loaded.lights.count(), testCase.lights.size());
        for (size_t i = 0; i < testCase.lights.size(); ++i) {
            const PointLight& light = loaded.lights.light(i);
            const PointLight& expected = testCase.lights[i];
            EXPECT_EQ(light.position, expected.position);
            EXPECT_EQ(light.color, expected.color);
            EXPECT_EQ(light.intensity, expected.intensity);
            EXPECT_EQ(light.scaledIntensity, expected.scaledIntensity);
        }
    }
}

// Each light carries its index as x, which shows which ones were kept: 0 to 9 stay in order, while
// 10 and 11 are dropped but still get their console line. The number of lights written must stay
// above MAX_LIGHTS for the limit to be exercised.
TEST_F(SceneLoaderTest, ReportsEveryLightButKeepsTheFirstTen) {
    std::string body;
    std::string expectedOut;
    for (int i = 0; i < 12; ++i) {
        body += "<Light type=\"Point\"><Position x=\"" + std::to_string(i) + "\"/></Light>\n";
        expectedOut += "Loaded Point Light at " + std::to_string(i) + ",0,0\n";
    }
    const LoadedScene loaded = load(scene(body));
    EXPECT_EQ(loaded.out, expectedOut);
    ASSERT_EQ(loaded.lights.count(), SceneLights::MAX_LIGHTS);
    for (size_t i = 0; i < SceneLights::MAX_LIGHTS; ++i) {
        EXPECT_EQ(loaded.lights.light(i).position.x, static_cast<float>(i));
    }
}

TEST_F(SceneLoaderTest, FileProblemsAreReportedOnceAndLoadNothing) {
    // The Light element is never closed, so parsing fails, and the loader reports that with the
    // same message as a file that doesn't exist.
    writeTextFile(dir.file("malformed.xml"), "<Scene><Light type=\"Point\"></Scene>");
    // The Scene element sits below another root. It must not be found there, since only a Scene at
    // the top level counts.
    writeTextFile(dir.file("noscene.xml"), "<World><Scene/></World>");
    writeTextFile(dir.file("empty.xml"), "<Scene/>");
    writeTextFile(dir.file("lowercase.xml"), "<scene><Light type=\"Point\"/></scene>");
    // The last entry is the counterpart to the others: an empty Scene is valid, so it loads
    // nothing and reports nothing.
    const struct {
        std::string path;
        std::string err;
    } cases[] = {
        {dir.file("missing.xml"), "Failed to load scene file: " + dir.file("missing.xml") + "\n"},
        {dir.file("malformed.xml"), "Failed to load scene file: " + dir.file("malformed.xml") + "\n"},
        {dir.file("noscene.xml"), "No Scene element found in file: " + dir.file("noscene.xml") + "\n"},
        {dir.file("lowercase.xml"), "No Scene element found in file: " + dir.file("lowercase.xml") + "\n"},
        {dir.file("empty.xml"), ""},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.path);
        // These settings differ from the file format's defaults of true, true and 0, so a loader
        // that wrote defaults before noticing the problem would be caught by the checks below.
        const LoadedScene loaded = loadFile(testCase.path, {false, false, 7});
        EXPECT_EQ(loaded.err, testCase.err);
        EXPECT_EQ(loaded.out, "");
        EXPECT_TRUE(loaded.objects.empty());
        EXPECT_EQ(loaded.lights.count(), 0u);
        EXPECT_FALSE(loaded.settings.autoCamera);
        EXPECT_EQ(loaded.settings.debugMode, 7);
        expectVec3(loaded.camera.transform.translation, {0, 0, 0}, "camera translation");
    }
}

// The expected message is taken from Assimp itself by importing the same missing path, so the
// library's wording isn't fixed in the test. With a camera id of 4, the failed object uses up 5
// and the good one gets 6.
TEST_F(SceneLoaderTest, AFailedModelIsReportedWithTheImportersTextAndKeepsItsId) {
    const std::string missing = dir.file("missing.obj");
    const std::string good = writeTriangle("good.obj");
    Assimp::Importer importer;
    importer.ReadFile(missing, 0);
    const std::string importerText = importer.GetErrorString();

    // The camera object takes its id just before the loader runs, like the application's.
    const LoadedScene loaded = load(scene("<GameObject model=\"" + missing + "\"/>\n<GameObject model=\"" + good + "\"/>"));
    EXPECT_EQ(loaded.err, "Failed to load model: " + missing + " Error: " + importerText + "\n");
    EXPECT_EQ(loaded.out, "Loaded object: " + good + "\n");
    ASSERT_EQ(loaded.objects.size(), 1u);
    EXPECT_EQ(loaded.objects[0].id, loaded.camera.id + 2) << "the failed object must still use up an id";
    ASSERT_NE(loaded.objects[0].model, nullptr);
    EXPECT_EQ(loaded.objects[0].model->meshes().size(), 1u);
}

TEST_F(SceneLoaderTest, AModelWhoseTextureFailsIsReportedWithTheTextureError) {
    // The geometry and the material file are both valid, so the texture is the one thing that can
    // fail. That is enough to drop the whole object: no "Loaded object" line appears and the
    // object list stays empty.
    writeTextFile(dir.file("lost.obj"), "mtllib lost.mtl\nusemtl t\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    writeTextFile(dir.file("lost.mtl"), "newmtl t\nmap_Kd nowhere.png\n");
    const LoadedScene loaded = load(scene("<GameObject model=\"" + dir.file("lost.obj") + "\"/>"));
    // The second line names the texture as the material wrote it and every path tried.
    EXPECT_EQ(loaded.err, "Failed to load model: " + dir.file("lost.obj") +
                              " Error: failed to load texture image!\ntexture \"nowhere.png\" not loaded: tried \"" +
                              dir.file("nowhere.png") + "\": no such file\n");
    EXPECT_EQ(loaded.out, "");
    EXPECT_TRUE(loaded.objects.empty());
}

// The first object has no attribute and the second spells it with a capital M, which doesn't
// match. The third then gets camera.id + 1, which shows that the two before it took no id, unlike
// an object whose model fails to load.
TEST_F(SceneLoaderTest, GameObjectsWithoutAModelAreSkippedSilentlyWithoutTakingAnId) {
    const std::string good = writeTriangle("good.obj");
    const LoadedScene loaded =
        load(scene("<GameObject/>\n<GameObject Model=\"" + good + "\"/>\n<GameObject model=\"" + good + "\"/>"));
    EXPECT_EQ(loaded.err, "");
    EXPECT_EQ(loaded.out, "Loaded object: " + good + "\n");
    ASSERT_EQ(loaded.objects.size(), 1u);
    EXPECT_EQ(loaded.objects[0].id, loaded.camera.id + 1);
}

TEST_F(SceneLoaderTest, ReadsEachObjectsTransformWithItsDefaults) {
    const std::string model = writeTriangle("tri.obj");
    const std::string path = " model=\"" + model + "\"";
    // The third object combines two edge cases: an unreadable y becomes 0, and a Scale placed
    // outside Transform is ignored. Missing axes become 0 for translation and rotation and 1 for
    // scale, so the camera's -2 and -5 don't apply to objects.
    const LoadedScene loaded = load(scene(
        "<GameObject" + path + "><Transform><Scale x=\"2\"/></Transform></GameObject>\n"
        "<GameObject" + path + "><Transform><Translation x=\"1\" y=\"-2\" z=\"3.5\"/><Rotation z=\"0.5\"/>"
        "<Scale x=\"0.5\" y=\"0.25\" z=\"4\"/></Transform></GameObject>\n"
        "<GameObject" + path + "><Transform><Translation y=\"bad\"/></Transform><Scale x=\"9\"/></GameObject>\n"
        "<GameObject" + path + "/>"));
    ASSERT_EQ(loaded.objects.size(), 4u);
    const struct {
        glm::vec3 translation;
        glm::vec3 rotation;
        glm::vec3 scale;
    } expected[] = {
        {{0, 0, 0}, {0, 0, 0}, {2, 1, 1}},
        {{1, -2, 3.5f}, {0, 0, 0.5f}, {0.5f, 0.25f, 4}},
        {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
        {{0, 0, 0}, {0, 0, 0}, {1, 1, 1}},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const GlkGameObject& object = loaded.objects[i];
        expectVec3(object.transform.translation, expected[i].translation, "translation");
        expectVec3(object.transform.rotation, expected[i].rotation, "rotation");
        expectVec3(object.transform.scale, expected[i].scale, "scale");
        expectVec3(object.color, {0, 0, 0}, "color");
    }
    // All four objects name the same model file, and each still has to get an id of its own, one
    // higher than the object before.
    for (size_t i = 1; i < loaded.objects.size(); ++i) {
        EXPECT_EQ(loaded.objects[i].id, loaded.objects[i - 1].id + 1) << "ids follow document order";
    }
}

// One import per file: the objects share its model (and its GPU buffers) but keep their own ids,
// transforms, console lines and order, whichever spelling of the file each one uses.
TEST_F(SceneLoaderTest, ObjectsThatNameOneModelFileShareOneModel) {
    const std::string model = writeTriangle("shared.obj");
    writeTriangle("other.obj");
    // The relative names below are resolved against the working directory, so it has to be the
    // folder that holds the models while the loader runs.
    const ScopedWorkingDirectory inDir{dir.path()};
    // Four of the five names lead to shared.obj: plain, with a leading dot, absolute, and by way
    // of a subfolder. The different file sits in the middle, so sharing has to work across it and
    // not just between neighbours.
    const std::vector<std::string> names{"shared.obj", "./shared.obj", "other.obj", model, "sub/../shared.obj"};
    // On POSIX systems a lookup of "sub/../shared.obj" passes through sub, so the folder has to
    // exist for that spelling to open.
    std::filesystem::create_directories(dir.path() / "sub");
    std::string body;
    std::string expectedOut;
    for (size_t i = 0; i < names.size(); ++i) {
        body += "<GameObject model=\"" + names[i] + "\"><Transform><Translation x=\"" + std::to_string(i) +
                "\"/></Transform></GameObject>\n";
        expectedOut += "Loaded object: " + names[i] + "\n";
    }
    const LoadedScene loaded = load(scene(body));
    EXPECT_EQ(loaded.err, "");
    EXPECT_EQ(loaded.out, expectedOut);
    ASSERT_EQ(loaded.objects.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_NE(loaded.objects[i].model, nullptr);
        // Sharing a model doesn't save an id: the object at index 3 is expected at camera.id + 4
        // although its model was already loaded.
        EXPECT_EQ(loaded.objects[i].id, loaded.camera.id + 1 + i);
        EXPECT_EQ(loaded.objects[i].transform.translation.x, static_cast<float>(i));
        if (names[i] != "other.obj") {
            EXPECT_EQ(loaded.objects[i].model, loaded.objects[0].model);
        }
    }
    // Both files have the same contents, so this shows that models are shared by file and not by
    // geometry.
    EXPECT_NE(loaded.objects[2].model, loaded.objects[0].model);
    // Objects 0, 1, 3 and 4 each hold one reference. Anything that kept the model beyond the load,
    // such as a lasting cache, would raise the count above 4.
    EXPECT_EQ(loaded.objects[0].model.use_count(), 4) << "held by its four objects and nothing else";
}

// A file that failed is not imported again, yet every object that names it says so in its own
// line, and each takes its id.
TEST_F(SceneLoaderTest, AFailedModelIsReportedForEveryObjectThatNamesIt) {
    writeTextFile(dir.file("broken.xyz"), "no model format reads this\n");
    writeTriangle("good.obj");
    const ScopedWorkingDirectory inDir{dir.path()};
    const LoadedScene loaded = load(scene("<GameObject model=\"broken.xyz\"/><GameObject model=\"good.obj\"/>"
                                          "<GameObject model=\"./broken.xyz\"/><GameObject model=\"broken.xyz\"/>"));
    // Three of the four objects name the broken file, so three lines are expected, in document
    // order and with the good object between the first and second.
    const std::vector<std::string> errLines = splitLines(loaded.err);
    ASSERT_EQ(errLines.size(), 3u) << loaded.err;
    // The reason is cut from the first line, starting at " Error: ", and appended to the other
    // names below. The later lines must therefore repeat the first failure's text word for word
    // and change only the spelling of the path.
    const std::string reason = errLines[0].substr(errLines[0].find(" Error: "));
    EXPECT_TRUE(errLines[0].starts_with("Failed to load model: broken.xyz Error: ")) << errLines[0];
    EXPECT_EQ(errLines[1], "Failed to load model: ./broken.xyz" + reason);
    EXPECT_EQ(errLines[2], "Failed to load model: broken.xyz" + reason);
    EXPECT_EQ(loaded.out, "Loaded object: good.obj\n");
    ASSERT_EQ(loaded.objects.size(), 1u);
    EXPECT_EQ(loaded.objects[0].id, loaded.camera.id + 2);
}

// A scene kept beside its models works from any working directory; a model that is also in the
// working directory is taken from there, as it always was.
TEST_F(SceneLoaderTest, AModelMissingFromTheWorkingDirectoryIsReadFromTheScenesFolder) {
    std::filesystem::create_directories(dir.path() / "scene/models");
    std::filesystem::create_directories(dir.path() / "work");
    writeTextFile(dir.file("scene/models/tri.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    // The two quad.obj files differ in shape so that the index count tells which one was read: the
    // single triangle in the working directory gives 3 indices, and the four-cornered face here
    // gives more.
    writeTextFile(dir.file("scene/quad.obj"), "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n");
    writeTextFile(dir.file("work/quad.obj"), "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    writeTextFile(dir.file("scene/scene.xml"),
                  scene("<GameObject model=\"models/tri.obj\"/><GameObject model=\"quad.obj\"/>"
                        "<GameObject model=\"nowhere.obj\"/>"));
    // From here, models/tri.obj can't be found in the working directory and has to come from the
    // scene's folder. quad.obj exists in both places, and nowhere.obj in neither.
    const ScopedWorkingDirectory inWork{dir.path() / "work"};
    const LoadedScene loaded = loadFile(dir.file("scene/scene.xml"));
    EXPECT_EQ(loaded.out, "Loaded object: models/tri.obj\nLoaded object: quad.obj\n");
    EXPECT_TRUE(loaded.err.starts_with("Failed to load model: nowhere.obj Error: ")) << loaded.err;
    ASSERT_EQ(loaded.objects.size(), 2u);
    // The directory is the place where the model was actually found, not the relative path written
    // in the scene.
    EXPECT_EQ(loaded.objects[0].model->directory(), dir.file("scene/models"));
    EXPECT_EQ(loaded.objects[1].model->meshes()[0]->indices().size(), 3u) << "the working directory's triangle";
}

// The light follows the object in the file but its line must be printed first. The Settings
// element comes last and still has to take effect.
TEST_F(SceneLoaderTest, HandlesLightsBeforeObjectsWhateverTheirOrderInTheFile) {
    const std::string model = writeTriangle("order.obj");
    const LoadedScene loaded = load(scene("<GameObject model=\"" + model + "\"/>\n<Light type=\"Point\"/>\n" +
                                          "<Settings><DebugMode value=\"2\"/></Settings>"));
    EXPECT_EQ(loaded.out, "Loaded Point Light at 0,0,0\nLoaded object: " + model + "\n");
    EXPECT_EQ(loaded.settings.debugMode, 2);
}

}  // namespace
}  // namespace glk::test
