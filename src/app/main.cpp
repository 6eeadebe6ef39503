#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/GlkApp.h"
#include "core/FaultInjection.h"

int main(int argc, char** argv) {
    const glk::CommandLine commandLine = glk::CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (commandLine.helpRequested()) {
        std::cout << glk::CommandLine::usage() << std::flush;
        return 0;
    }
    // Refused before any window opens: a mistyped scene name is not a wish for an empty window.
    if (const std::optional<std::string> refusal = commandLine.refusal()) {
        std::cerr << *refusal << std::endl;
        return 1;
    }
    // Does nothing outside test builds.
    glk::FaultInjection::failCreationFromEnvironment();
    try {
        glk::GlkApp::Config config;
        config.scenePath = commandLine.scenePath().value_or(config.scenePath);
        glk::GlkApp app{config};
        app.run();
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    return 0;
}
