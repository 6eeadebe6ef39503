// Model import without a device: hostile files written by the test itself, each imported in a
// child process so that an abort, a crash or runaway memory shows as a failure of that case
// rather than the end of the suite; plus the parts (special files, the large stack, the
// assertion hook) on their own.
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <assimp/IOStream.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include "FixtureFiles.h"
#include "HostileFiles.h"
#include "assets/ImportAssertion.h"
#include "assets/ImportedSceneCheck.h"
#include "assets/LargeStackThread.h"
#include "assets/ModelImport.h"
#include "assets/ModelIoSystem.h"
#include "assets/ModelScreen.h"

namespace glk {
namespace {

using namespace std::chrono_literals;
using test::glbClaiming4GB;
using test::gltfChain;
using test::ogexLightWithoutNode;
using test::TempDir;
using test::writeTextFile;

// Safety bounds with a wide margin, not measurements: before these files were screened they
// took 4 to 11 GB, or minutes, or never ended.
constexpr long MAX_GROWTH_KILOBYTES = 256 * 1024;
constexpr auto MAX_SECONDS = 20s;

// When the child crashes or is killed before it reports, message stays empty and growthKilobytes
// stays 0, so check finished and crashed before the other two.
struct ChildOutcome {
    bool finished = false;  // false: killed after MAX_SECONDS
    bool crashed = false;   // ended by a signal of its own (abort, segmentation fault)
    std::string message;    // what the body returned
    long growthKilobytes = 0;
};

// Runs `body` in a child process and reports what it returned, how far the child's peak resident
// size grew while it ran, and whether it ended on its own.
ChildOutcome runInChild(const std::function<std::string()>& body) {
    // The child writes one report into the pipe and the parent reads until the pipe closes, which
    // also happens when the child dies.
    int channel[2];
    if (pipe(channel) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // The child works on a copy of the parent's memory. Nothing the body changes is seen by the
    // parent, and a test assertion failing in there would be lost, so results have to travel back
    // as text.
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        rusage before{};
        // Taken before the body runs, so that memory already in use at that point is not counted
        // as growth.
        getrusage(RUSAGE_SELF, &before);
        std::string message;
        try {
            // An exception must not leave this block: it would unwind into the child's copy of the
            // test runner.
            message = body();
        } catch (const std::exception& error) {
            message = std::string{"unexpected exception: "} + error.what();
        }
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        // The number comes first and ends at the first newline, so the message may itself contain
        // newlines.
        const std::string report = std::to_string(after.ru_maxrss - before.ru_maxrss) + "\n" + message;
        [[maybe_unused]] const ssize_t written = write(channel[1], report.data(), report.size());
        // Ends the child without running static destructors or flushing output buffers copied from
        // the parent. Returning instead would let the child carry on with the rest of the tests.
        _exit(0);
    }
    // The parent has to close its own writing end, or the read below would never see the end of
    // the pipe once the child is gone.
    close(channel[1]);
    ChildOutcome outcome;
    std::string report;
    const auto deadline = std::chrono::steady_clock::now() + MAX_SECONDS;
    pollfd readable{channel[0], POLLIN, 0};
    for (;;) {
        // Worked out anew on each round, so that a report arriving in several pieces shares one
        // deadline. A negative timeout would make poll wait forever, hence the test for zero or
        // less first.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left <= 0ms || poll(&readable, 1, static_cast<int>(left.count())) <= 0) {
            kill(child, SIGKILL);
            break;
        }
        char buffer[4096];
        const ssize_t got = read(channel[0], buffer, sizeof buffer);
        // The end of the pipe means the child is over, whether it returned or crashed; waitpid
        // tells the two apart.
        if (got <= 0) {
            outcome.finished = true;
            break;
        }
        report.append(buffer, static_cast<size_t>(got));
    }
    close(channel[0]);
    int status = 0;
    // Needed after a kill as well, so that no dead child is left behind in the process table.
    waitpid(child, &status, 0);
    // Requiring finished keeps the parent's own SIGKILL from being taken for a crash of the
    // import.
    outcome.crashed = outcome.finished && WIFSIGNALED(status);
    const size_t newline = report.find('\n');
    if (newline != std::string::npos) {
        outcome.growthKilobytes = std::stol(report.substr(0, newline));
        outcome.message = report.substr(newline + 1);
    }
    return outcome;
}

// The import's error line, or "imported" when there is none.
std::string importMessage(const std::string& path) {
    // Only std::runtime_error counts as an import's error line. Another standard exception goes on
    // to runInChild, which marks it as unexpected, so the comparison with the expected line fails.
    try {
        const ModelImport import{path};
        return "imported";
    } catch (const std::runtime_error& error) {
        return error.what();
    }
}

// ---- the files

std::string repeated(const std::string& text, size_t times) {
    std::string all;
    all.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

// Puts the corners evenly on a unit circle in the z = 0 plane, then writes the same face line
// `faces` times. With 4 corners that line is "f 1 2 3 4", since OBJ numbers its vertices from 1.
std::string objPolygon(size_t corners, size_t faces = 1) {
    std::string text;
    for (size_t i = 0; i < corners; ++i) {
        const double angle = 6.283185307179586 * static_cast<double>(i) / static_cast<double>(corners);
        text += "v " + std::to_string(std::cos(angle)) + " " + std::to_string(std::sin(angle)) + " 0\n";
    }
    std::string face = "f";
    for (size_t i = 1; i <= corners; ++i) {
        face += " " + std::to_string(i);
    }
    return text + repeated(face + "\n", faces);
}

// Binary FBX records nested `levels` deep (13-byte header and a one-letter name each, closed
// by 13 zero bytes), as binary FBX nests its nodes. Not a nesting the screens look at.
std::string fbxNested(size_t levels) {
    // The length is given because the signature contains zero bytes; without it the string would
    // stop after the 20 visible characters and spaces.
    std::string bytes{"Kaydara FBX Binary  \x00\x1a\x00", 23};
    // Writes the lowest byte first, whatever the byte order of the machine running the test.
    const auto put32 = [&](uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    put32(7300);
    // Three 32-bit numbers, one byte for the name's length and the one letter of the name: 12 + 1
    // + 1.
    const size_t record = 14;
    for (size_t level = 0; level < levels; ++level) {
        // Room for the deeper records, each with 13 closing bytes. With 2 levels the outer record
        // starts at byte 27 and has 27 bytes inside, so its end is 27 + 14 + 27 = 68; the inner
        // one starts at 41 and ends at 55.
        const size_t inner = (levels - level - 1) * (record + 13);
        // The end is an offset from the start of the file. It relies on bytes.size() still being
        // this record's start, so it must be computed before anything of the record is appended.
        put32(static_cast<uint32_t>(bytes.size() + record + inner));
        put32(0);
        put32(0);
        bytes += '\x01';
        bytes += 'a';
    }
    bytes += std::string(13 * levels + 160, '\0');
    return bytes;
}

// Starts after the format line, so that the text and the binary case can each put their own in
// front.
const std::string PLY_BILLION_HEADER = "element vertex 1000000000\nproperty float x\nproperty float y\nproperty float z\n"
                                       "element face 1000000000\nproperty list uchar int vertex_indices\nend_header\n";

// ---- the table

struct HostileCase {
    // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores.
    const char* name;
    std::string model;                                   // file name in the case's folder
    std::map<std::string, std::string> files;            // written into the folder
    // Runs after the files are written and may be empty, which the test checks before calling it.
    std::function<void(const std::filesystem::path&)> prepare;  // special files
    std::string line;  // the import's one line; "{dir}" stands for the folder
};

// GoogleTest finds this through the type's namespace and prints the name instead of the raw bytes
// of the case's files.
void PrintTo(const HostileCase& hostileCase, std::ostream* out) { *out << hostileCase.name; }

// ASSERT_EQ needs a function that returns void. On failure it leaves only this function, and the
// caller carries on.
void makeFifo(const std::filesystem::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << path; }

std::vector<HostileCase> hostileCases() {
    // A valid model, for the cases in which the material library is what must be refused.
    const std::string triangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    return {
        {"OffDeclaresTwoFacesHoldsOne", "short.off", {{"short.off", "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n"}}, {},
         "the OFF header declares 3 vertices and 2 faces but only 4 lines follow it"},
        {"OffDeclaresABillion", "big.off", {{"big.off", "OFF\n1000000000 1000000000 0\n0 0 0\n"}}, {},
         "the OFF header declares 1000000000 vertices and 1000000000 faces but only 1 lines follow it"},
        {"GlbJsonChunkClaims4GB", "big.glb", {{"big.glb", glbClaiming4GB()}}, {},
         "the GLB file's JSON chunk declares 4294967295 bytes but the file holds 20"},
        {"PlyAsciiDeclaresABillion", "big.ply", {{"big.ply", "ply\nformat ascii 1.0\n" + PLY_BILLION_HEADER + "0 0 0\n"}},
         {}, "the PLY file ends before the elements its header declares"},
        {"PlyBinaryDeclaresABillion", "big.ply",
         {{"big.ply", "ply\nformat binary_little_endian 1.0\n" + PLY_BILLION_HEADER + std::string(12, '\0')}}, {},
         "the PLY header declares 1000000000 elements of a kind, more than the file's data can hold"},
        {"PlyHeaderWithoutEnd", "open.ply", {{"open.ply", "ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\n"}},
         {}, "the PLY header does not end (no end_header line)"},
        {"PlyFaceNamesAVertexItDoesNotHave", "far.ply",
         {{"far.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
                      "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
                      "0 0 0\n1 0 0\n0 1 0\n3 0 1 7\n"}},
         {}, "the file's data is inconsistent: a face of mesh 0 names vertex 7 of 3"},
        {"GltfTwentyThousandNestedNodes", "deep.gltf", {{"deep.gltf", gltfChain(20000)}}, {},
         "the glTF nodes nest deeper than 10000 levels"},
        {"GltfNodesNamedTwiceByEachParent", "copies.gltf", {{"copies.gltf", gltfChain(30, true)}}, {},
         "the glTF nodes, copied for every parent that names them, make more than 1048576 nodes"},
        {"Gltf1ExternalBufferClaimsMore", "box.gltf",
         {{"box.gltf", R"({"asset":{"version":"1.0"},"buffers":{"main":{"byteLength":4294967296,"uri":"box.bin"}}})"},
          {"box.bin", std::string(36, '\0')}},
         {}, "glTF buffer main declares 4294967296 bytes but its data holds 36"},
        {"BinaryFbxNestedFortyThousandLevels", "deep.fbx", {{"deep.fbx", fbxNested(40000)}}, {},
         "FBX-DOM no FBXHeaderExtension dictionary found"},
        {"AssertionInAStep", "light.ogex", {{"light.ogex", ogexLightWithoutNode()}}, {},
         "the import library failed one of its own checks: nullptr != nd (PretransformVertices.cpp:591)"},
        {"ObjFaceOf100000Vertices", "huge.obj", {{"huge.obj", objPolygon(100000)}}, {},
         "a face has 100000 vertices, more than the 4096 a face may have"},
        {"ObjSeventeenFacesOf4096Vertices", "many.obj", {{"many.obj", objPolygon(4096, 17)}}, {},
         "the file's large faces are too many to triangulate in reasonable time"},
        {"ObjOnlyAComment", "empty.obj", {{"empty.obj", "# a model with nothing in it\n"}}, {},
         "the file holds no meshes"},
        {"ObjOnlyPointsAndLines", "points.obj", {{"points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\np 1 2 3\nl 1 2 3\n"}}, {},
         "the file holds no triangles to draw"},
        {"MaterialLibraryTextureBeforeItsMaterial", "early.obj",
         {{"early.obj", "mtllib early.mtl\n" + triangleObj}, {"early.mtl", "map_Kd stone.png\nnewmtl stone\n"}}, {},
         "{dir}/early.mtl: the material library gives a setting before its first newmtl"},
        {"ModelIsANamedPipe", "pipe.obj", {}, [](const auto& dir) { makeFifo(dir / "pipe.obj"); },
         "{dir}/pipe.obj is not a regular file"},
        {"ModelIsAFolder", "folder.obj", {}, [](const auto& dir) { std::filesystem::create_directory(dir / "folder.obj"); },
         "{dir}/folder.obj is not a regular file"},
        {"ModelIsADevice", "zero.obj", {},
         [](const auto& dir) { std::filesystem::create_symlink("/dev/zero", dir / "zero.obj"); },
         "{dir}/zero.obj is not a regular file"},
        {"MaterialLibraryIsANamedPipe", "lib.obj", {{"lib.obj", "mtllib lib.mtl\n" + triangleObj}},
         [](const auto& dir) { makeFifo(dir / "lib.mtl"); }, "{dir}/lib.mtl is not a regular file"},
        {"GltfBufferIsANamedPipe", "pipe.gltf", {{"pipe.gltf", gltfChain(1, false, "data.bin")}},
         [](const auto& dir) { makeFifo(dir / "data.bin"); }, "{dir}/data.bin is not a regular file"},
        {"ModelLargerThanTheLimit", "large.obj", {},
         [](const auto& dir) {
             // Sparse: it takes no room on disk, and nothing reads it.
             std::ofstream{dir / "large.obj"} << "v 0 0 0\n";
             // One byte past the limit, so this is the smallest size that must be refused.
             std::filesystem::resize_file(dir / "large.obj", ModelScreen::MAX_FILE_BYTES + 1);
         },
         "{dir}/large.obj is larger than 128 MiB, the most a model file may be"},
    };
}

class HostileModelTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileModelTest, EndsInItsOneLineWithinBounds) {
    const HostileCase& hostileCase = GetParam();
    TempDir dir;
    for (const auto& [name, content] : hostileCase.files) {
        writeTextFile(dir.path() / name, content);
    }
    if (hostileCase.prepare) {
        hostileCase.prepare(dir.path());
    }
    // The folder is written by the parent and only read by the child, so the parent's TempDir
    // remains its one owner.
    const ChildOutcome outcome = runInChild([&] { return importMessage(dir.file(hostileCase.model)); });
    ASSERT_TRUE(outcome.finished) << "no end within " << MAX_SECONDS.count() << " s";
    ASSERT_FALSE(outcome.crashed) << "the import ended the process";
    std::string expected = hostileCase.line;
    // The folder is known only at run time, so it is filled in here. The 5 is the length of
    // "{dir}", and only the first occurrence is replaced.
    if (const size_t at = expected.find("{dir}"); at != std::string::npos) {
        expected.replace(at, 5, dir.path().string());
    }
    EXPECT_EQ(outcome.message, expected);
    EXPECT_EQ(outcome.message.find('\n'), std::string::npos);
    // Even a refusal with the right text fails here if the import first reserved memory for what
    // the file merely claims to hold.
    EXPECT_LE(outcome.growthKilobytes, MAX_GROWTH_KILOBYTES);
    RecordProperty("peakGrowthKilobytes", std::to_string(outcome.growthKilobytes));
}

INSTANTIATE_TEST_SUITE_P(Files, HostileModelTest, ::testing::ValuesIn(hostileCases()),
                         [](const auto& param) { return std::string{param.param.name}; });

// ---- the parts

// Debian's library aborts on a failed assertion unless the program defines the hook; this file
// trips one in the triangulation step when nothing screens it.
TEST(ImportAssertionTest, TheLibrarysFailedAssertionIsAnImportErrorInThisExecutable) {
    TempDir dir;
    writeTextFile(dir.path() / "short.off", "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    const ChildOutcome outcome = runInChild([&] {
        // Goes to the library directly, since ModelImport would screen this file out before the
        // triangulation step.
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(dir.file("short.off"), aiProcess_Triangulate);
        // The error text is copied out here because the importer that holds it ends with this
        // function.
        return scene == nullptr ? std::string{importer.GetErrorString()} : std::string{"imported"};
    });
    ASSERT_TRUE(outcome.finished);
    ASSERT_FALSE(outcome.crashed) << "the assertion aborted the process";
    // The text includes the library's own source file and line, so a different build of the
    // library can change it.
    EXPECT_EQ(outcome.message,
              "the import library failed one of its own checks: numOut != pMesh->mNumFaces (TriangulateProcess.cpp:238)");
}

TEST(ImportAssertionTest, TheTextIsKeptForTheThreadUntilTaken) {
    // An earlier test in the same process may have left a text behind on this thread.
    ImportAssertion::clear();
    EXPECT_FALSE(ImportAssertion::takeLast().has_value());
    TempDir dir;
    writeTextFile(dir.path() / "short.off", "OFF\n3 2 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    Assimp::Importer importer;
    // Runs in this process and on this thread, not in a child, because the text is kept per thread
    // and would be lost with the child.
    importer.ReadFile(dir.file("short.off"), aiProcess_Triangulate);
    const std::optional<std::string> text = ImportAssertion::takeLast();
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(text->starts_with("the import library failed one of its own checks")) << *text;
    EXPECT_FALSE(ImportAssertion::takeLast().has_value());
}

// 10000 levels pass the screen; the library recurses over them on the import thread. After the
// steps the tree is flat (the pre-transform step moves every mesh to the root's children), so
// whatever walks it afterwards on the caller's stack goes at most two levels deep.
TEST(ModelImportTest, NodesNestedToTheLimitImportAndComeOutFlat) {
    TempDir dir;
    writeTextFile(dir.path() / "deep.gltf", gltfChain(ModelScreen::MAX_NESTING));
    const ChildOutcome outcome = runInChild([&] {
        const ModelImport import{dir.file("deep.gltf")};
        const aiScene& scene = import.scene();
        size_t deepest = 0;
        // Walks with a list of its own instead of recursion, so a tree that is still deep shows up
        // as a wrong number and not as a stack overflow. The root counts as level 1.
        std::vector<std::pair<const aiNode*, size_t>> pending{{scene.mRootNode, 1}};
        while (!pending.empty()) {
            // A copy, not a reference: pop_back on the next line destroys the element.
            const auto [node, depth] = pending.back();
            pending.pop_back();
            deepest = std::max(deepest, depth);
            for (unsigned int i = 0; i < node->mNumChildren; ++i) {
                pending.emplace_back(node->mChildren[i], depth + 1);
            }
        }
        return std::to_string(scene.mNumMeshes) + " mesh, " + std::to_string(deepest) + " levels";
    });
    ASSERT_TRUE(outcome.finished);
    ASSERT_FALSE(outcome.crashed) << "the import ended the process";
    // Both depths are flat: the mesh may hang on the root itself or on a child of the root.
    EXPECT_TRUE(outcome.message == "1 mesh, 1 levels" || outcome.message == "1 mesh, 2 levels") << outcome.message;
}

TEST(ModelImportTest, AMissingFileKeepsTheLibrarysOwnText) {
    TempDir dir;
    EXPECT_EQ(importMessage(dir.file("missing.obj")), "Unable to open file \"" + dir.file("missing.obj") + "\".");
}

TEST(ModelImportTest, AFaceAtTheLimitIsTriangulated) {
    TempDir dir;
    writeTextFile(dir.path() / "limit.obj", objPolygon(ImportedSceneCheck::MAX_FACE_VERTICES));
    const ModelImport import{dir.file("limit.obj")};
    ASSERT_EQ(import.scene().mNumMeshes, 1u);
    // Cutting a polygon of n corners into triangles gives n - 2 of them, so a face of 4096 becomes
    // 4094.
    EXPECT_EQ(import.scene().mMeshes[0]->mNumFaces, ImportedSceneCheck::MAX_FACE_VERTICES - 2);
}

// Bytes already in memory, with a material library beside them that is in memory too: what the
// fuzz target does with its input.
TEST(ModelImportTest, ReadsAModelAndItsMaterialLibraryFromMemory) {
    const std::string obj = "mtllib side.mtl\nusemtl red\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    const std::string mtl = "newmtl red\nKd 1 0 0\n";
    // The library is named only "side.mtl" in the model, so it must be served under the model's
    // own folder to be found. Neither path needs to exist on disk.
    const ModelImport import{"/nowhere/model.obj", {obj.begin(), obj.end()},
                             {{"/nowhere/side.mtl", {mtl.begin(), mtl.end()}}}};
    const aiScene& scene = import.scene();
    ASSERT_EQ(scene.mNumMeshes, 1u);
    // Goes through the mesh's index, since the scene may hold other materials besides the one from
    // the library.
    const aiMaterial* material = scene.mMaterials[scene.mMeshes[0]->mMaterialIndex];
    aiColor3D diffuse;
    ASSERT_EQ(material->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse), aiReturn_SUCCESS);
    EXPECT_EQ(diffuse, aiColor3D(1, 0, 0));
}

TEST(ModelIoSystemTest, OpensRegularFilesAndRefusesEverythingElseByName) {
    TempDir dir;
    writeTextFile(dir.path() / "plain.obj", "v 0 0 0\n");
    makeFifo(dir.path() / "pipe.mtl");
    // The limit is in bytes; the 8 bytes of plain.obj fit well within it.
    ModelIoSystem files{64};
    // Asking whether a named pipe is there must not open it (that would block).
    EXPECT_TRUE(files.Exists(dir.file("pipe.mtl").c_str()));
    EXPECT_FALSE(files.Exists(dir.file("missing.mtl").c_str()));

    Assimp::IOStream* plain = files.Open(dir.file("plain.obj").c_str(), "rb");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->FileSize(), 8u);
    // One byte more than is read, so the text stays zero-terminated for the comparison.
    char text[9] = {};
    EXPECT_EQ(plain->Read(text, 1, 8), 8u);
    EXPECT_STREQ(text, "v 0 0 0\n");
    // A stream goes back to the system that opened it; the test does not delete it itself.
    files.Close(plain);
    EXPECT_EQ(files.Open(dir.file("plain.obj").c_str(), "wb"), nullptr) << "the import never writes";
    EXPECT_EQ(files.Open(dir.file("missing.mtl").c_str(), "rb"), nullptr);
    EXPECT_FALSE(files.refusal().has_value()) << "a missing file is the reader's to report";

