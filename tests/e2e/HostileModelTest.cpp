#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "E2eChecks.h"
#include "E2eHarness.h"
#include "FixtureFiles.h"
#include "HostileFiles.h"
#include "RunDirectory.h"

namespace glk::test {
namespace {

// Files that once aborted, crashed, hung or exhausted the program, each named by a scene beside
// a sound model: each is refused in its one line, the sound model loads, and the window then
// closes on request with a clean exit.
TEST(HostileModelSceneTest, EachIsRefusedInOneLineAndTheWindowStillClosesCleanly) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "the whole-program tests need an X display";
    RunDirectory directory;
    directory.linkShaders();
    const std::filesystem::path hostile = std::filesystem::path{directory.path()} / "hostile";
    std::filesystem::create_directory(hostile);
    writeTextFile(hostile / "short.off", "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    writeTextFile(hostile / "big.glb", glbClaiming4GB());
    writeTextFile(hostile / "big.ply", "ply\nformat ascii 1.0\nelement vertex 1000000000\nproperty float x\n"
                                       "element face 1000000000\nproperty list uchar int vertex_indices\n"
                                       "end_header\n0\n");
    writeTextFile(hostile / "deep.gltf", gltfChain(20000));
    writeTextFile(hostile / "lib.obj", "mtllib lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    ASSERT_EQ(mkfifo((hostile / "lib.mtl").c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((hostile / "pipe.obj").c_str(), 0600), 0);
    std::filesystem::create_directory(hostile / "folder.obj");
    writeTextFile(hostile / "comment.obj", "# a model with nothing in it\n");
    // A light without a node: the library's pre-transform step asserts that every light has one,
    // which aborts the process unless the program's own assertion hook is the one called.
    writeTextFile(hostile / "light.ogex", ogexLightWithoutNode());

    const std::vector<std::pair<std::string, std::string>> refusals{
        {"hostile/short.off", "the OFF header declares 3 vertices and 2 faces but only 4 lines follow it"},
        {"hostile/big.glb", "the GLB file's JSON chunk declares 4294967295 bytes but the file holds 20"},
        {"hostile/big.ply", "the PLY file ends before the elements its header declares"},
        {"hostile/deep.gltf", "the glTF nodes nest deeper than 10000 levels"},
        {"hostile/lib.obj", "hostile/lib.mtl is not a regular file"},
        {"hostile/pipe.obj", "hostile/pipe.obj is not a regular file"},
        {"hostile/folder.obj", "hostile/folder.obj is not a regular file"},
        {"hostile/comment.obj", "the file holds no meshes"},
        {"hostile/light.ogex",
         "the import library failed one of its own checks: nullptr != nd (PretransformVertices.cpp:591)"},
    };
    std::string scene = "<Scene>\n";
    std::string expectedErr;
    for (const auto& [model, reason] : refusals) {
        scene += "  <GameObject model=\"" + model + "\"/>\n";
        expectedErr += "Failed to load model: " + model + " Error: " + reason + "\n";
    }
    scene += "  <GameObject model=\"resources/models/crates.obj\"/>\n</Scene>\n";
    directory.writeScene(scene);

    E2eHarness program{directory.options()};
    ASSERT_TRUE(program.waitForLine("Loaded object: resources/models/crates.obj")) << program.transcript();
    ASSERT_TRUE(program.waitForWindow()) << program.transcript();
    closeAndExpectCleanExit(program, expectedErr);
}

}  // namespace
}  // namespace glk::test
