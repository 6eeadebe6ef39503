#include <exception>
#include <iostream>

#include "app/GlkApp.h"
#include "gpu/FaultInjection.h"

int main() {
    // Does nothing outside test builds.
    glk::FaultInjection::failCreationFromEnvironment();
    try {
        glk::GlkApp app;
        app.run();
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    return 0;
}
