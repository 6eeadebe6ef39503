#pragma once

#include <string>
#include <vector>

#include "gpu/GlkDevice.h"
#include "scene/GlkGameObject.h"
#include "scene/SceneLights.h"
#include "scene/SceneSettings.h"

namespace glk {

// Reads the scene file into the settings, the camera object, the lights and the object list.
// Each model file is imported once, and the objects that name it share the model; a model path
// is read from the working directory or, when nothing is there, from the scene file's folder.
// Problems with the file or a model are reported on the console and skipped; nothing is thrown
// for them.
void loadScene(GlkDevice& device, const std::string& path, std::vector<GlkGameObject>& gameObjects,
               GlkGameObject& camera, SceneLights& lights, SceneSettings& settings);

}  // namespace glk
