/*
 * Computes each material's pictures procedurally, from noise and hashes with fixed seeds. Each
 * public painter hands a function of (u, v) to paint, which calls it once per texel and collects
 * colours and heights into two square grids. Brick-like surfaces first find their cell through
 * runningBond, colour it as a whole with vary, then blend from joint to surface by the distance to
 * the cell's border. Painters that pass a strength of 0 return a diffuse map only, and their
 * heights go unused.
 */
#include "TexturePainter.h"

#include <algorithm>
#include <cmath>

#include "HeightField.h"
#include "Noise.h"

namespace glk::scenegen {

namespace {

using glm::mix;
using glm::smoothstep;
using glm::vec3;

constexpr float TAU = 6.28318531f;

struct Texel {
    vec3 colour;
    float height = 0.0f;
};

// Runs the painter at every texel centre. A positive strength also derives a normal map from the
// painted heights; it is given for 512 texels and scaled so that smaller maps keep the same slopes.
template <typename Painter>
PaintedMaterial paint(int size, float normalStrength, Painter&& painter) {
    Image diffuse(size, size);
    HeightField heights(size, size);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            // Sampling at centres keeps u and v strictly between 0 and 1: at size 512 the first is
            // 0.5 / 512, about 0.001, and the last about 0.999. The cell arithmetic below relies
            // on this to stay within its rows.
            const float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(size);
            const float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(size);
            const Texel texel = painter(u, v);
            diffuse.at(x, y) = texel.colour;
            heights.at(x, y) = texel.height;
        }
    }
    if (normalStrength <= 0.0f) {
        return {std::move(diffuse), std::nullopt};
    }
    // At size 256 neighbouring texels lie twice as far apart on the surface and differ about twice
    // as much in height, so a strength of 3 is halved to 1.5.
    return {std::move(diffuse), heights.toNormalMap(normalStrength * static_cast<float>(size) / 512.0f)};
}

// One cell of a running bond (every other row shifted by half a cell), with the distance from the
// sample to the cell's nearest border measured in texels of a 512 map.
struct BondCell {
    int column;
    int row;
    float edge;
    float across;  // 0 at the top border of the cell, 1 at the bottom
};

// The row count must be even for the pattern to tile in v, because the shifted last row then meets
// an unshifted first row. The callers use 4, 8, 4 and 2.
BondCell runningBond(float u, float v, int columns, int rows) {
    const float rowPosition = v * static_cast<float>(rows);
    const int row = static_cast<int>(std::floor(rowPosition));
    const float columnPosition = u * static_cast<float>(columns) + ((row % 2 == 1) ? 0.5f : 0.0f);
    // The modulo joins the two halves of a cell cut by the right border. With 4 columns in row 1,
    // u = 0.95 gives 4.3 and so column 0, the same as u = 0.05 with 0.7; both halves then hash to
    // the same colour.
    const int column = static_cast<int>(std::floor(columnPosition)) % columns;
    const float fx = columnPosition - std::floor(columnPosition);
    const float fy = rowPosition - std::floor(rowPosition);
    // Measuring against 512 whatever the real size keeps joints equally wide relative to the
    // picture, and equally wide on both axes although cells need not be square: 3 columns by 8
    // rows gives about 171 x 64.
    const float cellWidth = 512.0f / static_cast<float>(columns);
    const float cellHeight = 512.0f / static_cast<float>(rows);
    const float edge = std::min({fx * cellWidth, (1.0f - fx) * cellWidth, fy * cellHeight, (1.0f - fy) * cellHeight});
    return {column, row, edge, fy};
}

// Varies a colour per cell (a, b): `brightness` scales it as a whole, `hue` each channel apart.
vec3 vary(vec3 colour, float brightness, float hue, std::int32_t a, std::int32_t b, std::uint32_t seed) {
    // The hashes depend only on the cell and seed, so every texel of a cell gets the same shade.
    // Four consecutive seeds are used, from seed to seed + 3. A hash of 0.5 changes nothing; with
    // brightness 0.12, a hash of 1 gives a level of 1.06.
    const vec3 shift{hash01(a, b, seed), hash01(a, b, seed + 1u), hash01(a, b, seed + 2u)};
    const float level = 1.0f + brightness * (hash01(a, b, seed + 3u) - 0.5f);
    return colour * level * (vec3{1.0f} + hue * (shift - vec3{0.5f}));
}

