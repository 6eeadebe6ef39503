#version 450

// Bound with a linear, clamped sampler.
layout(set = 0, binding = 0) uniform sampler2D rawOcclusion;
// The G-buffer's depth attachment (1.0 where nothing was drawn), nearest and clamped like the
// occlusion, and of the same size.
layout(set = 0, binding = 1) uniform sampler2D gDepth;

layout(push_constant) uniform BlurPush {
    // The depth of a point at infinity. With a perspective projection depth = m22 + m32 / z, so
    // depthAtInfinity - depth is proportional to 1 / z and differences of depth compare as
    // differences of 1 / z without converting each texel.
    float depthAtInfinity;
} push;

layout(location = 0) out float occlusion;

// Neighbours whose 1 / depth differs from the centre's by up to this fraction per pixel of
// distance count fully, by up to twice it not at all. Continuous surfaces, even seen at a grazing
// angle, stay well inside it; the near and far side of a silhouette fall far outside it.
const float DEPTH_TOLERANCE_PER_PIXEL = 0.1;

// 1 / distance in pixels (Chebyshev, at least 1) from the centre, for the texels of each gather
// in gather order: the 2x2 quad whose top-left texel is at offset (x, y) from the centre comes back
// as (x, y+1), (x+1, y+1), (x+1, y), (x, y). The quads start at (-2, -2), (0, -2), (-2, 0), (0, 0).
const vec4 INVERSE_DISTANCE[4] = vec4[4](vec4(0.5, 1.0, 0.5, 0.5), vec4(1.0, 1.0, 0.5, 0.5),
                                         vec4(0.5, 1.0, 1.0, 0.5), vec4(1.0));

// A 4x4 box (texel offsets -2..1) matches the 4x4 noise tile and the SSAO pass's interleaved
// kernel, so on a continuous surface the window holds every kernel sample and the average is
// the plain box. Across a depth jump the other side's texels drop out and the rest are
// renormalised, so occlusion does not bleed over silhouettes. Four gathers of each target cover
// the sixteen texels; clamping at the border repeats the edge texels.
void main() {
    vec2 texelSize = 1.0 / vec2(textureSize(rawOcclusion, 0));
    // Gathers taken on texel corners: -2..-1 and 0..1 from the centre along each axis.
    vec2 near = (gl_FragCoord.xy - 1.5) * texelSize;
    vec2 far = (gl_FragCoord.xy + 0.5) * texelSize;
    // The centre texel is the top-left one of the last quad, which is gathered first: background
    // pixels (often much of the frame) then stop after one read instead of four.
    vec4 centreQuad = textureGather(gDepth, far, 0);
    float centreDepth = centreQuad.w;
    if (centreDepth >= 1.0) {
        occlusion = 1.0;  // background: the forward pass never reads it
        return;
    }
    vec4 depths[4] = vec4[4](textureGather(gDepth, near, 0), textureGather(gDepth, vec2(far.x, near.y), 0),
                             textureGather(gDepth, vec2(near.x, far.y), 0), centreQuad);
    vec4 values[4] = vec4[4](textureGather(rawOcclusion, near, 0), textureGather(rawOcclusion, vec2(far.x, near.y), 0),
                             textureGather(rawOcclusion, vec2(near.x, far.y), 0), textureGather(rawOcclusion, far, 0));
    float inverseTolerance = 1.0 / (DEPTH_TOLERANCE_PER_PIXEL * (push.depthAtInfinity - centreDepth));
    float sum = 0.0;
    float weight = 0.0;
    for (int q = 0; q < 4; ++q) {
        vec4 w = clamp(2.0 - abs(depths[q] - centreDepth) * inverseTolerance * INVERSE_DISTANCE[q], 0.0, 1.0);
        sum += dot(w, values[q]);
        weight += dot(w, vec4(1.0));
    }
    occlusion = sum / weight;
}
