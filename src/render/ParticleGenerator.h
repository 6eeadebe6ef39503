#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include <glm/glm.hpp>

#include "pipeline/Particle.h"

namespace glk {

// Initial particle cloud: positions within 0.01 of the emitter, directions within about 40
// degrees of the scene's up (-y), lifetimes in [300, 29999]. Consumes rng in a fixed order.
std::vector<Particle> generateParticles(std::mt19937& rng, uint32_t count, glm::vec3 emitter);

}  // namespace glk
