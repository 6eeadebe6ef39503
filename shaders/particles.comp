#version 450

// One invocation per particle; the dispatch covers whole groups only.
layout(local_size_x = 256) in;

struct Particle {
    // Starts in world space; from the first step on it is kept relative to the emitter, since
    // the point pipeline draws the cloud through the emitter's model matrix.
    vec4 position;   // w unused
    vec4 scalars;    // x: speed variation in [0, 0.1)
    // x: remaining life, w: full life, both in ticks of 0.1 ms, so the initial lives of 300 to
    // 29999 ticks last 0.03 s to 3 s, the flicker of a flame rather than a drifting cloud.
    // y: how often the particle has been re-emitted; it varies the emission jitter.
    // z: 0 while the position is still the initial world-space one, 1 once it is relative.
    ivec4 counters;
    vec4 direction;  // unit vector, w = 0; up is -y
};

// Five plain floats: std140 would not let a vec3 start at byte 4.
layout(set = 0, binding = 0) uniform Params {
    float deltaTime;  // seconds
    float emitterX;
    float emitterY;
    float emitterZ;
    float factor;     // scales every particle's speed
} params;

layout(std430, set = 0, binding = 1) readonly buffer PreviousParticles {
    Particle previous[];
};

layout(std430, set = 0, binding = 2) writeonly buffer CurrentParticles {
    Particle current[];
};

const float TICKS_PER_SECOND = 10000.0;
// A slow or stalled frame advances the flame by at most this much, so that it plays in slow
// motion instead of tearing apart into a few synchronised jumps.
const float MAX_STEP_SECONDS = 0.125;
const float BASE_SPEED = 0.35;   // units per second before the factor
const float SPEED_SPREAD = 5.0;  // turns scalars.x into up to half a unit per second more
const float EMIT_RADIUS = 0.01;  // the same ball the initial cloud starts in

uint hash(uint v) {
    v = v * 747796405u + 2891336453u;
    uint word = ((v >> ((v >> 28u) + 4u)) ^ v) * 277803737u;
    return (word >> 22u) ^ word;
}

vec3 emitJitter(uint index, uint generation) {
    uint seed = hash(index ^ hash(generation));
    uvec3 bits = uvec3(seed, hash(seed), hash(seed + 1u));
    vec3 offset = vec3(bits >> 8u) * (2.0 / 16777216.0) - 1.0;
    float len = length(offset);
    return len > 1.0 ? offset / len * EMIT_RADIUS : offset * EMIT_RADIUS;
}

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(previous.length()) || i >= uint(current.length())) {
        return;
    }
    Particle particle = previous[i];
    vec3 emitter = vec3(params.emitterX, params.emitterY, params.emitterZ);
    if (particle.counters.z == 0) {
        particle.position.xyz -= emitter;
        particle.counters.z = 1;
    }
    float step = clamp(params.deltaTime, 0.0, MAX_STEP_SECONDS);
    // Rounded up, so even a very short frame ages every particle.
    int spent = int(ceil(step * TICKS_PER_SECOND));
    particle.counters.x -= spent;
    if (particle.counters.x <= 0) {
        particle.counters.y += 1;
        particle.counters.x = particle.counters.w;
        particle.position = vec4(emitJitter(i, uint(particle.counters.y)), 0.0);
    } else {
        float speed = (BASE_SPEED + SPEED_SPREAD * particle.scalars.x) * params.factor;
        // The sideways part of the direction (a cone of about 40 degrees) turns inwards over the
        // life, so a particle drifts out and back and the flame tapers towards its tip.
        float age = 1.0 - float(particle.counters.x) / float(max(particle.counters.w, 1));
        float sideways = 1.0 - 2.0 * age;
        particle.position.xyz += particle.direction.xyz * vec3(sideways, 1.0, sideways) * speed * step;
    }
    current[i] = particle;
}
