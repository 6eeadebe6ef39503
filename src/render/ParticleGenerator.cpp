/*
 * Makes the starting particles one after another from the caller's random generator. All draws
 * share that one stream, so adding, removing or reordering a draw changes every particle after it.
 */
#include "render/ParticleGenerator.h"

#include <cmath>

#include "render/UniformDraw.h"

namespace glk {

namespace {

constexpr int32_t MIN_LIFE = 300;

// A point of the unit ball, by rejection from the enclosing cube.
glm::vec3 unitBallOffset(std::mt19937& rng) {
    // The ball fills pi/6, about 52%, of the cube, so a point takes about two tries on average and
    // the number of draws varies.
    while (true) {
        const float s1 = uniformDraw(rng, -1.0f, 1.0f);
        const float s2 = uniformDraw(rng, -1.0f, 1.0f);
        const float s3 = uniformDraw(rng, -1.0f, 1.0f);
        const glm::vec3 p{s3, -s2, s1};
        if (std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) <= 1.0f) {
            return p;
        }
    }
}

Particle makeParticle(std::mt19937& rng, glm::vec3 emitter) {
    // Each tilt lies within 0.5 radians, about 29 degrees, either way.
    const float a = uniformDraw(rng, -1.0f, 1.0f) * 0.5f;
    const float b = uniformDraw(rng, -1.0f, 1.0f) * 0.5f;
    const glm::vec3 offset = unitBallOffset(rng);

    Particle particle{};
    particle.position = glm::vec4{offset.x / 100.0f + emitter.x, offset.y / 100.0f + emitter.y,
                                  offset.z / 100.0f + emitter.z, 0.0f};
    particle.scalars = glm::vec4{uniformDraw(rng, 0.0f, 1.0f) * 0.1f, 0.0f, 0.0f, 0.0f};
    // Tilted from the scene's up (-y) by a about z and b towards z.
    particle.direction = glm::vec4{-std::cos(b) * std::sin(a), -std::cos(b) * std::cos(a), std::sin(b), 0.0f};
    // A draw of 0.5 gives 15000; a draw of 0.005 gives 150, which is raised to 300.
    int32_t life = static_cast<int32_t>(uniformDraw(rng, 0.0f, 1.0f) * 30000.0f);
    if (life < MIN_LIFE) {
        life = MIN_LIFE;
    }
    // The lifetime is stored twice, so x and w start out equal.
    particle.counters = glm::ivec4{life, 0, 0, life};
    return particle;
}

}  // namespace

std::vector<Particle> generateParticles(std::mt19937& rng, uint32_t count, glm::vec3 emitter) {
    std::vector<Particle> particles;
    particles.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        particles.push_back(makeParticle(rng, emitter));
    }
    return particles;
}

}  // namespace glk
