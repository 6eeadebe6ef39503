/*
 * Writes a model as an OBJ file and its MTL material file. writeModel writes the materials first,
 * then turns the vertices of each part into text lines that IndexedLines numbers, while the face
 * lines gather in memory. The OBJ file is opened only after that pass, so a mirrored part throws
 * before it is touched, though the MTL file has been written by then.
 */
#include "ModelWriter.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <unordered_map>

namespace glk::scenegen {

namespace {

// Fixed notation keeps regenerated files byte-identical; -0 is written as 0.
std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.5f", static_cast<double>(value));
    std::string result{text};
    // Text made only of these characters is a zero: -0.000004 prints as "-0.00000" and ends up as
    // "0".
    if (result.find_first_not_of("-0.") == std::string::npos) {
        return "0";
    }
    // Five decimals are printed, so this loop stops at the point at the latest: "10.00000" becomes
    // "10." and then "10", keeping the zero that counts.
    while (result.back() == '0') {
        result.pop_back();
    }
    if (result.back() == '.') {
        result.pop_back();
    }
    return result;
}

std::ofstream openForWriting(const std::filesystem::path& path) {
    // Binary mode stops Windows from turning "\n" into "\r\n", which would make the output differ
    // between platforms.
    std::ofstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return file;
}

void writeMaterials(const std::filesystem::path& path, const std::vector<ModelPart>& parts) {
    std::ofstream file = openForWriting(path);
    file << "# Written by glk_scenegen.\n";
    for (const ModelPart& part : parts) {
        file << "\nnewmtl " << part.material << "\n"
             << "Ka 0 0 0\nKd 1 1 1\nKs 0 0 0\nNs 8\nillum 1\n"
             << "map_Kd " << part.diffuseMap << "\n";
        if (!part.normalMap.empty()) {
            file << "norm " << part.normalMap << "\n";
        }
    }
}

// Distinct lines in first-use order with their 1-based OBJ index.
class IndexedLines {
public:
    std::size_t indexOf(const std::string& line) {
        // try_emplace leaves a known line's index alone. A new line gets the size before it is
        // appended plus one, so the first is 1.
        const auto [entry, added] = indices_.try_emplace(line, lines_.size() + 1);
        if (added) {
            lines_.push_back(line);
        }
        return entry->second;
    }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::unordered_map<std::string, std::size_t> indices_;
    std::vector<std::string> lines_;
};

}  // namespace

void writeModel(const std::filesystem::path& directory, const std::string& name, const std::vector<ModelPart>& parts) {
    writeMaterials(directory / (name + ".mtl"), parts);
    // Each attribute is written once per distinct value; faces refer to them by index.
    IndexedLines positions;
    IndexedLines coordinates;
    IndexedLines normals;
    std::vector<std::string> faces;
    for (const ModelPart& part : parts) {
        if (part.mesh.mirroredTriangles() != 0) {
            throw std::runtime_error(name + ": mirrored texture mapping in " + part.material);
        }
        // This goes in among the faces because usemtl applies to the faces that follow it.
        faces.push_back("usemtl " + part.material);
        const std::vector<MeshVertex>& vertices = part.mesh.vertices();
        for (std::size_t i = 0; i < vertices.size(); i += 3) {
            // The corners go in reverse to undo the winding flip on import.
            std::string face = "f";
            for (std::size_t corner : {i + 2, i + 1, i}) {
                const MeshVertex& v = vertices[corner];
                // Lines are compared as rounded text, so positions that agree to five decimals
                // share one index.
                face += ' ' + std::to_string(positions.indexOf("v " + number(v.position.x) + ' ' + number(v.position.y) + ' ' + number(-v.position.z)));
                // The image's v grows downwards, so 0.25 is stored as 0.75.
                face += '/' + std::to_string(coordinates.indexOf("vt " + number(v.uv.x) + ' ' + number(1.0f - v.uv.y)));
                face += '/' + std::to_string(normals.indexOf("vn " + number(v.normal.x) + ' ' + number(v.normal.y) + ' ' + number(-v.normal.z)));
            }
            faces.push_back(face);
        }
    }
    std::ofstream file = openForWriting(directory / (name + ".obj"));
    file << "# Written by glk_scenegen.\nmtllib " << name << ".mtl\no " << name << "\n";
    // OBJ counts v, vt and vn lines separately, so each list can start at 1 and be written as one
    // block.
    for (const IndexedLines* lines : {&positions, &coordinates, &normals}) {
        for (const std::string& line : lines->lines()) {
            file << line << '\n';
        }
    }
    for (const std::string& face : faces) {
        file << face << '\n';
    }
}

}  // namespace glk::scenegen
