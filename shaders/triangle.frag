#version 450
#include "forward_push.glsl"

layout(set = 0, binding = 0) uniform sampler textureSampler;
layout(set = 0, binding = 1) uniform texture2D textures[255];
layout(set = 0, binding = 2) uniform sampler2D blurredOcclusion;

layout(location = 0) in vec3 worldPosition;
layout(location = 1) in vec3 worldNormal;
layout(location = 2) in vec3 worldTangent;
layout(location = 3) in vec2 uv;
layout(location = 4) in float viewDepth;
layout(location = 5) flat in vec3 cameraPosition;

// Written as linear light: the swap-chain image is sRGB and encodes on store.
layout(location = 0) out vec4 outColor;

const uint TEXTURED = 10u;
const uint TEXTURED_NORMAL_MAPPED = 11u;
const uint NORMAL_MAPPED = 12u;  // a normal map without a colour map
const uint TEXTURE_SLOTS = 255u;

const int VIEW_OCCLUSION = 1;
const int VIEW_NORMALS = 2;
const int VIEW_DEPTH = 3;

const vec3 UNTEXTURED_ALBEDO = vec3(0.7);
// Sky light from above (-y is up) and a darker bounce from the ground.
const float AMBIENT_SKY = 0.32;
const float AMBIENT_GROUND = 0.14;
const float SPECULAR_STRENGTH = 0.25;
// Falloff that keeps a unit-intensity light useful across a room-sized scene (about half
// strength at 5 units) instead of the physical inverse square.
const float ATTENUATION_LINEAR = 0.09;
const float ATTENUATION_QUADRATIC = 0.032;
// View depths from the eye up to this distance span the grey ramp of the depth view.
const float DEPTH_VIEW_RANGE = 20.0;

// The specular exponent, 32, is applied by five squarings: pow() would take a logarithm and an
// exponential per fragment for the same value.
float shininessPower(float x) {
    x *= x;
    x *= x;
    x *= x;
    x *= x;
    return x * x;
}

vec3 srgbToLinear(vec3 c) {
    return mix(c / 12.92, pow((c + 0.055) / 1.055, vec3(2.4)), step(vec3(0.04045), c));
}

// The sRGB encoding with its power curve fitted by three square roots, which cost a fraction of
// a pow() per channel here. For each of the 256 values an 8-bit sRGB texel decodes to, it gives
// the stored value back within a quarter of one step of 1/255, below what the file can resolve.
vec3 linearToSrgb(vec3 c) {
    vec3 r1 = sqrt(c);
    vec3 r2 = sqrt(r1);
    vec3 r3 = sqrt(r2);
    vec3 curve = 0.662002687 * r1 + 0.684122060 * r2 - 0.323583601 * r3 - 0.0225411470 * c;
    return mix(c * 12.92, curve, step(vec3(0.0031308), c));
}

// Debug views show their value as the stored pixel value: undo the encoding of the target.
vec4 asDisplayed(vec3 value) {
    return vec4(srgbToLinear(clamp(value, 0.0, 1.0)), 1.0);
}

bool textured() {
    return (push.textureFlags == TEXTURED || push.textureFlags == TEXTURED_NORMAL_MAPPED) &&
           push.textureIndex < TEXTURE_SLOTS;
}

vec4 sampleTexture(uint index) {
    return texture(sampler2D(textures[index], textureSampler), uv);
}

// Texture images are sRGB, so the sampler already returns linear albedo.
vec3 albedo() {
    return textured() ? sampleTexture(push.textureIndex).rgb : UNTEXTURED_ALBEDO;
}

// The normal map sits right after the diffuse map, or at the texture index itself when the
// material has no colour map. Like every texture it is stored as sRGB, so the sampled value is
// re-encoded to recover the vector the file holds.
vec3 mappedNormal(vec3 normal) {
    bool mapped = push.textureFlags == TEXTURED_NORMAL_MAPPED || push.textureFlags == NORMAL_MAPPED;
    uint index = push.textureFlags == NORMAL_MAPPED ? push.textureIndex : push.textureIndex + 1u;
    if (!mapped || index >= TEXTURE_SLOTS) {
        return normal;
    }
    // Sampled before the per-fragment test below so that texture derivatives stay defined.
    vec3 tangentSpace = linearToSrgb(sampleTexture(index).rgb) * 2.0 - 1.0;
    vec3 tangent = worldTangent - dot(worldTangent, normal) * normal;
    if (dot(tangent, tangent) < 1e-10) {
        return normal;  // meshes without texture coordinates carry no tangent
    }
    tangent = normalize(tangent);
    // Meshes are mirrored into a left-handed frame on import, which turns the image-up
    // bitangent of the file's tangent space into cross(T, N).
    vec3 bitangent = cross(tangent, normal);
    return normalize(mat3(tangent, bitangent, normal) * tangentSpace);
}

// Surfaces are drawn from both sides; light the side that faces the eye. The face's own
// normal decides, so interpolated normals that graze away at silhouettes are left alone.
vec3 shadingNormal(vec3 toEye) {
    vec3 normal = normalize(worldNormal);
    vec3 faceNormal = cross(dFdx(worldPosition), dFdy(worldPosition));
    if (dot(faceNormal, toEye) * dot(faceNormal, normal) < 0.0) {
        normal = -normal;
    }
    return mappedNormal(normal);
}

vec3 shade(vec3 normal, vec3 toEye, float occlusion) {
    vec3 base = albedo();
    vec3 toLight = push.lightPosition.xyz - worldPosition;
    float distance = length(toLight);
    vec3 lightDirection = toLight / max(distance, 1e-4);
    float attenuation = 1.0 / (1.0 + ATTENUATION_LINEAR * distance + ATTENUATION_QUADRATIC * distance * distance);
    vec3 radiance = push.lightColor.rgb * push.lightColor.w * attenuation;

    float lambert = max(dot(normal, lightDirection), 0.0);
    vec3 halfway = normalize(lightDirection + toEye);
    float specular = lambert > 0.0 ? shininessPower(max(dot(normal, halfway), 0.0)) * SPECULAR_STRENGTH : 0.0;

    float ambient = mix(AMBIENT_GROUND, AMBIENT_SKY, 0.5 - 0.5 * normal.y);
    // Squared so that creases read clearly against open ground in the lit image.
    return base * ambient * occlusion * occlusion + (base * lambert + vec3(specular)) * radiance;
}

void main() {
    vec3 toEye = normalize(cameraPosition - worldPosition);
    vec3 normal = shadingNormal(toEye);
    float occlusion = textureLod(blurredOcclusion, gl_FragCoord.xy / push.screenSize, 0.0).r;

    if (push.debugMode == VIEW_OCCLUSION) {
        outColor = asDisplayed(vec3(occlusion));
    } else if (push.debugMode == VIEW_NORMALS) {
        outColor = asDisplayed(normal * 0.5 + 0.5);
    } else if (push.debugMode == VIEW_DEPTH) {
        outColor = asDisplayed(vec3(viewDepth / DEPTH_VIEW_RANGE));
    } else {
        outColor = vec4(shade(normal, toEye, occlusion), 1.0);
    }
}
