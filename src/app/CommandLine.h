#pragma once

#include <optional>
#include <string>
#include <vector>

namespace glk {

// The program's command line: `glimmerkiln [--help] [--] [SCENE]`. Parsing is pure; whether a
// named scene file is there to be read is asked of the file system separately, and both are
// settled before a window opens.
class CommandLine {
public:
    // The arguments after the program name.
    static CommandLine parse(const std::vector<std::string>& arguments);
    static std::string usage();
    // Empty when `path` names a regular file (after symbolic links); otherwise the one line that
    // refuses it. A folder, a fifo or a device would be read as an empty or endless document.
    static std::optional<std::string> sceneFileProblem(const std::string& path);

    bool helpRequested() const { return helpRequested_; }
    // The one line that refuses the arguments themselves; empty when they can be used.
    const std::string& error() const { return error_; }
    // The scene file named on the command line; empty: the delivered scene.
    const std::optional<std::string>& scenePath() const { return scenePath_; }
    // Why the program must not start with these arguments: the parsing error, or the named scene
    // file's problem. A delivered scene that is missing is not refused here: the program then runs
    // empty, as it always has, and the scene loader says why.
    std::optional<std::string> refusal() const;

private:
    bool helpRequested_ = false;
    std::string error_;
    std::optional<std::string> scenePath_;
};

}  // namespace glk
