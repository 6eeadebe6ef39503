#include "assets/SceneDescription.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include <tinyxml2.h>

namespace glk {

namespace {

using tinyxml2::XMLElement;

// Reads one float attribute; a value that is missing or unreadable leaves `value` as it was.
// The XML library's conversion also takes "nan", "inf" and numbers beyond the float range (read
// as infinite); none of them is a number a transform or a light can use (one in the camera's
// transform would leave the whole picture empty), so they count as unreadable too.
void readFloat(const XMLElement* element, const char* name, float& value) {
    float read = value;
    if (element->QueryFloatAttribute(name, &read) == tinyxml2::XML_SUCCESS && std::isfinite(read)) {
        value = read;
    }
}

// Reads x, y, z of an element; each attribute that is missing or unreadable keeps its default.
glm::vec3 readVec3(const XMLElement* element, glm::vec3 value, const char* xName = "x", const char* yName = "y",
                   const char* zName = "z") {
    readFloat(element, xName, value.x);
    readFloat(element, yName, value.y);
    readFloat(element, zName, value.z);
    return value;
}

std::optional<bool> readBool(const XMLElement* parent, const char* name) {
    const XMLElement* element = parent->FirstChildElement(name);
    if (element == nullptr) {
        return std::nullopt;
    }
    bool value = true;
    element->QueryBoolAttribute("enabled", &value);
    return value;
}

SceneDescription::Settings readSettings(const XMLElement* scene) {
    SceneDescription::Settings settings;
    const XMLElement* element = scene->FirstChildElement("Settings");
    if (element == nullptr) {
        return settings;
    }
    settings.autoCamera = readBool(element, "AutoCamera");
    settings.ssaoEnabled = readBool(element, "SSAO");
    if (const XMLElement* debug = element->FirstChildElement("DebugMode")) {
        int value = 0;
        debug->QueryIntAttribute("value", &value);
        settings.debugMode = value;
    }
    return settings;
}

SceneDescription::Camera readCamera(const XMLElement* scene) {
    SceneDescription::Camera camera;
    const XMLElement* cameraElement = scene->FirstChildElement("Camera");
    const XMLElement* transform = cameraElement ? cameraElement->FirstChildElement("Transform") : nullptr;
    if (transform == nullptr) {
        return camera;
    }
    // The camera's own defaults apply only to coordinates missing from an element that is there.
    if (const XMLElement* translation = transform->FirstChildElement("Translation")) {
        camera.translation = readVec3(translation, {0.0f, -2.0f, -5.0f});
    }
    if (const XMLElement* rotation = transform->FirstChildElement("Rotation")) {
        camera.rotation = readVec3(rotation, glm::vec3{0.0f});
    }
    return camera;
}

std::optional<SceneDescription::Light> readLight(const XMLElement* element) {
    const char* type = element->Attribute("type");
    if (type == nullptr || std::string_view{type} != "Point") {
        return std::nullopt;
    }
    SceneDescription::Light light;
    if (const XMLElement* position = element->FirstChildElement("Position")) {
        light.position = readVec3(position, light.position);
    }
    if (const XMLElement* color = element->FirstChildElement("Color")) {
        light.color = readVec3(color, light.color, "r", "g", "b");
        readFloat(color, "intensity", light.intensity);
    }
    return light;
}

std::optional<SceneDescription::Object> readObject(const XMLElement* element) {
    const char* modelPath = element->Attribute("model");
    if (modelPath == nullptr) {
        return std::nullopt;
    }
    SceneDescription::Object object;
    object.modelPath = modelPath;
    const XMLElement* transform = element->FirstChildElement("Transform");
    if (transform == nullptr) {
        return object;
    }
    if (const XMLElement* translation = transform->FirstChildElement("Translation")) {
        object.translation = readVec3(translation, object.translation);
    }
    if (const XMLElement* rotation = transform->FirstChildElement("Rotation")) {
        object.rotation = readVec3(rotation, object.rotation);
    }
    if (const XMLElement* scale = transform->FirstChildElement("Scale")) {
        object.scale = readVec3(scale, object.scale);
    }
    return object;
}

SceneDescription describe(const tinyxml2::XMLDocument& document) {
    SceneDescription description;
    const XMLElement* scene = document.FirstChildElement("Scene");
    if (scene == nullptr) {
        description.problem = SceneDescription::Problem::NO_SCENE_ELEMENT;
        return description;
    }
    description.settings = readSettings(scene);
    description.camera = readCamera(scene);
    for (const XMLElement* light = scene->FirstChildElement("Light"); light; light = light->NextSiblingElement("Light")) {
        if (auto read = readLight(light)) {
            description.lights.push_back(*read);
        }
    }
    for (const XMLElement* object = scene->FirstChildElement("GameObject"); object;
         object = object->NextSiblingElement("GameObject")) {
        if (auto read = readObject(object)) {
            description.objects.push_back(std::move(*read));
        }
    }
    return description;
}

SceneDescription unreadable() {
    SceneDescription description;
    description.problem = SceneDescription::Problem::UNREADABLE;
    return description;
}

}  // namespace

SceneDescription SceneDescription::parse(std::string_view text) {
    tinyxml2::XMLDocument document;
    // An empty text is no document; tinyxml2 would otherwise measure a null pointer.
    if (text.empty() || document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        return unreadable();
    }
    return describe(document);
}

SceneDescription SceneDescription::readFile(const std::string& path) {
    // Opening a fifo for reading waits for a writer, which may never come, and a device may never
    // end: only a regular file is opened at all.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return unreadable();
    }
    tinyxml2::XMLDocument document;
    if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) {
        return unreadable();
    }
    return describe(document);
}

}  // namespace glk
