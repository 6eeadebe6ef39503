#include "assets/SceneLoader.h"

#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include <tinyxml2.h>

#include "assets/GlkModel.h"

namespace glk {

namespace {

using tinyxml2::XMLElement;

// Reads x, y, z of an element; each attribute that is missing or unreadable keeps its default.
glm::vec3 readVec3(const XMLElement* element, glm::vec3 value, const char* xName = "x", const char* yName = "y",
                   const char* zName = "z") {
    element->QueryFloatAttribute(xName, &value.x);
    element->QueryFloatAttribute(yName, &value.y);
    element->QueryFloatAttribute(zName, &value.z);
    return value;
}

void readBool(const XMLElement* parent, const char* name, bool& target) {
    if (const XMLElement* element = parent->FirstChildElement(name)) {
        bool value = true;
        element->QueryBoolAttribute("enabled", &value);
        target = value;
    }
}

void readSettings(const XMLElement* scene, SceneSettings& settings) {
    const XMLElement* element = scene->FirstChildElement("Settings");
    if (element == nullptr) {
        return;
    }
    readBool(element, "AutoCamera", settings.autoCamera);
    readBool(element, "SSAO", settings.ssaoEnabled);
    if (const XMLElement* debug = element->FirstChildElement("DebugMode")) {
        int value = 0;
        debug->QueryIntAttribute("value", &value);
        settings.debugMode = value;
    }
}

void readCamera(const XMLElement* scene, GlkGameObject& camera) {
    const XMLElement* cameraElement = scene->FirstChildElement("Camera");
    const XMLElement* transform = cameraElement ? cameraElement->FirstChildElement("Transform") : nullptr;
    if (transform == nullptr) {
        return;
    }
    if (const XMLElement* translation = transform->FirstChildElement("Translation")) {
        camera.transform.translation = readVec3(translation, {0.0f, -2.0f, -5.0f});
    }
    if (const XMLElement* rotation = transform->FirstChildElement("Rotation")) {
        camera.transform.rotation = readVec3(rotation, glm::vec3{0.0f});
    }
}

void readLight(const XMLElement* element, SceneLights& lights) {
    const char* type = element->Attribute("type");
    if (type == nullptr || std::string{type} != "Point") {
        return;
    }
    glm::vec3 position{0.0f};
    if (const XMLElement* positionElement = element->FirstChildElement("Position")) {
        position = readVec3(positionElement, position);
    }
    glm::vec3 color{1.0f};
    float intensity = 1.0f;
    if (const XMLElement* colorElement = element->FirstChildElement("Color")) {
        color = readVec3(colorElement, color, "r", "g", "b");
        colorElement->QueryFloatAttribute("intensity", &intensity);
    }
    // A light beyond the set's capacity is dropped by the set, but still reported as read.
    lights.add(position, color, intensity, 10.0f * intensity);
    std::cout << "Loaded Point Light at " << position.x << "," << position.y << "," << position.z << std::endl;
}

void readObjectTransform(const XMLElement* element, TransformComponent& transform) {
    const XMLElement* transformElement = element->FirstChildElement("Transform");
    if (transformElement == nullptr) {
        return;
    }
    if (const XMLElement* translation = transformElement->FirstChildElement("Translation")) {
        transform.translation = readVec3(translation, glm::vec3{0.0f});
    }
    if (const XMLElement* rotation = transformElement->FirstChildElement("Rotation")) {
        transform.rotation = readVec3(rotation, glm::vec3{0.0f});
    }
    if (const XMLElement* scale = transformElement->FirstChildElement("Scale")) {
        transform.scale = readVec3(scale, glm::vec3{1.0f});
    }
}

void readGameObject(GlkDevice& device, const XMLElement* element, std::vector<GlkGameObject>& gameObjects) {
    const char* modelPath = element->Attribute("model");
    if (modelPath == nullptr) {
        return;
    }
    // The id is taken before loading, so a model that fails still uses one up.
    GlkGameObject object{takeNextObjectId()};
    try {
        object.model = std::make_shared<GlkModel>(device, modelPath);
    } catch (const std::exception& error) {
        std::cerr << "Failed to load model: " << modelPath << " Error: " << error.what() << std::endl;
        return;
    }
    readObjectTransform(element, object.transform);
    std::cout << "Loaded object: " << modelPath << std::endl;
    gameObjects.push_back(std::move(object));
}

}  // namespace

void loadScene(GlkDevice& device, const std::string& path, std::vector<GlkGameObject>& gameObjects,
               GlkGameObject& camera, SceneLights& lights, SceneSettings& settings) {
    tinyxml2::XMLDocument document;
    if (document.LoadFile(path.c_str()) != tinyxml2::XML_SUCCESS) {
        std::cerr << "Failed to load scene file: " << path << std::endl;
        return;
    }
    const XMLElement* scene = document.FirstChildElement("Scene");
    if (scene == nullptr) {
        std::cerr << "No Scene element found in file: " << path << std::endl;
        return;
    }
    readSettings(scene, settings);
    readCamera(scene, camera);
    for (const XMLElement* light = scene->FirstChildElement("Light"); light; light = light->NextSiblingElement("Light")) {
        readLight(light, lights);
    }
    for (const XMLElement* object = scene->FirstChildElement("GameObject"); object;
         object = object->NextSiblingElement("GameObject")) {
        readGameObject(device, object, gameObjects);
    }
}

}  // namespace glk
