// Writes the delivered scene under <repository>/resources: one OBJ + MTL per prop in
// resources/models, their PNG textures in resources/models/textures and resources/scenes/scene0.xml.
// Every texture file belongs to exactly one material of one model, and every model is placed once:
// the renderer addresses textures by load order, which shared files would break.
#include <exception>
#include <filesystem>
#include <iostream>

#include "ModelWriter.h"
#include "SceneProps.h"
#include "SceneWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace glk::scenegen;

// Paints the part's textures next to the model and fills in their file names.
ModelPart paintPart(const fs::path& modelDirectory, const std::string& prop, PropPart& part) {
    const PaintedMaterial painted = part.painter(part.textureSize);
    const std::string stem = "textures/" + prop + "_" + part.material;
    ModelPart model{part.material, std::move(part.mesh), stem + "_diffuse.png", ""};
    painted.diffuse.writePng((modelDirectory / model.diffuseMap).string());
    if (painted.normal) {
        model.normalMap = stem + "_normal.png";
        painted.normal->writePng((modelDirectory / model.normalMap).string());
    }
    return model;
}

std::vector<SceneLight> sceneLights() {
    return {
        {{5.0f, -1.5f, 0.0f}, {1.0f, 0.8f, 0.58f}, 1.6f},    // warm key light; the renderer circles it
        {{-2.5f, -3.5f, 2.0f}, {0.6f, 0.7f, 0.9f}, 0.6f},    // cool fill from above the walls
        {{1.3f, -0.6f, -1.8f}, {1.0f, 0.55f, 0.2f}, 0.8f},   // glow over the fire bowl
    };
}

void generate(const fs::path& root) {
    const fs::path models = root / "resources" / "models";
    fs::create_directories(models / "textures");
    fs::create_directories(root / "resources" / "scenes");
    std::vector<SceneObject> objects;
    for (Prop& prop : buildProps()) {
        std::vector<ModelPart> parts;
        std::size_t triangles = 0;
        for (PropPart& part : prop.parts) {
            triangles += part.mesh.triangleCount();
            parts.push_back(paintPart(models, prop.name, part));
        }
        writeModel(models, prop.name, parts);
        objects.push_back({"resources/models/" + prop.name + ".obj", prop.translation, prop.yaw});
        std::cout << prop.name << ": " << parts.size() << " material(s), " << triangles << " triangles\n";
    }
    writeScene(root / "resources" / "scenes" / "scene0.xml", sceneLights(), objects);
    std::cout << "wrote " << (root / "resources").string() << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    try {
        generate(argc > 1 ? fs::path{argv[1]} : fs::current_path());
    } catch (const std::exception& error) {
        std::cerr << "glk_scenegen: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
