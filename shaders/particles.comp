#version 450

layout(local_size_x = 256) in;

struct Particle {
    vec4 position;
    vec4 scalars;    // x: speed variation in [0, 0.1)
    ivec4 counters;  // (remaining life, 0, 0, initial life)
    vec4 direction;  // unit vector, w = 0
};

// Five plain floats: std140 would not let a vec3 start at byte 4.
layout(set = 0, binding = 0) uniform Params {
    float deltaTime;
    float emitterX;
    float emitterY;
    float emitterZ;
    float factor;
} params;

layout(std430, set = 0, binding = 1) readonly buffer PreviousParticles {
    Particle previous[];
};

layout(std430, set = 0, binding = 2) buffer CurrentParticles {
    Particle current[];
};

const float BASE_SPEED = 1.0;      // units per second before the factor
const float SPEED_SPREAD = 10.0;   // scales scalars.x
const float LIFE_PER_SECOND = 1000.0;

void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(previous.length()) || i >= uint(current.length())) {
        return;
    }
    Particle particle = previous[i];
    // Lives count in milliseconds; a frame always costs at least one.
    int spent = max(1, int(params.deltaTime * LIFE_PER_SECOND));
    particle.counters.x -= spent;
    if (particle.counters.x <= 0) {
        particle.position = vec4(params.emitterX, params.emitterY, params.emitterZ, 0.0);
        particle.counters.x = particle.counters.w;
    } else {
        float speed = (BASE_SPEED + SPEED_SPREAD * particle.scalars.x) * params.factor;
        particle.position.xyz += particle.direction.xyz * speed * params.deltaTime;
    }
    current[i] = particle;
}
