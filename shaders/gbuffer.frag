#version 450

layout(location = 0) in vec3 viewPosition;
layout(location = 1) in vec3 viewNormal;

// View-space position with w = 1 marking covered texels (the clear leaves w = 0 elsewhere),
// and the unit view-space normal.
layout(location = 0) out vec4 outPosition;
layout(location = 1) out vec4 outNormal;

void main() {
    vec3 normal = normalize(viewNormal);
    // Faces are not culled, so a back face must still offer the camera a hemisphere that
    // opens towards it (the camera sits at the origin looking along +z).
    if (dot(normal, viewPosition) > 0.0) {
        normal = -normal;
    }
    outPosition = vec4(viewPosition, 1.0);
    outNormal = vec4(normal, 0.0);
}
