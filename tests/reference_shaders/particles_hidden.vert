#version 450

// Places every particle outside the clip volume, so a frame drawn with it shows the scene
// without its flame: the difference to a frame with particles is where they are.
layout(location = 0) in vec4 inPosition;
layout(location = 1) in ivec4 inCounters;

layout(location = 0) out vec3 color;

void main() {
    color = vec3(0.0);
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    gl_PointSize = 1.0;
}
