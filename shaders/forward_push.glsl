// Push block of the forward object and particle pipelines: 244 bytes at offset 0, pushed to
// the vertex and fragment stages alike.
layout(push_constant) uniform ForwardPush {
    layout(offset = 0) mat4 mvp;
    layout(offset = 64) mat4 model;
    layout(offset = 128) mat4 normalMatrix;
    layout(offset = 192) vec4 lightPosition;  // w = 1
    layout(offset = 208) vec4 lightColor;     // rgb, intensity in w
    layout(offset = 224) vec2 screenSize;     // target size in pixels
    layout(offset = 232) uint textureIndex;
    layout(offset = 236) uint textureFlags;   // 0 untextured, 10 textured, 11 with normal map, 12 normal map only
    layout(offset = 240) int debugMode;       // 0 shaded, 1 occlusion, 2 normals, 3 depth
} push;
