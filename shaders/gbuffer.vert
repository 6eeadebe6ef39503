#version 450

// The model vertex (44 bytes): every attribute is declared so the pipeline's vertex layout is
// fully consumed, although only position and normal reach the G-buffer.
layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inUv;
layout(location = 3) in vec3 inTangent;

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
    // Never true for the meshes drawn here (indices start at 0); it only keeps the unused
    // attributes in the shader's interface.
    if (gl_VertexIndex < 0) {
        viewNormal += vec3(inUv, 0.0) + inTangent;
    }
    gl_Position = push.projection * position;
}
