#version 450

layout(set = 0, binding = 0) uniform sampler2D rawOcclusion;

layout(location = 0) in vec2 uv;
layout(location = 0) out float occlusion;

// A 4x4 box matches the 4x4 noise tile, so the tile's pattern averages out exactly.
void main() {
    vec2 texel = 1.0 / vec2(textureSize(rawOcclusion, 0));
    float sum = 0.0;
    for (int y = -2; y < 2; ++y) {
        for (int x = -2; x < 2; ++x) {
            sum += texture(rawOcclusion, uv + vec2(x, y) * texel).r;
        }
    }
    occlusion = sum / 16.0;
}
