/*
 * Turns the program arguments into a help request, a scene path or a single error line, and checks
 * a named scene file against the file system. parse works on the strings alone; refusal then
 * returns its error or, if a path was kept, whatever sceneFileProblem finds.
 */
#include "app/CommandLine.h"

#include <filesystem>
#include <system_error>

#include "app/GlkApp.h"

namespace glk {

namespace {

// Called after regular files have been accepted, so the default covers only types that are neither
// regular nor listed here.
const char* kindOf(std::filesystem::file_type type) {
    switch (type) {
        case std::filesystem::file_type::directory:
            return "a folder";
        case std::filesystem::file_type::fifo:
            return "a fifo";
        case std::filesystem::file_type::character:
        case std::filesystem::file_type::block:
            return "a device";
        case std::filesystem::file_type::socket:
            return "a socket";
        default:
            return "not a file";
    }
}

}  // namespace

CommandLine CommandLine::parse(const std::vector<std::string>& arguments) {
    CommandLine commandLine;
    bool optionsEnded = false;
    std::vector<std::string> paths;
    for (const std::string& argument : arguments) {
        // The length test keeps a lone "-" from counting as an option here; the third branch
        // refuses it by its own test. An empty argument is no option either and lands in paths.
        const bool option = !optionsEnded && argument.size() > 1 && argument.starts_with('-');
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (option && (argument == "--help" || argument == "-h")) {
            // Whoever asks for help gets it, whatever else is wrong with the line.
            commandLine.helpRequested_ = true;
        } else if (option || (!optionsEnded && argument == "-")) {
            // Keeps the first unknown option but goes on scanning, so "--foo --help" still ends as
            // a plain help request.
            if (commandLine.error_.empty()) {
                commandLine.error_ = "unknown option '" + argument + "' (see --help)";
            }
        } else {
            paths.push_back(argument);
        }
    }
    if (commandLine.error_.empty() && paths.size() > 1) {
        commandLine.error_ = "more than one scene file: '" + paths[0] + "' and '" + paths[1] + "' (see --help)";
    }
    // An empty argument counts as a path, so without this check it would be taken for a named
    // scene file.
    if (commandLine.error_.empty() && paths.size() == 1 && paths[0].empty()) {
        commandLine.error_ = "the scene file name is empty (see --help)";
    }
    // Help drops the error and leaves scenePath_ unset even if a scene was named, so refusal has
    // nothing left to object to.
    if (commandLine.helpRequested_) {
        commandLine.error_.clear();
    } else if (commandLine.error_.empty() && paths.size() == 1) {
        commandLine.scenePath_ = paths[0];
    }
    return commandLine;
}

std::optional<std::string> CommandLine::sceneFileProblem(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return "scene file not found: " + path;
    }
    // This type means the status query itself failed, for example because a parent folder may not
    // be searched; error then holds the system's reason.
    if (status.type() == std::filesystem::file_type::none) {
        return "cannot reach the scene file " + path + ": " + error.message();
    }
    if (!std::filesystem::is_regular_file(status)) {
        return "scene file is not a regular file: " + path + " (" + kindOf(status.type()) + ")";
    }
    return std::nullopt;
}

std::optional<std::string> CommandLine::refusal() const {
    if (!error_.empty()) {
        return error_;
    }
    if (!helpRequested_ && scenePath_) {
        return sceneFileProblem(*scenePath_);
    }
    return std::nullopt;
}

// The default path comes from GlkApp::SCENE_PATH, so the text follows a change there. The first
// piece must be a std::string, because + cannot join two string literals.
std::string CommandLine::usage() {
    return std::string{
               "usage: glimmerkiln [SCENE]\n"
               "       glimmerkiln -- SCENE     (a scene file whose name begins with '-')\n"
               "       glimmerkiln --help\n"
               "\n"
               "Opens a full-screen window and draws the scene described by the XML file SCENE, by\n"
               "default "} +
           GlkApp::SCENE_PATH +
           ". Start it from the repository root, where it finds\n"
           "its shaders. A model path in the scene is read from the working directory, or, when no\n"
           "file is there, from the scene file's folder; docs/scene-format.md describes the format.\n"
           "\n"
           "Keys: M camera path or manual, W A S D E Q move, arrow keys look, O SSAO, C debug view,\n"
           "F1 overlay, F12 screenshot. Close the window to quit.\n"
           "\n"
           "  -h, --help   show this text\n";
}

}  // namespace glk
