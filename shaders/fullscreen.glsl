// Full-screen passes draw three vertices without a vertex buffer; uv (0,0) is the top-left
// texel, matching Vulkan's clip space where -y is the top of the target.
vec2 fullScreenUv(int vertexIndex) {
    return vec2((vertexIndex << 1) & 2, vertexIndex & 2);
}
