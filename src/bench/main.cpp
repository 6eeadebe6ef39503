/*
 * Runs the benchmark from the command line: parses the options, checks the scene and the output
 * folders, then opens the application, measures and reports. The checks need no window, so a bad
 * path ends the run early. Results go to standard output as text and, if a path was given, to a
 * JSON file as well. Failures along the way are thrown as exceptions, which main() turns into one
 * message on standard error and exit code 1.
 */
#include <unistd.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/GlkApp.h"
#include "app/RunObjects.h"
#include "assets/SceneDescription.h"
#include "bench/BenchOptions.h"
#include "bench/BenchReport.h"
#include "bench/FrameBenchmark.h"

namespace {

// Compared as string_view, so the characters are checked at compile time rather than two pointers.
static_assert(std::string_view{glk::BenchOptions::DEFAULT_SCENE} == glk::GlkApp::SCENE_PATH,
              "the bench measures the program's own scene unless told otherwise");

// Checked before the run, which can take minutes, rather than after it.
void requireFolder(const std::string& path, const char* what) {
    // A bare file name has an empty parent and means the current folder, so it passes; so does an
    // empty path, which stands for an output not asked for. For 'out/a.json' the folder 'out' must
    // exist.
    const std::filesystem::path folder = std::filesystem::path{path}.parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder)) {
        throw std::runtime_error(std::string{"cannot write the "} + what + " to '" + path + "': folder '" +
                                 folder.string() + "' does not exist");
    }
}

std::string nothingToRender(const std::string& path) { return "the scene " + path + " has nothing to render"; }

// Read once without a device, so a scene that cannot give a measurement is refused in one line
// before a window opens; the program itself would run it and show an empty frame.
void requireScene(const std::string& path) {
    // With an error code status() does not throw; a path whose status cannot be read then counts
    // as not existing and gets the message below.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) {
        throw std::runtime_error("scene file not found: " + path +
                                 " (start glimmerkiln-bench from the repository root)");
    }
    // A folder, a device or a pipe would be read as an empty or endless document.
    if (!std::filesystem::is_regular_file(status)) {
        throw std::runtime_error("the scene " + path + " is not a regular file");
    }
    const glk::SceneDescription scene = glk::SceneDescription::readFile(path);
    // Tested before the object count, so that a file that does not parse is not reported as a
    // scene with nothing in it.
    if (scene.problem == glk::SceneDescription::Problem::UNREADABLE) {
        throw std::runtime_error("cannot read the scene file " + path + " as XML");
    }
    if (scene.objects.empty()) {
        throw std::runtime_error(nothingToRender(path));
    }
}

void writeJson(const std::string& path, const glk::BenchReport& report) {
    std::ofstream file{path};
    file << report.json();
    // Closing flushes the buffer, and a full disk may show only then. The one test afterwards also
    // catches a failed open or write, as the stream keeps its error state.
    file.close();
    if (!file) {
        throw std::runtime_error("could not write the figures to " + path);
    }
}

void benchmark(const glk::BenchOptions& options) {
    glk::GlkApp::Config config;
    config.width = static_cast<int>(options.width());
    config.height = static_cast<int>(options.height());
    config.windowMode = glk::GlkWindow::Mode::Windowed;
    config.title = "glimmerkiln-bench";
    config.particleSeed = glk::FrameBenchmark::PARTICLE_SEED;
    config.scenePath = options.scenePath();
    // Declared before the run objects and the benchmark, which refer to it, so that it is
    // destroyed after them.
    glk::GlkApp app{config};
    // Every model failed to load: the loader has said why, line by line.
    if (app.gameObjects().empty()) {
        throw std::runtime_error(nothingToRender(options.scenePath()));
    }
    glk::RunObjects objects{app};
    // A different size is reported but does not stop the run.
    if (objects.startExtent.width != options.width() || objects.startExtent.height != options.height()) {
        std::cerr << "the window came out " << objects.startExtent.width << "x" << objects.startExtent.height
                  << " instead of " << options.width() << "x" << options.height() << "; measuring at that size"
                  << std::endl;
    }
    glk::FrameBenchmark bench{app, objects, options};
    // Progress goes to standard output, so that is the stream tested: a terminal gets one
    // rewritten line, a pipe or file gets separate ones.
    const glk::BenchReport report = bench.run(std::cout, isatty(STDOUT_FILENO) == 1);
    // Printed before the JSON file is written, so the figures are still shown if that write fails.
    report.writeText(std::cout);
    if (!options.jsonPath().empty()) {
        writeJson(options.jsonPath(), report);
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // argv + 1 leaves out the program's name.
        const glk::BenchOptions options = glk::BenchOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
        // Answered before the scene is looked for, so help works from any folder.
        if (options.helpRequested()) {
            std::cout << glk::BenchOptions::usage() << std::flush;
            return 0;
        }
        requireScene(options.scenePath());
        requireFolder(options.screenshotPath(), "screenshot");
        requireFolder(options.jsonPath(), "figures");
        benchmark(options);
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    return 0;
}
