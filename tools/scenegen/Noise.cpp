/*
 * Computes repeatable random patterns that tile over the unit square. hash01 supplies the
 * randomness and keeps no state, so equal arguments give equal results. The noise blends hashed
 * values at lattice corners, and the cell pattern hashes the positions of feature points; both
 * wrap lattice coordinates before hashing, which is what makes opposite edges match.
 */
#include "Noise.h"

#include <cmath>

namespace glk::scenegen {

namespace {

std::int32_t wrap(std::int32_t value, std::int32_t period) {
    // The % operator keeps the sign of the dividend, hence the second step: -1 with period 4 gives
    // -1, then 3. The period must be positive.
    return ((value % period) + period) % period;
}

float smooth(float t) {
    // The slope is zero at 0 and 1, so neighbouring cells join without a crease.
    return t * t * (3.0f - 2.0f * t);
}

}  // namespace

float hash01(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    std::uint32_t h = seed * 0x9E3779B9u;
    h ^= static_cast<std::uint32_t>(x) * 0x85EBCA6Bu;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<std::uint32_t>(y) * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    // The top 24 bits fit a float exactly, so the largest result stays below 1; converting all 32
    // could round up to 1.
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

float tiledNoise(float u, float v, int cellsU, int cellsV, std::uint32_t seed) {
    const float x = u * static_cast<float>(cellsU);
    const float y = v * static_cast<float>(cellsV);
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const auto x0 = static_cast<std::int32_t>(fx);
    const auto y0 = static_cast<std::int32_t>(fy);
    const float tx = smooth(x - fx);
    const float ty = smooth(y - fy);
    auto corner = [&](std::int32_t dx, std::int32_t dy) {
        return hash01(wrap(x0 + dx, cellsU), wrap(y0 + dy, cellsV), seed);
    };
    const float top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * tx;
    const float bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * tx;
    return top + (bottom - top) * ty;
}

float tiledFbm(float u, float v, int cellsU, int cellsV, int octaves, std::uint32_t seed) {
    float sum = 0.0f;
    float weight = 1.0f;
    float total = 0.0f;
    for (int octave = 0; octave < octaves; ++octave) {
        sum += weight * tiledNoise(u, v, cellsU << octave, cellsV << octave, seed + 101u * octave);
        total += weight;
        weight *= 0.5f;
    }
    // Needs at least one octave, or this is 0 / 0. Three octaves weigh 1, 0.5 and 0.25, so the sum
    // is divided by 1.75.
    return sum / total;
}

CellDistances tiledCells(float u, float v, int cells, std::uint32_t seed) {
    const float x = u * static_cast<float>(cells);
    const float y = v * static_cast<float>(cells);
    const auto cx = static_cast<std::int32_t>(std::floor(x));
    const auto cy = static_cast<std::int32_t>(std::floor(y));
    // Points in the 3 x 3 block lie less than 2 cells away on each axis, under 2.83 in all, so 4
    // is always replaced.
    CellDistances result{4.0f, 4.0f, 0.0f};
    for (std::int32_t dy = -1; dy <= 1; ++dy) {
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
            const std::int32_t gx = wrap(cx + dx, cells);
            const std::int32_t gy = wrap(cy + dy, cells);
            // The position uses the unwrapped cell and the hash the wrapped one, so a point across
            // the edge stays next to the sample.
            const float px = static_cast<float>(cx + dx) + hash01(gx, gy, seed);
            const float py = static_cast<float>(cy + dy) + hash01(gx, gy, seed + 7u);
            const float distance = std::hypot(px - x, py - y);
            if (distance < result.nearest) {
                result.second = result.nearest;
                result.nearest = distance;
                result.nearestId = hash01(gx, gy, seed + 13u);
            } else if (distance < result.second) {
                result.second = distance;
            }
        }
    }
    return result;
}

}  // namespace glk::scenegen