// Wood along one direction: `along` runs with the grain, `across` over it, both in [0, 1].
vec3 woodGrain(float along, float across, std::uint32_t seed) {
    const float warp = tiledFbm(along, across, 2, 6, 4, seed);
    // Nine light and dark bands cross the grain, bent by the noise so that they don't run
    // straight.
    const float rings = 0.5f + 0.5f * std::sin(TAU * (across * 9.0f + warp * 2.5f));
    const float streaks = tiledFbm(along, across, 3, 48, 3, seed + 5u);
    const vec3 light{0.66f, 0.48f, 0.29f};
    const vec3 dark{0.45f, 0.30f, 0.17f};
    // Squaring the rings narrows the light bands: 0.5 counts as 0.25 and mixes at about 0.46,
    // while the extremes 0 and 1 mix at 0.35 and 0.8.
    return mix(dark, light, 0.35f + 0.45f * rings * rings) * (0.82f + 0.36f * streaks);
}

}  // namespace

PaintedMaterial paintFloorTiles(int size) {
    return paint(size, 3.0f, [](float u, float v) {
        const BondCell cell = runningBond(u, v, 4, 4);
        const float wear = tiledFbm(u, v, 16, 16, 3, 11u);
        const float grout = 2.5f + 2.5f * wear;
        // 0 in the grout, 1 on the tile, with a ramp 5 texels wide between. With wear 0.5 the
        // grout ends at 3.75, so an edge distance of 6.25 is halfway up.
        const float bevel = smoothstep(grout, grout + 5.0f, cell.edge);
        const float mottle = tiledFbm(u, v, 8, 8, 5, 17u);
        const float bumps = tiledFbm(u, v, 32, 32, 3, 29u);
        const float fine = tiledNoise(u, v, 128, 128, 19u);
        const float speck = smoothstep(0.78f, 0.9f, tiledNoise(u, v, 160, 160, 27u));
        const float tone = hash01(cell.column, cell.row, 3u);
        vec3 stone = vary(mix(vec3{0.55f, 0.52f, 0.47f}, vec3{0.70f, 0.66f, 0.59f}, tone), 0.12f, 0.04f, cell.column, cell.row, 5u);
        stone *= (0.74f + 0.45f * mottle + 0.10f * (bumps - 0.5f) + 0.08f * (fine - 0.5f)) * (1.0f - 0.25f * speck);
        stone *= 0.78f + 0.22f * smoothstep(grout, grout + 16.0f, cell.edge);
        const vec3 groutColour = vec3{0.30f, 0.28f, 0.26f} * (0.85f + 0.3f * fine);
        // Leans each tile by its own amount, from nothing at the top border to 0.02 at the bottom
        // for a hash of 1, so that flat tiles get slightly different normals.
        const float tilt = 0.04f * (hash01(cell.column, cell.row, 23u) - 0.5f) * cell.across;
        const float tileHeight = 0.9f + 0.15f * (mottle - 0.5f) + 0.12f * (bumps - 0.5f) - 0.05f * speck + tilt;
        // One bevel blends both colour and height, which keeps the painted joint and its relief in
        // the same place.
        return Texel{mix(groutColour, stone, bevel), mix(0.1f * fine, tileHeight, bevel)};
    });
}

PaintedMaterial paintBricks(int size) {
    return paint(size, 2.5f, [](float u, float v) {
        const BondCell cell = runningBond(u, v, 3, 8);
        const float fine = tiledNoise(u, v, 96, 96, 31u);
        const float mottle = tiledFbm(u, v, 12, 12, 4, 37u);
        const float mortar = 3.0f + 1.5f * tiledFbm(u, v, 24, 24, 2, 41u);
        const float bevel = smoothstep(mortar, mortar + 4.0f, cell.edge);
        const float kind = hash01(cell.column, cell.row, 43u);
        // The hash picks one of three base colours for the whole brick: dark below 0.2, light
        // above 0.8, the middle red otherwise.
        vec3 brick = kind < 0.2f ? vec3{0.38f, 0.19f, 0.14f} : (kind > 0.8f ? vec3{0.66f, 0.38f, 0.24f} : vec3{0.56f, 0.27f, 0.18f});
        brick = vary(brick, 0.15f, 0.08f, cell.column, cell.row, 47u);
        brick *= 0.80f + 0.35f * mottle + 0.12f * (fine - 0.5f);
        brick *= 0.85f + 0.15f * smoothstep(mortar, mortar + 10.0f, cell.edge);
        const vec3 mortarColour = vec3{0.63f, 0.61f, 0.56f} * (0.82f + 0.3f * fine);
        const float brickHeight = 0.85f + 0.12f * (mottle - 0.5f) + 0.05f * (fine - 0.5f);
        return Texel{mix(mortarColour, brick, bevel), mix(0.25f + 0.1f * fine, brickHeight, bevel)};
    });
}

