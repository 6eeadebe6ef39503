// Which file a scene's model path names, and that each file is imported once: the loader's two
// decisions that need no device.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FixtureFiles.h"
#include "assets/ModelCache.h"
#include "assets/ModelLocator.h"

namespace glk {
namespace {

namespace fs = std::filesystem;

// A working directory and, elsewhere, a scene folder, each with some models.
class ModelLocatorTest : public ::testing::Test {
protected:
    // One file exists in both folders and the others in just one, so the path that comes back
    // tells which folder was searched first. The files need only exist, since locating does not
    // import them.
    void SetUp() override {
        fs::create_directories(root.path() / "work/models");
        fs::create_directories(root.path() / "scenes/models");
        for (const char* file : {"work/both.obj", "work/models/here.obj", "scenes/both.obj", "scenes/beside.obj",
                                 "scenes/models/there.obj", "scenes/a b.obj"}) {
            test::writeTextFile(root.path() / file, "v 0 0 0\n");
        }
        // A folder with a model's name: it is still found beside the scene, and the import is what
        // refuses it later.
        fs::create_directories(root.path() / "scenes/folder.obj");
    }

    std::string scenes(const std::string& name) const { return (root.path() / "scenes" / name).string(); }

    test::TempDir root;
};

TEST_F(ModelLocatorTest, ReadsTheWorkingDirectoryFirstThenTheScenesFolder) {
    // Relative names in the table resolve against this folder. The guard is a local, so it ends
    // before the fixture's temporary folder is destroyed.
    const test::ScopedWorkingDirectory work{root.path() / "work"};
    const std::string absoluteMissing = (root.path() / "nowhere/x.obj").string();
    // An expected value equal to the written one means either a hit in the working directory or no
    // hit at all; one built with scenes() means the fallback beside the scene was taken.
    const struct {
        const char* name;
        std::string scene;
        std::string written;
        std::string expected;
    } cases[] = {
        {"in the working directory", scenes("s.xml"), "models/here.obj", "models/here.obj"},
        {"in both places: the working directory's", scenes("s.xml"), "both.obj", "both.obj"},
        {"only beside the scene", scenes("s.xml"), "beside.obj", scenes("beside.obj")},
        {"in a folder beside the scene", scenes("s.xml"), "models/there.obj", scenes("models/there.obj")},
        {"a name with a space", scenes("s.xml"), "a b.obj", scenes("a b.obj")},
        {"a folder beside the scene is something", scenes("s.xml"), "folder.obj", scenes("folder.obj")},
        {"in neither place: as written", scenes("s.xml"), "lost.obj", "lost.obj"},
        {"absolute: as written", scenes("s.xml"), scenes("beside.obj"), scenes("beside.obj")},
        {"absolute and missing: as written", scenes("s.xml"), absoluteMissing, absoluteMissing},
        {"empty: as written", scenes("s.xml"), "", ""},
        {"a scene named without a folder is in the working directory", "s.xml", "beside.obj", "beside.obj"},
        {"a relative scene path", "../scenes/s.xml", "beside.obj", "../scenes/beside.obj"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The scene's folder is put in front as it was written, without being made absolute:
        // "../scenes/s.xml" with "beside.obj" gives "../scenes/beside.obj".
        EXPECT_EQ(ModelLocator{testCase.scene}.locate(testCase.written), testCase.expected);
    }
}

// Loads by counting, and fails for the files it is told to.
struct CountingLoad {
    std::map<std::string, int> calls;
    std::map<std::string, std::string> failures;  // path as asked -> message

    // The returned function keeps a pointer to this object, so the object must stay in place for
    // as long as a cache may call it. Calls are counted before the throw, so failed loads count
    // too.
    ModelCache::Load function() {
        return [this](const std::string& path) -> std::shared_ptr<GlkModel> {
            ++calls[path];
            if (const auto failure = failures.find(path); failure != failures.end()) {
                throw std::runtime_error(failure->second);
            }
            return nullptr;  // the cache never looks inside a model
        };
    }
};

TEST(ModelCacheTest, LoadsEachFileOnceAndRemembersAFailure) {
    const test::TempDir dir;
    fs::create_directories(dir.path() / "sub");
    test::writeTextFile(dir.path() / "a.obj", "v 0 0 0\n");
    test::writeTextFile(dir.path() / "b.obj", "v 0 0 0\n");
    // A link has a different name but the same file behind it, so comparing cleaned-up path text
    // alone would import a.obj twice.
    fs::create_symlink(dir.path() / "a.obj", dir.path() / "link.obj");
    const test::ScopedWorkingDirectory here{dir.path()};

    CountingLoad load;
    // Failures are looked up by the spelling that reaches the loader. That works because "b.obj"
    // is requested before "./b.obj"; in the other order the load would succeed.
    load.failures["b.obj"] = "broken";
    load.failures["missing.obj"] = "not there";
    ModelCache cache{load.function()};
    // Ten requests for three files: six name a.obj, two b.obj and two the missing one.
    const std::vector<std::string> requests{"a.obj",      "./a.obj", dir.file("a.obj"), "sub/../a.obj", "link.obj",
                                            "b.obj",      "./b.obj", "missing.obj",     "missing.obj",  "a.obj"};
    for (const std::string& path : requests) {
        SCOPED_TRACE(path);
        const ModelCache::Entry& entry = cache.get(path);
        // Matches both spellings of b.obj and no other request, so the second one must report the
        // remembered failure without another load.
        const bool b = path.ends_with("b.obj");
        const bool missing = path == "missing.obj";
        EXPECT_EQ(entry.failure, b         ? std::optional<std::string>{"broken"}
                                 : missing ? std::optional<std::string>{"not there"}
                                           : std::nullopt);
    }
    // Each file was imported by the spelling that named it first.
    EXPECT_EQ(load.calls, (std::map<std::string, int>{{"a.obj", 1}, {"b.obj", 1}, {"missing.obj", 1}}));
    // The missing file counts as well, because its failure is remembered under a key of its own.
    EXPECT_EQ(cache.fileCount(), 3u);
}

TEST(ModelCacheTest, KeysSpellingsOfOneFileAlikeAndNothingElse) {
    const test::TempDir dir;
    fs::create_directories(dir.path() / "sub");
    test::writeTextFile(dir.path() / "a.obj", "v 0 0 0\n");
    test::writeTextFile(dir.path() / "sub/a.obj", "v 0 0 0\n");
    // The link points to a folder whose parent is the test folder, so "linked/../a.obj" leads back
    // to the top a.obj.
    fs::create_symlink(dir.path() / "sub", dir.path() / "linked");
    const test::ScopedWorkingDirectory here{dir.path()};

    const std::string a = ModelCache::fileKey("a.obj");
    EXPECT_TRUE(fs::path{a}.is_absolute()) << a;
    for (const char* same : {"./a.obj", "sub/../a.obj", "sub//../a.obj", "linked/../a.obj"}) {
        EXPECT_EQ(ModelCache::fileKey(same), a) << same;
    }
    EXPECT_EQ(ModelCache::fileKey(dir.file("a.obj")), a);
    EXPECT_EQ(ModelCache::fileKey("linked/a.obj"), ModelCache::fileKey("sub/a.obj"));
    // Same name and same content, yet two files, so neither may serve as the key.
    EXPECT_NE(ModelCache::fileKey("sub/a.obj"), a);
    // A file that does not exist still gets one key for its relative and absolute spellings, which
    // lets its failure be remembered.
    EXPECT_EQ(ModelCache::fileKey("gone.obj"), ModelCache::fileKey(dir.file("gone.obj")));
    // Opening this fails where opening a.obj does not, so it must not share a.obj's model.
    EXPECT_NE(ModelCache::fileKey("gone/../a.obj"), a);
}

}  // namespace
}  // namespace glk
