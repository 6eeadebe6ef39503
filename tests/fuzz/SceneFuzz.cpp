// Feeds arbitrary bytes to the scene reader: whatever the text, it must neither crash nor read
// out of bounds, and a text it cannot use must yield nothing to load.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "assets/SceneDescription.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using glk::SceneDescription;
    const SceneDescription scene = SceneDescription::parse({reinterpret_cast<const char*>(data), size});
    if (scene.problem != SceneDescription::Problem::NONE) {
        if (!scene.lights.empty() || !scene.objects.empty() || scene.settings.autoCamera || scene.camera.translation) {
            __builtin_trap();
        }
    }
    return 0;
}