PaintedMaterial paintCrateSide(int size) {
    return paint(size, 2.0f, [](float u, float v) {
        constexpr float FRAME = 0.13f;
        constexpr float GAP = 0.006f;
        const float inset = std::min({u, 1.0f - u, v, 1.0f - v});
        vec3 colour;
        float height;
        float boardEdge;  // distance to the nearest board border, in face units
        // FRAME cancels out, leaving |u + v - 1|, and 0.7071 turns that into the perpendicular
        // distance from the line between the corners (0, 1) and (1, 0). At (0.5, 0.6) it is
        // 0.0707, just outside the brace.
        const float diagonal = std::abs((u - FRAME) - (1.0f - FRAME - v)) * 0.7071f;
        // The order of the tests decides what lies on top: the frame hides the ends of the brace,
        // and the brace hides the planks.
        if (inset < FRAME) {
            // The corners count as uprights, so the horizontal rails end at FRAME from each side
            // and get a seam there.
            const bool vertical = std::min(u, 1.0f - u) < FRAME;
            colour = vertical ? woodGrain(v, u * 3.0f, 53u) : woodGrain(u, v * 3.0f, 59u);
            boardEdge = vertical ? std::min({u, 1.0f - u, FRAME - std::min(u, 1.0f - u), v, 1.0f - v})
                                 : std::min({v, 1.0f - v, FRAME - std::min(v, 1.0f - v), u - FRAME, 1.0f - FRAME - u});
            height = 0.85f;
        } else if (diagonal < 0.07f) {
            // Runs from 0 at the corner (0, 1) to 1 at (1, 0), so the grain follows the brace.
            const float along = (u + (1.0f - v)) * 0.5f;
            colour = woodGrain(along, diagonal * 4.0f, 61u) * 0.95f;
            boardEdge = 0.07f - diagonal;
            height = 1.0f;
        } else {
            const float plankWidth = (1.0f - 2.0f * FRAME) / 4.0f;
            const float position = (u - FRAME) / plankWidth;
            const float plank = std::floor(position);
            // Scaled back to face units so that it compares with GAP. A plank is 0.185 wide; u =
            // 0.4 falls in plank 1, about 0.085 from its left border.
            const float inside = (position - plank) * plankWidth;
            // The offset per plank moves each to another stretch of the noise, so the grain does
            // not run on across the gaps.
            colour = vary(woodGrain(v, u * 2.0f + plank * 0.37f, 67u), 0.2f, 0.04f, static_cast<int>(plank), 1, 71u) * 0.9f;
            boardEdge = std::min({inside, plankWidth - inside, inset - FRAME});
            height = 0.55f;
        }
        // Dark up to 0.003 from a board's border and full wood from 0.0108. The same factor pulls
        // the height down to 0 in the gap.
        const float seam = smoothstep(GAP * 0.5f, GAP * 1.8f, boardEdge);
        colour = mix(vec3{0.10f, 0.07f, 0.05f}, colour, seam);
        height = mix(0.0f, height + 0.04f * tiledFbm(u, v, 4, 32, 2, 73u), seam);
        // 0.065 is half of FRAME, which centres a nail in each corner of the frame.
        for (const glm::vec2 nail : {glm::vec2{0.065f, 0.065f}, glm::vec2{0.935f, 0.065f}, glm::vec2{0.065f, 0.935f},
                                     glm::vec2{0.935f, 0.935f}}) {
            const float distance = glm::length(glm::vec2{u, v} - nail);
            colour = mix(vec3{0.16f, 0.16f, 0.17f}, colour, smoothstep(0.010f, 0.014f, distance));
            height += 0.1f * (1.0f - smoothstep(0.0f, 0.014f, distance));
        }
        return Texel{colour, height};
    });
}

