#version 450

layout(set = 0, binding = 0) uniform sampler2D gPosition;
layout(set = 0, binding = 1) uniform sampler2D gNormal;
layout(set = 0, binding = 2) uniform sampler2D noiseTexture;
layout(set = 0, binding = 3) uniform Kernel {
    vec4 samples[64];
} kernel;

layout(push_constant) uniform SsaoPush {
    layout(offset = 0) mat4 projection;
    layout(offset = 64) vec2 noiseScale;
    layout(offset = 72) float radius;
    layout(offset = 76) float bias;
    layout(offset = 80) int kernelSize;
} push;

layout(location = 0) in vec2 uv;
layout(location = 0) out float occlusion;

// A tangent frame around the normal, turned by the tiled noise so neighbouring pixels use
// different sample directions (the blur pass removes the resulting pattern).
mat3 sampleFrame(vec3 normal) {
    vec3 turn = vec3(texture(noiseTexture, uv * push.noiseScale).xy, 0.0);
    vec3 tangent = turn - normal * dot(turn, normal);
    if (dot(tangent, tangent) < 1e-6) {
        tangent = abs(normal.x) < 0.9 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0);
        tangent -= normal * dot(tangent, normal);
    }
    tangent = normalize(tangent);
    return mat3(tangent, cross(normal, tangent), normal);
}

void main() {
    vec4 position = texture(gPosition, uv);
    if (position.w == 0.0) {
        occlusion = 1.0;
        return;
    }
    vec3 normal = normalize(texture(gNormal, uv).xyz);
    mat3 frame = sampleFrame(normal);

    int count = clamp(push.kernelSize, 0, 64);
    float occluded = 0.0;
    for (int i = 0; i < count; ++i) {
        vec3 samplePosition = position.xyz + frame * kernel.samples[i].xyz * push.radius;
        vec4 clip = push.projection * vec4(samplePosition, 1.0);
        vec2 sampleUv = clip.xy / clip.w * 0.5 + 0.5;
        vec4 scene = texture(gPosition, sampleUv);
        if (scene.w == 0.0) {
            continue;
        }
        // View space looks along +z: the surface hides the sample when it is nearer.
        float rangeCheck = smoothstep(0.0, 1.0, push.radius / max(abs(position.z - scene.z), 1e-4));
        occluded += (scene.z <= samplePosition.z - push.bias ? 1.0 : 0.0) * rangeCheck;
    }
    occlusion = 1.0 - occluded / float(max(count, 1));
}
