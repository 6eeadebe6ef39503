#version 450
#include "fullscreen.glsl"

// One triangle that covers the whole target, made from the vertex index alone: the full-screen
// passes bind no vertex buffer and read no vertex attribute.
void main() {
    gl_Position = vec4(fullScreenUv(gl_VertexIndex) * 2.0 - 1.0, 0.0, 1.0);
}
