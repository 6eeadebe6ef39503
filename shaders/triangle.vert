#version 450
#include "forward_push.glsl"

layout(location = 0) in vec3 inPosition;
layout(location = 1) in vec3 inNormal;
layout(location = 2) in vec2 inUv;
layout(location = 3) in vec3 inTangent;

layout(location = 0) out vec3 worldPosition;
layout(location = 1) out vec3 worldNormal;
layout(location = 2) out vec3 worldTangent;
layout(location = 3) out vec2 uv;
layout(location = 4) out float viewDepth;
layout(location = 5) flat out vec3 cameraPosition;

// The depth prepass places vertices with the same expression; invariance makes the results equal.
invariant gl_Position;

float det3(vec3 a, vec3 b, vec3 c) {
    return dot(a, cross(b, c));
}

// The push record has no view matrix, but the eye is the one point that the x, y and w rows
// of mvp all send to zero: their generalised cross product, in model space.
vec3 eyeInModelSpace() {
    mat4 rows = transpose(push.mvp);
    vec4 x = rows[0];
    vec4 y = rows[1];
    vec4 w = rows[3];
    vec4 eye = vec4(det3(x.yzw, y.yzw, w.yzw), -det3(x.xzw, y.xzw, w.xzw), det3(x.xyw, y.xyw, w.xyw),
                    -det3(x.xyz, y.xyz, w.xyz));
    return eye.xyz / eye.w;
}

// The record's 3x3 carries the model's rotation and scale as they are, which is right for
// tangents but, under non-uniform scale, tilts normals the wrong way. Normals need its inverse
// transpose; the cofactor matrix is that up to the factor 1/det, whose size the fragment
// stage normalises away and whose sign keeps mirrored objects' normals pointing outwards.
mat3 normalTransform(mat3 m) {
    mat3 cofactors = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    return dot(m[0], cofactors[0]) < 0.0 ? -cofactors : cofactors;
}

void main() {
    mat3 linearPart = mat3(push.normalMatrix);
    worldPosition = (push.model * vec4(inPosition, 1.0)).xyz;
    worldNormal = normalTransform(linearPart) * inNormal;
    worldTangent = linearPart * inTangent;
    uv = inUv;
    cameraPosition = (push.model * vec4(eyeInModelSpace(), 1.0)).xyz;
    gl_Position = push.mvp * vec4(inPosition, 1.0);
    viewDepth = gl_Position.w;  // the projection copies view-space z into w
}
