#version 450

layout(location = 0) in vec3 color;

// Linear light; the swap-chain image encodes it as sRGB.
layout(location = 0) out vec4 outColor;

void main() {
    vec2 fromCentre = gl_PointCoord * 2.0 - 1.0;
    float radiusSquared = dot(fromCentre, fromCentre);
    if (radiusSquared > 1.0) {
        discard;  // round points
    }
    // Brightest in the middle, so overlapping points read as a glow.
    outColor = vec4(color * (1.0 - 0.6 * radiusSquared), 1.0);
}
