#version 450
#include "forward_push.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inUv;
layout(location = 3) in vec3 inTangent;

layout(location = 0) out vec3 worldPosition;
layout(location = 1) out vec3 worldNormal;
layout(location = 2) out vec2 uv;
layout(location = 3) out float viewDepth;

void main() {
    worldPosition = (push.model * vec4(inPosition, 1.0)).xyz;
    worldNormal = mat3(push.normalMatrix) * inNormal;
    uv = inUv;
    gl_Position = push.mvp * vec4(inPosition, 1.0);
    viewDepth = gl_Position.w;  // the projection copies view-space z into w
}
