#version 450
#include "forward_push.glsl"

layout(set = 0, binding = 0) uniform sampler s;
layout(set = 0, binding = 1) uniform texture2D textures[255];
layout(set = 0, binding = 2) uniform sampler2D ssaoBlur;

layout(location = 0) in vec3 worldPosition;
layout(location = 1) in vec3 worldNormal;
layout(location = 2) in vec2 uv;
layout(location = 3) in float viewDepth;

layout(location = 0) out vec4 outColor;

const float AMBIENT = 0.25;
const float DEPTH_RANGE = 20.0;

// The array is only partly written, so untextured meshes must not touch it at all.
vec3 albedo() {
    if (push.textureFlags == 0u) {
        return vec3(0.8);
    }
    uint index = min(push.textureIndex, 254u);
    return texture(sampler2D(textures[index], s), uv).rgb;
}

void main() {
    vec3 normal = normalize(worldNormal);
    float occlusion = texture(ssaoBlur, gl_FragCoord.xy / push.screenSize).r;

    if (push.debugMode == 1) {
        outColor = vec4(vec3(occlusion), 1.0);
        return;
    }
    if (push.debugMode == 2) {
        outColor = vec4(normal * 0.5 + 0.5, 1.0);
        return;
    }
    if (push.debugMode == 3) {
        outColor = vec4(vec3(1.0 - clamp(viewDepth / DEPTH_RANGE, 0.0, 1.0)), 1.0);
        return;
    }

    vec3 toLight = push.lightPosition.xyz - worldPosition;
    float distanceSquared = max(dot(toLight, toLight), 1e-4);
    float diffuse = max(dot(normal, toLight * inversesqrt(distanceSquared)), 0.0);
    vec3 light = push.lightColor.rgb * push.lightColor.w * diffuse / distanceSquared;
    outColor = vec4(albedo() * (AMBIENT * occlusion + light), 1.0);
}
