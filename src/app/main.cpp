#include <exception>
#include <iostream>

#include "app/GlkApp.h"

int main() {
    try {
        glk::GlkApp app;
        app.run();
    } catch (const std::exception& error) {
        std::cerr << error.what() << std::endl;
        return 1;
    }
    return 0;
}
