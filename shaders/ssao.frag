#version 450

// Binding 0 (the position target) is not read: positions are rebuilt from depth, which is half
// the bytes per read and needs no half-float decoding.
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

// The G-buffer's depth attachment (1.0 where nothing was drawn), nearest and clamped.
layout(set = 0, binding = 4) uniform sampler2D gDepth;

layout(location = 0) out float occlusion;

// Interleaved sampling: the kernel is dealt out in sixteen-sample hands. A pixel's hand is every
// (kernelSize / 16)-th sample, starting at an offset given by its place in the 4x4 noise tile, and
// of its hand it evaluates three quarters, leaving out a different quarter for each column of the
// tile. In every 4x4 window of the blur, each sample of the kernel is then taken by three pixels.
// Twelve per pixel keeps the blurred result within the tested error of the full kernel with
// margin (a mean error of at most 0.8% of the range where 1% is allowed); eight exceeds it.
const int HAND = 16;
const int SAMPLES_PER_PIXEL = 12;
const int FULL_KERNEL = 64;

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

// The first kernel sample of this pixel. Shifting each row of the tile by one makes every 4x4
// window see all offsets, and also any single row or column of four (stride 4), or any two
// adjacent rows or columns (stride 8): a thin strip of one surface beside a depth jump, which
// the blur keeps apart from the rest of its window, still sees most of the kernel.
int firstSample(ivec2 pixel, int stride) {
    ivec2 tile = pixel & 3;
    return (tile.y * 4 + ((tile.x + tile.y) & 3)) % stride;
}

// View-space depth from a depth-buffer value. The projection is a perspective one looking along
// +z (clip w = view z, clip z = m22 * z + m32), so depth d = m22 + m32 / z.
float viewDepth(float depth) {
    return push.projection[3][2] / (depth - push.projection[2][2]);
}

// What a pixel needs to test a kernel sample k: its texture coordinates and clip w are
// uvwOrigin + uvwFrame * k, and it is hidden by a surface nearer than depthLimit + depthFrame . k.
struct SampleBasis {
    vec3 uvwOrigin;
    mat3 uvwFrame;
    vec3 depthFrame;
    float depthLimit;
    float viewDepth;  // of the pixel itself
};

// How much one kernel sample is occluded: 0 or, when hidden, less the further the hiding
// surface lies from the pixel in depth.
float sampleOcclusion(SampleBasis basis, vec3 k) {
    vec3 uvw = basis.uvwOrigin + basis.uvwFrame * k;
    // Samples beyond the target clamp to its border texels.
    float sceneDepth = textureLod(gDepth, uvw.xy / uvw.z, 0.0).r;
    // The scene's view depth is m32 / d' with d' = depth - m22, which is negative for every depth
    // up to 1 (m22 > 1). Both tests below are multiplied through by d' instead of dividing by it,
    // which saves a division per sample.
    float shifted = sceneDepth - push.projection[2][2];
    float m32 = push.projection[3][2];
    // View space looks along +z: the surface hides the sample when it is nearer, that is
    // m32 / d' <= sampleLimit.
    float sampleLimit = basis.depthLimit + dot(basis.depthFrame, k);
    bool hidden = sceneDepth < 1.0 && uvw.z > 0.0 && m32 >= sampleLimit * shifted;
    // radius / |z - sceneZ| = radius * |d'| / |z * d' - m32|.
    float depthGap = abs(basis.viewDepth * shifted - m32);
    float rangeCheck = smoothstep(0.0, 1.0, push.radius * abs(shifted) / max(depthGap, 1e-4 * abs(shifted)));
    return hidden ? rangeCheck : 0.0;
}