    EXPECT_EQ(files.Open(dir.file("pipe.mtl").c_str(), "rb"), nullptr);
    EXPECT_EQ(files.refusal(), dir.file("pipe.mtl") + " is not a regular file");
    // A folder is refused as well, but the recorded reason must still name the pipe, which was the
    // first to be refused.
    EXPECT_EQ(files.Open(dir.path().c_str(), "rb"), nullptr);
    EXPECT_EQ(files.refusal(), dir.file("pipe.mtl") + " is not a regular file") << "the first refusal is kept";
}

TEST(ModelIoSystemTest, RefusesAFileLargerThanItsLimit) {
    TempDir dir;
    // 65 bytes against a limit of 64: the first size that is too large.
    writeTextFile(dir.path() / "large.obj", std::string(65, 'v'));
    ModelIoSystem files{64};
    EXPECT_EQ(files.Open(dir.file("large.obj").c_str(), "rb"), nullptr);
    EXPECT_EQ(files.refusal(), dir.file("large.obj") + " is larger than 64 bytes, the most a model file may be");
}

TEST(ModelIoSystemTest, ServesFilesFromMemoryUnderTheirPath) {
    ModelIoSystem files{64};
    files.serveFromMemory("/nowhere/a.obj", {'v', ' ', '1'});
    EXPECT_TRUE(files.Exists("/nowhere/a.obj"));
    Assimp::IOStream* stream = files.Open("/nowhere/a.obj", "rb");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->FileSize(), 3u);
    files.Close(stream);
}

