#include <unistd.h>

#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/GlkApp.h"
#include "app/RunObjects.h"
#include "bench/BenchOptions.h"
#include "bench/BenchReport.h"
#include "bench/FrameBenchmark.h"

namespace {

// Checked before the run, which can take minutes, rather than after it.
void requireFolder(const std::string& path, const char* what) {
    const std::filesystem::path folder = std::filesystem::path{path}.parent_path();
    if (!folder.empty() && !std::filesystem::is_directory(folder)) {
        throw std::runtime_error(std::string{"cannot write the "} + what + " to '" + path + "': folder '" +
                                 folder.string() + "' does not exist");
    }
}

void requireScene() {
    if (!std::filesystem::is_regular_file(glk::GlkApp::SCENE_PATH)) {
        throw std::runtime_error(std::string{"scene file not found: "} + glk::GlkApp::SCENE_PATH +
                                 " (start glimmerkiln-bench from the repository root)");
    }
}

void writeJson(const std::string& path, const glk::BenchReport& report) {
    std::ofstream file{path};
    file << report.json();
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
    glk::GlkApp app{config};
    if (app.gameObjects().empty()) {
        throw std::runtime_error(std::string{"the scene "} + glk::GlkApp::SCENE_PATH + " has nothing to render");
    }
    glk::RunObjects objects{app};
    if (objects.startExtent.width != options.width() || objects.startExtent.height != options.height()) {
        std::cerr << "the window came out " << objects.startExtent.width << "x" << objects.startExtent.height
                  << " instead of " << options.width() << "x" << options.height() << "; measuring at that size"
                  << std::endl;
    }
    glk::FrameBenchmark bench{app, objects, options};
    const glk::BenchReport report = bench.run(std::cout, isatty(STDOUT_FILENO) == 1);
    report.writeText(std::cout);
    if (!options.jsonPath().empty()) {
        writeJson(options.jsonPath(), report);
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const glk::BenchOptions options = glk::BenchOptions::parse(std::vector<std::string>(argv + 1, argv + argc));
        if (options.helpRequested()) {
            std::cout << glk::BenchOptions::usage() << std::flush;
            return 0;
        }
        requireScene();
        requireFolder(options.screenshotPath(), "screenshot");
        requireFolder(options.jsonPath(), "figures");
        benchmark(options);
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    return 0;
}
