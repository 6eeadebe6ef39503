#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "E2eHarness.h"
#include "FixtureFiles.h"

namespace glk::test {

// A working directory for one run of the program, assembled from the delivered data: links to
// the compiled shaders and the models, and a scene file of the test's choosing. The program
// reads everything relative to its working directory, so a missing link is a missing file.
class RunDirectory {
public:
    RunDirectory() = default;

    std::string path() const { return directory_.path().string(); }
    // Harness options that start the program here.
    E2eHarness::Options options() const;

    // Links every compiled shader of the source tree except the files named (e.g. "gbuffer.vert.spv").
    void linkShaders(const std::set<std::string>& leftOut = {});
    // Links the delivered models and writes `sceneText` as the scene file.
    void writeScene(const std::string& sceneText);

private:
    TempDir directory_;
};

// The delivered scene file, read from the source tree.
std::string deliveredScene();

// The delivered scene with some of its elements replaced: each key is a regular expression
// that must match exactly once (so a changed scene file breaks the test loudly, not quietly).
std::string editedScene(const std::map<std::string, std::string>& replacements);

}  // namespace glk::test
