#version 450

layout(location = 0) in float lifeLeft;

layout(location = 0) out vec4 outColor;

const vec3 YOUNG = vec3(1.0, 0.85, 0.4);
const vec3 OLD = vec3(0.8, 0.2, 0.05);

void main() {
    vec2 fromCentre = gl_PointCoord * 2.0 - 1.0;
    if (dot(fromCentre, fromCentre) > 1.0) {
        discard;
    }
    outColor = vec4(mix(OLD, YOUNG, lifeLeft), 1.0);
}
