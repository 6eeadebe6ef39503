#version 450

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inUv;
layout(location = 3) in vec3 inTangent;

layout(push_constant) uniform GeometryPush {
    layout(offset = 0) mat4 modelView;
    layout(offset = 64) mat4 projection;
    layout(offset = 128) mat4 normalMatrix;  // transpose(inverse(modelView))
} push;

layout(location = 0) out vec3 viewPosition;
layout(location = 1) out vec3 viewNormal;

void main() {
    vec4 position = push.modelView * vec4(inPosition, 1.0);
    viewPosition = position.xyz;
    viewNormal = mat3(push.normalMatrix) * inNormal;
    gl_Position = push.projection * position;
}
