#pragma once

#include <cstdint>

namespace glk::scenegen {

// Deterministic hash of two lattice coordinates and a seed to [0, 1).
float hash01(std::int32_t x, std::int32_t y, std::uint32_t seed);

// Value noise over the unit square with cellsU x cellsV lattice cells: it tiles with period 1 in
// u and v, so textures built from it repeat without seams. Range [0, 1].
float tiledNoise(float u, float v, int cellsU, int cellsV, std::uint32_t seed);

// Octaves of tiledNoise, each with twice the cells and half the weight, normalised to [0, 1].
float tiledFbm(float u, float v, int cellsU, int cellsV, int octaves, std::uint32_t seed);

// Distances, in cell units, to the nearest and second-nearest of one random feature point per cell
// (cells x cells per unit); tiles with period 1. `second - nearest` is near 0 on cell borders.
struct CellDistances {
    float nearest;
    float second;
    float nearestId;  // a random value in [0, 1) that tells the nearest point's cell apart
};
CellDistances tiledCells(float u, float v, int cells, std::uint32_t seed);

}  // namespace glk::scenegen
