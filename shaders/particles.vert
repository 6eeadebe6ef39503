#version 450
#include "forward_push.glsl"

layout(location = 0) in vec4 inPosition;   // relative to the emitter once simulated
layout(location = 1) in ivec4 inCounters;  // x remaining life, w full life

layout(location = 0) out vec3 color;

// Linear colours along a particle's life: white-hot when emitted, orange, then a dim ember.
const vec3 HOT = vec3(1.0, 0.92, 0.7);
const vec3 FLAME = vec3(1.0, 0.42, 0.06);
const vec3 EMBER = vec3(0.3, 0.025, 0.0);
// Diameter in pixels of a new particle one unit from the eye; points shrink with distance.
const float SIZE_AT_UNIT_DISTANCE = 24.0;
const float OLDEST_SIZE = 0.3;  // fraction of the new size left at the end of a life

// The cloud is dense enough that only its side facing the eye shows through the depth test,
// and a big point costs far more to set up than to fill. So the half behind the flame's axis
// is not drawn, and of the front half one particle in SHOWN_OUT_OF: fixed by the index, so a
// particle shown stays shown and the flame does not shimmer.
const uint SHOWN_OUT_OF = 4u;
// Clip-space position beyond every plane: the point is dropped before it is set up.
const vec4 NOT_DRAWN = vec4(2.0, 2.0, 2.0, 1.0);

bool shown(uint index, vec4 clipPosition, float height) {
    // The eye distance of the axis at this particle's height, from the w row of the matrix.
    float axisDistance = push.mvp[1].w * height + push.mvp[3].w;
    // Multiplying by 2^32 / golden ratio spreads consecutive indices evenly over the range.
    bool picked = index * 2654435761u < 0xFFFFFFFFu / SHOWN_OUT_OF;
    return picked && clipPosition.w <= axisDistance;
}

void main() {
    vec4 clipPosition = push.mvp * vec4(inPosition.xyz, 1.0);
    if (!shown(uint(gl_VertexIndex), clipPosition, inPosition.y)) {
        color = vec3(0.0);
        gl_Position = NOT_DRAWN;
        gl_PointSize = 1.0;
        return;
    }
    float life = clamp(float(inCounters.x) / float(max(inCounters.w, 1)), 0.0, 1.0);
    color = life > 0.5 ? mix(FLAME, HOT, life * 2.0 - 1.0) : mix(EMBER, FLAME, life * 2.0);
    gl_Position = clipPosition;
    // No blending: a particle fades out by shrinking and darkening, not through alpha.
    float size = SIZE_AT_UNIT_DISTANCE * mix(OLDEST_SIZE, 1.0, life) / max(clipPosition.w, 0.1);
    gl_PointSize = clamp(size, 1.0, 32.0);
}