// A kilobyte of stack per level, kept until the call below returns.
size_t recurse(size_t levels) {
    // volatile makes the compiler keep the array and its accesses, so each level really uses its
    // kilobyte of stack.
    volatile char frame[1024];
    frame[levels % sizeof frame] = 1;
    if (levels == 0) {
        return 0;
    }
    // Adding after the call keeps this level's frame in use while the deeper ones run. Each level
    // above zero adds the 1 it stored, so the result equals the depth: recurse(2) is 1 + 1 + 0 =
    // 2.
    const size_t below = recurse(levels - 1);
    return below + frame[levels % sizeof frame];
}

TEST(LargeStackThreadTest, RunsATaskDeeperThanAUsualStackAndPassesItsErrorOn) {
    size_t result = 1;
    // About 64 MB, deeper than the 8 MB a thread usually gets.
    LargeStackThread::run(size_t{256} << 20, [&] { result = recurse(64 * 1024); });
    EXPECT_EQ(result, 64u * 1024u);
    // The task's exception has to reach the caller of run; one that escaped a plain std::thread
    // would end the process.
    EXPECT_THROW(LargeStackThread::run(size_t{1} << 20, [] { throw std::runtime_error("refused"); }),
                 std::runtime_error);
}

}  // namespace
}  // namespace glk
