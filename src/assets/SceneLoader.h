#pragma once

#include <string>
#include <vector>

#include "gpu/GlkDevice.h"
#include "scene/GlkGameObject.h"
#include "scene/SceneLights.h"
#include "scene/SceneSettings.h"

namespace glk {

// Reads the scene file into the settings, the camera object, the lights and the object list,
// loading one model per object. Problems with the file or a model are reported on the console
// and skipped; nothing is thrown for them.
void loadScene(GlkDevice& device, const std::string& path, std::vector<GlkGameObject>& gameObjects,
               GlkGameObject& camera, SceneLights& lights, SceneSettings& settings);

}  // namespace glk