PaintedMaterial paintSandstone(int size) {
    return paint(size, 2.5f, [](float u, float v) {
        const BondCell cell = runningBond(u, v, 2, 4);
        const float fine = tiledNoise(u, v, 128, 128, 83u);
        const float chips = tiledFbm(u, v, 20, 20, 3, 89u);
        // Joints stay at 1.5 texels where the noise is below 0.55 and widen to as much as 6.5
        // above it, which looks like chipped block edges.
        const float mortar = 1.5f + 5.0f * smoothstep(0.55f, 0.85f, chips);
        const float bevel = smoothstep(mortar, mortar + 6.0f, cell.edge);
        const float strata = 0.95f + 0.05f * tiledFbm(u, v, 2, 40, 3, 97u);
        // Used for both colour and height, so the pits are darker exactly where they are deeper.
        const float pits = smoothstep(0.72f, 0.9f, tiledFbm(u, v, 32, 32, 2, 101u));
        vec3 stone = vary(vec3{0.78f, 0.66f, 0.47f}, 0.16f, 0.05f, cell.column, cell.row, 103u);
        stone *= strata * (0.86f + 0.22f * tiledFbm(u, v, 6, 6, 4, 107u)) * (1.0f - 0.25f * pits) * (0.95f + 0.1f * fine);
        const vec3 joint = vec3{0.55f, 0.48f, 0.38f} * (0.85f + 0.3f * fine);
        const float blockHeight = 0.9f - 0.25f * pits + 0.05f * (fine - 0.5f);
        return Texel{mix(joint, stone, bevel), mix(0.2f, blockHeight, bevel)};
    });
}

PaintedMaterial paintSlate(int size) {
    return paint(size, 3.0f, [](float u, float v) {
        const BondCell cell = runningBond(u, v, 2, 2);
        const float cleft = tiledFbm(u, v, 5, 5, 6, 113u);
        const float streaks = tiledFbm(u, v, 3, 24, 3, 117u);
        const float fine = tiledNoise(u, v, 160, 160, 127u);
        const float joint = 2.0f + 2.0f * tiledFbm(u, v, 18, 18, 2, 131u);
        const float bevel = smoothstep(joint, joint + 6.0f, cell.edge);
        vec3 slab = vary(vec3{0.50f, 0.52f, 0.55f}, 0.18f, 0.05f, cell.column, cell.row, 137u);
        slab *= (0.78f + 0.38f * cleft) * (0.92f + 0.16f * streaks) * (0.95f + 0.1f * fine);
        slab *= 0.85f + 0.15f * smoothstep(joint, joint + 20.0f, cell.edge);
        const vec3 gap = vec3{0.22f, 0.22f, 0.23f} * (0.8f + 0.4f * fine);
        // The noise that brightens the slab also raises it, so its high spots are its light ones.
        const float slabHeight = 0.6f + 0.35f * cleft + 0.08f * streaks;
        return Texel{mix(gap, slab, bevel), mix(0.05f, slabHeight, bevel)};
    });
}

PaintedMaterial paintMarble(int size) {
    return paint(size, 0.0f, [](float u, float v) {
        const float warp = tiledFbm(u, v, 3, 3, 6, 149u);
        // Peaks at 1 wherever the bracketed sum is a whole number. The factors of u and v must
        // stay whole: a step of 1 in u adds 2 to the sum, which leaves the absolute sine unchanged
        // and the veins tiling.
        const float vein = 1.0f - std::abs(std::sin(TAU * 0.5f * (2.0f * u + 3.0f * v + 1.6f * warp)));
        const float thinWarp = tiledFbm(u, v, 6, 6, 5, 151u);
        const float thinVein = 1.0f - std::abs(std::sin(TAU * 0.5f * (5.0f * u - 3.0f * v + 2.0f * thinWarp)));
        const float cloud = tiledFbm(u, v, 4, 4, 5, 157u);
        vec3 marble = vec3{0.88f, 0.86f, 0.82f} * (0.90f + 0.12f * cloud);
        // The powers thin the veins to lines: a value of 0.9 falls to about 0.48 here, and to
        // about 0.15 with the power of 18 below.
        marble -= vec3{0.26f, 0.27f, 0.25f} * std::pow(vein, 7.0f) * (0.5f + cloud);
        marble -= vec3{0.10f, 0.10f, 0.09f} * std::pow(thinVein, 18.0f);
        return Texel{marble, 0.0f};
    });
}

