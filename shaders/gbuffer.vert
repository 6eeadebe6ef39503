#version 450

// Position and normal of the model vertex; the pipeline reads no other attribute.
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;

layout(push_constant) uniform GeometryPush {
    mat4 modelView;
    mat4 projection;
    mat4 normalMatrix;  // transpose(inverse(modelView))
} push;

layout(location = 0) out vec3 viewPosition;
layout(location = 1) out vec3 viewNormal;

void main() {
    vec4 position = push.modelView * vec4(inPosition, 1.0);
    viewPosition = position.xyz;
    viewNormal = mat3(push.normalMatrix) * inNormal;
    gl_Position = push.projection * position;
}
