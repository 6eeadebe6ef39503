/*
 * Carries a parsed scene description over into the caller's settings, camera, lights and object
 * list. The file is read in full first, and if it is unreadable or has no Scene element, loadScene
 * returns with all of these unchanged. Otherwise settings, camera, lights and objects follow in
 * that order. Objects are appended, so whatever the list already holds stays in front of them.
 */
#include "assets/SceneLoader.h"

#include <exception>
#include <iostream>
#include <memory>
#include <string>

#include "assets/GlkModel.h"
#include "assets/ModelCache.h"
#include "assets/ModelLocator.h"
#include "assets/SceneDescription.h"

namespace glk {

namespace {

// Each setting falls back to its own current value. An element that is present but lacks a
// readable attribute still counts: a bare SSAO turns it on, a bare DebugMode sets 0.
void applySettings(const SceneDescription::Settings& read, SceneSettings& settings) {
    settings.autoCamera = read.autoCamera.value_or(settings.autoCamera);
    settings.ssaoEnabled = read.ssaoEnabled.value_or(settings.ssaoEnabled);
    settings.debugMode = read.debugMode.value_or(settings.debugMode);
}

// Translation and rotation fall back separately. A Translation giving only x as 3 yields (3, -2,
// -5), since the parser fills the gaps, not the camera's current position.
void applyCamera(const SceneDescription::Camera& read, GlkGameObject& camera) {
    camera.transform.translation = read.translation.value_or(camera.transform.translation);
    camera.transform.rotation = read.rotation.value_or(camera.transform.rotation);
}

// The last argument grows with the intensity: 1 passes 10, 2.5 passes 25.
void addLight(const SceneDescription::Light& light, SceneLights& lights) {
    // A light beyond the set's capacity is dropped by the set, but still reported as read.
    lights.add(light.position, light.color, light.intensity, 10.0f * light.intensity);
    std::cout << "Loaded Point Light at " << light.position.x << "," << light.position.y << "," << light.position.z
              << std::endl;
}

// The console lines name the model as the scene wrote it, wherever it was found.
void addGameObject(ModelCache& models, const ModelLocator& locator, const SceneDescription::Object& read,
                   std::vector<GlkGameObject>& gameObjects) {
    // The id is taken before loading, so a model that fails still uses one up.
    GlkGameObject object{takeNextObjectId()};
    // A failed import arrives as an entry with its failure set, so the scene carries on, and each
    // object naming that model prints its own error.
    const ModelCache::Entry& model = models.get(locator.locate(read.modelPath));
    if (model.failure) {
        std::cerr << "Failed to load model: " << read.modelPath << " Error: " << *model.failure << std::endl;
        if (model.failureDetail) {
            std::cerr << *model.failureDetail << std::endl;
        }
        return;
    }
    object.model = model.model;
    object.transform.translation = read.translation;
    object.transform.rotation = read.rotation;
    object.transform.scale = read.scale;
    std::cout << "Loaded object: " << read.modelPath << std::endl;
    gameObjects.push_back(std::move(object));
}

}  // namespace

void loadScene(GlkDevice& device, const std::string& path, std::vector<GlkGameObject>& gameObjects,
               GlkGameObject& camera, SceneLights& lights, SceneSettings& settings) {
    const SceneDescription scene = SceneDescription::readFile(path);
    switch (scene.problem) {
        case SceneDescription::Problem::UNREADABLE:
            std::cerr << "Failed to load scene file: " << path << std::endl;
            return;
        case SceneDescription::Problem::NO_SCENE_ELEMENT:
            std::cerr << "No Scene element found in file: " << path << std::endl;
            return;
        case SceneDescription::Problem::NONE:
            break;
    }
    applySettings(scene.settings, settings);
    applyCamera(scene.camera, camera);
    for (const SceneDescription::Light& light : scene.lights) {
        addLight(light, lights);
    }
    const ModelLocator locator{path};
    // The lambda borrows the device, which is sound because the cache ends with this call.
    ModelCache models{[&device](const std::string& file) { return std::make_shared<GlkModel>(device, file); }};
    for (const SceneDescription::Object& object : scene.objects) {
        addGameObject(models, locator, object, gameObjects);
    }
}

}  // namespace glk
