#version 450
#include "forward_push.glsl"

layout(location = 0) in vec4 inPosition;
layout(location = 1) in ivec4 inCounters;  // x remaining life, w full life

layout(location = 0) out vec3 color;

// Linear colours along a particle's life: white-hot when emitted, orange, then a dim ember.
const vec3 HOT = vec3(1.0, 0.92, 0.7);
const vec3 FLAME = vec3(1.0, 0.42, 0.06);
const vec3 EMBER = vec3(0.3, 0.025, 0.0);
// Diameter in pixels of a new particle one unit from the eye; points shrink with distance.
const float SIZE_AT_UNIT_DISTANCE = 24.0;
const float OLDEST_SIZE = 0.3;  // fraction of the new size left at the end of a life

void main() {
    float life = clamp(float(inCounters.x) / float(max(inCounters.w, 1)), 0.0, 1.0);
    color = life > 0.5 ? mix(FLAME, HOT, life * 2.0 - 1.0) : mix(EMBER, FLAME, life * 2.0);
    gl_Position = push.mvp * vec4(inPosition.xyz, 1.0);
    // No blending: a particle fades out by shrinking and darkening, not through alpha.
    float size = SIZE_AT_UNIT_DISTANCE * mix(OLDEST_SIZE, 1.0, life) / max(gl_Position.w, 0.1);
    gl_PointSize = clamp(size, 1.0, 32.0);
}
