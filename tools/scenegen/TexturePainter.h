#pragma once

#include <optional>

#include "Image.h"

namespace glk::scenegen {

// The pictures of one material: a diffuse map and, for bumpy surfaces, a normal map.
struct PaintedMaterial {
    Image diffuse;
    std::optional<Image> normal;
};

// Every painter tiles with period 1 in u and v unless said otherwise; `size` is the edge length in
// texels of the square result.
PaintedMaterial paintFloorTiles(int size);    // pale flagstones in offset rows, 4 x 4 per tile
PaintedMaterial paintBricks(int size);        // red bricks, 8 courses of 3
PaintedMaterial paintCrateSide(int size);     // one crate face over [0, 1]^2: frame, planks, brace
PaintedMaterial paintSandstone(int size);     // ashlar blocks, 4 courses of 2
PaintedMaterial paintSlate(int size);         // cleft grey-blue slabs, 2 x 2
PaintedMaterial paintMarble(int size);        // white veined marble, diffuse only
PaintedMaterial paintGranite(int size);       // speckled granite, diffuse only
PaintedMaterial paintIron(int size);          // hammered iron with rust, diffuse only
PaintedMaterial paintEmbers(int size);        // glowing coals, diffuse only

}  // namespace glk::scenegen
