#version 450

// Bound with a linear, clamped sampler.
layout(set = 0, binding = 0) uniform sampler2D rawOcclusion;

layout(location = 0) out float occlusion;

// A 4x4 box (texel offsets -2..1) matches the 4x4 noise tile, so the tile's pattern averages
// out. Each bilinear read taken exactly between four texel centres returns their mean, so four
// reads cover the sixteen texels; clamping at the border repeats the edge texels.
void main() {
    vec2 texelSize = 1.0 / vec2(textureSize(rawOcclusion, 0));
    vec2 near = (gl_FragCoord.xy - 1.5) * texelSize;
    vec2 far = (gl_FragCoord.xy + 0.5) * texelSize;
    float sum = textureLod(rawOcclusion, near, 0.0).r + textureLod(rawOcclusion, vec2(far.x, near.y), 0.0).r +
                textureLod(rawOcclusion, vec2(near.x, far.y), 0.0).r + textureLod(rawOcclusion, far, 0.0).r;
    occlusion = sum * 0.25;
}
