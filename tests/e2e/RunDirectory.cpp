/*
 * Builds the folder tree a run starts in and derives scene texts from the one in the source tree.
 * Shaders and models are symbolic links into that tree, while the scene is a real file, so a test
 * can change it without touching the source. Edited scene text comes from editedScene and goes to
 * writeScene.
 */
#include "RunDirectory.h"

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace glk::test {

namespace {

const std::filesystem::path SOURCE{GLK_SOURCE_DIR};

}  // namespace

E2eHarness::Options RunDirectory::options() const {
    E2eHarness::Options options;
    options.workingDirectory = path();
    return options;
}

void RunDirectory::linkShaders(const std::set<std::string>& leftOut) {
    const std::filesystem::path target = directory_.path() / "shaders";
    std::filesystem::create_directories(target);
    for (const auto& entry : std::filesystem::directory_iterator{SOURCE / "shaders"}) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".spv" && !leftOut.contains(name)) {
            // Throws if the link already exists, so a second call on the same directory fails at
            // the first shader both calls include.
            std::filesystem::create_symlink(entry.path(), target / name);
        }
    }
}

void RunDirectory::writeScene(const std::string& sceneText) {
    const std::filesystem::path resources = directory_.path() / "resources";
    std::filesystem::create_directories(resources / "scenes");
    // The parent folder must exist by now; creating "resources/scenes" above made it.
    std::filesystem::create_directory_symlink(SOURCE / "resources" / "models", resources / "models");
    writeTextFile(resources / "scenes" / "scene0.xml", sceneText);
}

std::string deliveredScene() {
    std::ifstream file{SOURCE / "resources" / "scenes" / "scene0.xml"};
    if (!file) {
        throw std::runtime_error("the delivered scene file is missing");
    }
    return {std::istreambuf_iterator<char>{file}, std::istreambuf_iterator<char>{}};
}

std::string editedScene(const std::map<std::string, std::string>& replacements) {
    std::string text = deliveredScene();
    // The map runs in key order, not the order written by the caller, and each pattern is matched
    // against text already changed by earlier ones.
    for (const auto& [pattern, replacement] : replacements) {
        const std::regex expression{pattern};
        const auto matches = std::distance(std::sregex_iterator{text.begin(), text.end(), expression},
                                           std::sregex_iterator{});
        if (matches != 1) {
            throw std::runtime_error("the delivered scene has " + std::to_string(matches) + " matches for " +
                                     pattern + ", expected one");
        }
        // In the replacement, "$" introduces a format sequence such as "$1" or "$&", so it is not
        // plain text.
        text = std::regex_replace(text, expression, replacement);
    }
    return text;
}

}  // namespace glk::test
