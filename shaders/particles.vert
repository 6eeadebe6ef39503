#version 450
#include "forward_push.glsl"

layout(location = 0) in vec4 inPosition;
layout(location = 1) in ivec4 inCounters;  // (remaining life, 0, 0, initial life)

layout(location = 0) out float lifeLeft;

void main() {
    lifeLeft = clamp(float(inCounters.x) / float(max(inCounters.w, 1)), 0.0, 1.0);
    gl_Position = push.mvp * vec4(inPosition.xyz, 1.0);
    // Young particles are larger; the size also shrinks with distance (w = view depth).
    gl_PointSize = clamp((1.0 + 3.0 * lifeLeft) / max(gl_Position.w, 0.1) * 4.0, 1.0, 8.0);
}
