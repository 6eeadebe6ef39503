#version 450
#include "forward_push.glsl"

layout(location = 0) in vec3 inPosition;

// Declared invariant here and in the object pass's vertex shader, so that both place every
// vertex at exactly the same depth.
invariant gl_Position;

void main() {
    gl_Position = push.mvp * vec4(inPosition, 1.0);
}