// The renderer's kernel of 64 samples, dealt in hands of stride 4. Where each sample lies in the
// kernel is then known when the shader is compiled: every pixel reads all sixteen samples of a
// quarter of the hand through constant offsets, one load for all the pixels the CPU driver shades
// together, and picks its own by selects. Read through an index that differs from pixel to pixel,
// as below, each component of each sample is loaded pixel by pixel, which cost about a tenth of
// the pass. Returns the summed occlusion and the number of samples taken.
vec2 dealFullKernel(SampleBasis basis, int first, int leftOut) {
    const int stride = FULL_KERNEL / HAND;
    float occluded = 0.0;
    for (int quarter = 0; quarter < 4; ++quarter) {
        // This pixel's sample of each column c of the quarter: first + stride * (4 * quarter + c).
        vec3 dealt[4];
        for (int c = 0; c < 4; ++c) {
            const int at = stride * (4 * quarter + c);
            vec3 k = kernel.samples[at].xyz;
            k = first == 1 ? kernel.samples[at + 1].xyz : k;
            k = first == 2 ? kernel.samples[at + 2].xyz : k;
            k = first == 3 ? kernel.samples[at + 3].xyz : k;
            dealt[c] = k;
        }
        // Three of the four, in column order, skipping leftOut.
        for (int m = 0; m < 3; ++m) {
            occluded += sampleOcclusion(basis, m >= leftOut ? dealt[m + 1] : dealt[m]);
        }
    }
    return vec2(occluded, float(SAMPLES_PER_PIXEL));
}

// Any other kernel: twelve iterations whatever its size. A loop of fixed length is unrolled, where
// one whose length came from the push constants cost the CPU driver nearly all that the left-out
// samples saved. Kernels of 16, 32 or 48 samples are dealt out whole; of others, only the first
// hand's worth is used.
vec2 dealAnyKernel(SampleBasis basis, int first, int leftOut, int count, int stride) {
    float occluded = 0.0;
    float taken = 0.0;
    for (int n = 0; n < SAMPLES_PER_PIXEL; ++n) {
        int i = first + stride * (4 * (n / 3) + ((leftOut + 1 + n % 3) & 3));
        if (i < count) {
            occluded += sampleOcclusion(basis, kernel.samples[i].xyz);
            taken += 1.0;
        }
    }
    return vec2(occluded, taken);
}

// Every read goes through textureLod with the nearest, clamped samplers: on the CPU driver this
// is markedly cheaper than texelFetch, which must also clamp its integer coordinates.
void main() {
    vec2 uv = gl_FragCoord.xy / vec2(textureSize(gDepth, 0));
    float depth = textureLod(gDepth, uv, 0.0).r;
    if (depth >= 1.0) {
        occlusion = 1.0;  // background: nothing to occlude
        return;
    }
    // The view ray through the pixel centre, scaled to the depth found there.
    vec3 position;
    position.z = viewDepth(depth);
    position.xy = (uv * 2.0 - 1.0 - push.projection[2].xy) * position.z /
                  vec2(push.projection[0][0], push.projection[1][1]);
    vec3 normal = normalize(textureLod(gNormal, uv, 0.0).xyz);
    mat3 frame = sampleFrame(normal, uv) * push.radius;

    // A sample is position + frame * k. Its clip position and view depth are affine in k, so
    // the per-sample projection reduces to one 3x3 product (clip z is never needed) and a dot
    // product. Texture coordinates are ndc * 0.5 + 0.5 (clip y maps to framebuffer y directly),
    // which folds into the same product as (clip.xy + clip.w) * 0.5 / clip.w.
    vec4 clipOrigin = push.projection * vec4(position, 1.0);
    vec3 uvwOrigin = vec3((clipOrigin.xy + clipOrigin.w) * 0.5, clipOrigin.w);
    mat3 uvwFrame;
    for (int c = 0; c < 3; ++c) {
        vec4 clip = push.projection * vec4(frame[c], 0.0);
        uvwFrame[c] = vec3((clip.xy + clip.w) * 0.5, clip.w);
    }
    SampleBasis basis;
    basis.uvwOrigin = uvwOrigin;
    basis.uvwFrame = uvwFrame;
    basis.depthFrame = vec3(frame[0].z, frame[1].z, frame[2].z);
    basis.depthLimit = position.z - push.bias;
    basis.viewDepth = position.z;

    int count = clamp(push.kernelSize, 1, 64);
    int stride = max(count / HAND, 1);
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    int first = firstSample(pixel, stride);
    // The pixels that share a hand sit in different columns of the tile.
    int leftOut = pixel.x & 3;
    // A branch on a push constant: every pixel takes the same side.
    vec2 sum;
    if (count == FULL_KERNEL) {
        sum = dealFullKernel(basis, first, leftOut);
    } else {
        sum = dealAnyKernel(basis, first, leftOut, count, stride);
    }
    // Only a kernel of fewer than 16 samples can leave a pixel with none.
    occlusion = sum.y > 0.0 ? 1.0 - sum.x / sum.y : 1.0;
}
