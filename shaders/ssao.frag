#version 450

layout(set = 0, binding = 0) uniform sampler2D gPosition;
layout(set = 0, binding = 1) uniform sampler2D gNormal;
layout(set = 0, binding = 2) uniform sampler2D noiseTexture;
layout(set = 0, binding = 3) uniform Kernel {
    vec4 samples[64];
} kernel;

layout(push_constant) uniform SsaoPush {
    mat4 projection;
    vec2 noiseScale;
    float radius;
    float bias;
    int kernelSize;
} push;

layout(location = 0) out float occlusion;

// A tangent frame around the normal, turned by the tiled noise so neighbouring pixels use
// different sample directions (the 4x4 blur removes the resulting pattern).
mat3 sampleFrame(vec3 normal, vec2 uv) {
    vec3 turn = vec3(textureLod(noiseTexture, uv * push.noiseScale, 0.0).xy, 0.0);
    vec3 tangent = turn - normal * dot(turn, normal);
    if (dot(tangent, tangent) < 1e-6) {
        tangent = abs(normal.x) < 0.9 ? vec3(1.0, 0.0, 0.0) : vec3(0.0, 1.0, 0.0);
        tangent -= normal * dot(tangent, normal);
    }
    tangent = normalize(tangent);
    return mat3(tangent, cross(normal, tangent), normal);
}

// Every read goes through textureLod with the nearest, clamped samplers: on the CPU driver this
// is markedly cheaper than texelFetch, which must also clamp its integer coordinates.
void main() {
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(gPosition, 0));
    vec4 position = textureLod(gPosition, uv, 0.0);
    if (position.w == 0.0) {
        occlusion = 1.0;  // background: nothing to occlude
        return;
    }
    vec3 normal = normalize(textureLod(gNormal, uv, 0.0).xyz);
    mat3 frame = sampleFrame(normal, uv) * push.radius;

    // A sample is position + frame * k. Its clip position and view depth are affine in k, so
    // the per-sample projection reduces to one 4x3 product and a dot product.
    vec4 clipOrigin = push.projection * vec4(position.xyz, 1.0);
    mat3x4 clipFrame = mat3x4(push.projection * vec4(frame[0], 0.0), push.projection * vec4(frame[1], 0.0),
                              push.projection * vec4(frame[2], 0.0));
    vec3 depthFrame = vec3(frame[0].z, frame[1].z, frame[2].z);
    float depthLimit = position.z - push.bias;

    int count = clamp(push.kernelSize, 1, 64);
    float occluded = 0.0;
    for (int i = 0; i < count; ++i) {
        vec3 k = kernel.samples[i].xyz;
        vec4 clip = clipOrigin + clipFrame * k;
        // Clip y maps to framebuffer y directly (no flip), so ndc * 0.5 + 0.5 is the texture
        // coordinate; samples beyond the target clamp to its border texels.
        vec4 scene = textureLod(gPosition, clip.xy / clip.w * 0.5 + 0.5, 0.0);
        // View space looks along +z: the surface hides the sample when it is nearer.
        float sampleLimit = depthLimit + dot(depthFrame, k);
        float rangeCheck = smoothstep(0.0, 1.0, push.radius / max(abs(position.z - scene.z), 1e-4));
        bool hidden = scene.w != 0.0 && clip.w > 0.0 && scene.z <= sampleLimit;
        occluded += hidden ? rangeCheck : 0.0;
    }
    occlusion = 1.0 - occluded / float(count);
}
