/*
 * Computes on the CPU the ambient occlusion and blur that a GPU result can be compared with. For
 * each pixel, fullKernelOcclusion builds a sampling frame from the normal and noise, projects each
 * kernel sample into the G-buffer and counts those lying behind a stored surface. Both public
 * functions round their results to 8-bit steps, and boxBlur4x4 takes an image laid out like the
 * first one's output.
 */
#include "ReferenceOcclusion.h"

#include <algorithm>
#include <cmath>

namespace glk::test {
namespace {

// Rounds to the nearest of 256 levels: 0.5 becomes 128 / 255, about 0.502.
float toUnorm8(float value) { return std::round(std::clamp(value, 0.0f, 1.0f) * 255.0f) / 255.0f; }

float smoothstep01(float value) {
    const float t = std::clamp(value, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Nearest texel of a clamped sampler.
uint32_t nearestTexel(float coordinate, uint32_t size) {
    // With size 16, a coordinate of 1.0 gives 16 and is clamped to texel 15, and negative
    // coordinates give texel 0.
    const float texel = std::floor(std::clamp(coordinate * float(size), 0.0f, float(size - 1)));
    return static_cast<uint32_t>(texel);
}

// Removes from the turn vector its part along the normal, which must have unit length, to get a
// perpendicular tangent. The columns are tangent, bitangent and normal, scaled by radius.
glm::mat3 sampleFrame(glm::vec3 normal, glm::vec2 turn2, float radius) {
    const glm::vec3 turn{turn2, 0.0f};
    glm::vec3 tangent = turn - normal * glm::dot(turn, normal);
    // A turn parallel to the normal leaves almost nothing to normalise, so an axis not close to
    // the normal replaces it.
    if (glm::dot(tangent, tangent) < 1e-6f) {
        tangent = std::abs(normal.x) < 0.9f ? glm::vec3{1.0f, 0.0f, 0.0f} : glm::vec3{0.0f, 1.0f, 0.0f};
        tangent -= normal * glm::dot(tangent, normal);
    }
    tangent = glm::normalize(tangent);
    return glm::mat3{tangent, glm::cross(normal, tangent), normal} * radius;
}

float pixelOcclusion(const OcclusionInputs& in, uint32_t x, uint32_t y) {
    const auto& gbuffer = *in.gbuffer;
    const glm::vec4 position = gbuffer[size_t{y} * in.width + x].position;
    if (position.w == 0.0f) {
        return 1.0f;
    }
    const glm::vec3 normal = glm::normalize(glm::vec3{gbuffer[size_t{y} * in.width + x].normal});
    // The 4x4 tile repeats across the image: pixel (5, 6) uses entry 2 * 4 + 1 = 9.
    const glm::vec4 turn = (*in.noise)[(y % 4) * 4 + x % 4];
    const glm::mat3 frame = sampleFrame(normal, glm::vec2{turn}, in.radius);

    float occluded = 0.0f;
    for (const glm::vec4& k : *in.kernel) {
        const glm::vec3 offset = frame * glm::vec3{k};
        const glm::vec4 clip = in.projection * glm::vec4{glm::vec3{position} + offset, 1.0f};
        const glm::vec2 uv = glm::vec2{clip} / clip.w * 0.5f + 0.5f;
        const glm::vec4 scene =
            gbuffer[size_t{nearestTexel(uv.y, in.height)} * in.width + nearestTexel(uv.x, in.width)].position;
        const float sampleLimit = position.z - in.bias + offset.z;
        // Fades out surfaces far from the pixel in depth. With radius 0.5, a gap of 2 gives 0.25
        // and a weight of about 0.156; gaps up to the radius count fully. The lower bound avoids
        // dividing by zero.
        const float rangeCheck = smoothstep01(in.radius / std::max(std::abs(position.z - scene.z), 1e-4f));
        // Empty texels and samples with non-positive clip w, whose uv is meaningless, do not
        // occlude.
        if (scene.w != 0.0f && clip.w > 0.0f && scene.z <= sampleLimit) {
            occluded += rangeCheck;
        }
    }
    return 1.0f - occluded / float(in.kernel->size());
}

}  // namespace

std::vector<float> fullKernelOcclusion(const OcclusionInputs& inputs) {
    std::vector<float> occlusion(size_t{inputs.width} * inputs.height);
    for (uint32_t y = 0; y < inputs.height; ++y) {
        for (uint32_t x = 0; x < inputs.width; ++x) {
            occlusion[size_t{y} * inputs.width + x] = toUnorm8(pixelOcclusion(inputs, x, y));
        }
    }
    return occlusion;
}

std::vector<float> boxBlur4x4(const std::vector<float>& image, uint32_t width, uint32_t height) {
    std::vector<float> blurred(image.size());
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            float sum = 0.0f;
            for (int dy = -2; dy <= 1; ++dy) {
                for (int dx = -2; dx <= 1; ++dx) {
                    // The signed casts matter, since an unsigned 0 - 2 would wrap. At x = 0 the
                    // columns read are 0, 0, 0 and 1, so the divisor stays 16 at the edges.
                    const auto sx = static_cast<uint32_t>(std::clamp(int(x) + dx, 0, int(width) - 1));
                    const auto sy = static_cast<uint32_t>(std::clamp(int(y) + dy, 0, int(height) - 1));
                    sum += image[size_t{sy} * width + sx];
                }
            }
            blurred[size_t{y} * width + x] = toUnorm8(sum / 16.0f);
        }
    }
    return blurred;
}

}  // namespace glk::test
