// glk_scenegen [ROOT]
//   Writes the delivered scene under ROOT/resources (ROOT: the working directory by default): one
//   OBJ + MTL per prop in resources/models, their PNG textures in resources/models/textures and
//   resources/scenes/scene0.xml. Every texture file belongs to exactly one material of one model,
//   and every model is placed once.
// glk_scenegen --grid OUT [ROOT]
//   Writes the scenes that grow the delivered one object by object and texture by texture into
//   OUT (see GridScenes), for a renderer started from ROOT, which holds the delivered resources.
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "GridScenes.h"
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
    writeScene(root / "resources" / "scenes" / "scene0.xml", courtyardLights(), objects);
    std::cout << "wrote " << (root / "resources").string() << "\n";
}

void generateGrid(const fs::path& out, const fs::path& root) {
    GridScenes scenes{root, out};
    for (const std::size_t objects : GridScenes::OBJECT_COUNTS) {
        std::cout << "wrote " << scenes.writeObjectScene(objects).string() << "\n";
    }
    for (const std::size_t textures : GridScenes::TEXTURE_COUNTS) {
        std::cout << "wrote " << scenes.writeTextureScene(GridScenes::TEXTURE_SCENE_OBJECTS, textures).string()
                  << "\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        if (!arguments.empty() && arguments.front() == "--grid") {
            if (arguments.size() < 2 || arguments.size() > 3) {
                std::cerr << "usage: glk_scenegen [ROOT] | glk_scenegen --grid OUT [ROOT]\n";
                return 1;
            }
            generateGrid(arguments[1], arguments.size() == 3 ? fs::path{arguments[2]} : fs::current_path());
        } else {
            generate(arguments.empty() ? fs::current_path() : fs::path{arguments.front()});
        }
    } catch (const std::exception& error) {
        std::cerr << "glk_scenegen: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
