/*
 * Turns lists of lights and objects into the scene's XML, streamed to disk from top to bottom.
 * Settings and camera are constant; only the lights and objects depend on the arguments, and they
 * keep the order of their vectors. The nesting is written by hand, with helpers for numbers,
 * attribute triples and transforms, so the order of the writes is the structure of the document.
 */
#include "SceneWriter.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace glk::scenegen {

namespace {

// %g keeps six significant digits and drops trailing zeros. A negative zero, such as a negated
// height of 0, would print as "-0" and becomes "0".
std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
    const std::string result{text};
    return result == "-0" ? "0" : result;
}

std::string vectorAttributes(glm::vec3 v, const char* x, const char* y, const char* z) {
    return std::string{x} + "=\"" + number(v.x) + "\" " + y + "=\"" + number(v.y) + "\" " + z + "=\"" + number(v.z) + "\"";
}

void writeTransform(std::ofstream& file, const std::string& indent, glm::vec3 translation, glm::vec3 rotation,
                    bool withScale) {
    file << indent << "<Transform>\n"
         << indent << "  <Translation " << vectorAttributes(translation, "x", "y", "z") << "/>\n"
         << indent << "  <Rotation " << vectorAttributes(rotation, "x", "y", "z") << "/>\n";
    if (withScale) {
        file << indent << "  <Scale x=\"1\" y=\"1\" z=\"1\"/>\n";
    }
    file << indent << "</Transform>\n";
}

}  // namespace

void writeScene(const std::filesystem::path& path, const std::vector<SceneLight>& lights,
                const std::vector<SceneObject>& objects) {
    // Binary mode keeps line ends as a bare newline on every platform.
    std::ofstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
    file << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         << "<!-- Written by glk_scenegen (tools/scenegen); change the generator, not this file. -->\n"
         << "<!-- y points down: heights above the floor (y = 0) are negative. -->\n"
         << "<Scene>\n"
         << "  <Settings>\n"
         << "    <AutoCamera enabled=\"true\"/>\n"
         << "    <SSAO enabled=\"true\"/>\n"
         << "    <DebugMode value=\"0\"/>\n"
         << "  </Settings>\n"
         << "  <Camera>\n";
    // As y points down, -1 is one unit above the floor.
    writeTransform(file, "    ", {-6.0f, -1.0f, -6.0f}, {0.0f, 0.78f, 0.0f}, false);
    file << "  </Camera>\n";
    for (const SceneLight& light : lights) {
        file << "  <Light type=\"Point\">\n"
             << "    <Position " << vectorAttributes(light.position, "x", "y", "z") << "/>\n"
             << "    <Color " << vectorAttributes(light.colour, "r", "g", "b") << " intensity=\""
             << number(light.intensity) << "\"/>\n"
             << "  </Light>\n";
    }
    for (const SceneObject& object : objects) {
        file << "  <GameObject model=\"" << object.model << "\">\n";
        // The yaw turns the object about the vertical axis alone; x and z stay 0.
        writeTransform(file, "    ", object.translation, {0.0f, object.yaw, 0.0f}, true);
        file << "  </GameObject>\n";
    }
    file << "</Scene>\n";
}

}  // namespace glk::scenegen