PaintedMaterial paintGranite(int size) {
    return paint(size, 0.0f, [](float u, float v) {
        const CellDistances grains = tiledCells(u, v, 40, 163u);
        const float shade = tiledFbm(u, v, 4, 4, 4, 173u);
        const float mineral = grains.nearestId;
        // Muted contrast: without mip levels, strong speckle shimmers at a distance.
        vec3 colour = vec3{0.58f, 0.56f, 0.54f};
        // The thresholds are cumulative, so each mineral's share is the width of its interval:
        // 0.1, 0.14 and 0.1, with the base colour for the rest.
        if (mineral < 0.1f) {
            colour = vec3{0.32f, 0.31f, 0.31f};
        } else if (mineral < 0.24f) {
            colour = vec3{0.66f, 0.57f, 0.53f};
        } else if (mineral < 0.34f) {
            colour = vec3{0.74f, 0.73f, 0.71f};
        }
        // The cell's id, made a whole number (0.25 becomes 1024), gives every texel of a grain the
        // same brightness.
        colour *= 0.9f + 0.2f * hash01(static_cast<int>(mineral * 4096.0f), 0, 167u);
        // The two distances are equal on the border between grains, so the difference is 0 there
        // and darkens the outline to 0.88.
        colour *= 0.88f + 0.12f * smoothstep(0.0f, 0.12f, grains.second - grains.nearest);
        return Texel{colour * (0.85f + 0.25f * shade), 0.0f};
    });
}

PaintedMaterial paintIron(int size) {
    return paint(size, 0.0f, [](float u, float v) {
        const CellDistances dents = tiledCells(u, v, 10, 179u);
        const float rust = smoothstep(0.5f, 0.7f, tiledFbm(u, v, 8, 8, 5, 181u));
        const float fine = tiledNoise(u, v, 128, 128, 191u);
        vec3 iron = vec3{0.24f, 0.24f, 0.26f} * (0.80f + 0.35f * tiledFbm(u, v, 8, 8, 4, 193u));
        // Darkest at the centre of a dent, 0.80, rising to 1.05 at a distance of 0.8.
        iron *= 0.80f + 0.25f * smoothstep(0.0f, 0.8f, dents.nearest);
        const vec3 rustColour = vec3{0.46f, 0.23f, 0.11f} * (0.7f + 0.5f * fine);
        // Capped at 0.85 so that some iron shows through even the heaviest rust.
        return Texel{mix(iron, rustColour, rust * 0.85f), 0.0f};
    });
}

PaintedMaterial paintEmbers(int size) {
    return paint(size, 0.0f, [](float u, float v) {
        const CellDistances lumps = tiledCells(u, v, 9, 197u);
        const float border = lumps.second - lumps.nearest;
        const float heat = tiledFbm(u, v, 5, 5, 3, 199u);
        const float ash = smoothstep(0.6f, 0.75f, tiledFbm(u, v, 7, 7, 3, 211u));
        vec3 coal = vec3{0.10f, 0.09f, 0.085f} * (0.7f + 0.8f * lumps.nearest);
        coal = mix(coal, vec3{0.46f, 0.44f, 0.41f}, ash * 0.8f);
        // Only the cracks between lumps glow, fading out by a border distance of 0.14, and only
        // where the heat exceeds 0.3; at 0.45 the glow is at half strength.
        const float glow = (1.0f - smoothstep(0.0f, 0.14f, border)) * smoothstep(0.3f, 0.6f, heat);
        const vec3 fire = mix(vec3{0.85f, 0.22f, 0.04f}, vec3{1.0f, 0.72f, 0.25f}, heat);
        // The fire is mixed in last, so it covers the ash as well as the coal.
        return Texel{mix(coal, fire, glow), 0.0f};
    });
}

}  // namespace glk::scenegen
