#pragma once

#include <array>
#include <cstddef>

namespace glk {

// The passes in the order every frame records them. Observers see each boundary, which is
// how a benchmark places its timestamps without a second copy of the sequence. The particle
// compute pass is the one recorded into the compute command buffer, not the frame's.
enum class FramePass { Geometry, Ssao, Blur, ForwardObjects, ParticleCompute, ParticleDraw };

inline constexpr size_t FRAME_PASS_COUNT = 6;

// How reports name each pass: `label` in printed tables, `key` in JSON. Indexed by FramePass.
struct FramePassName {
    FramePass pass;
    const char* label;
    const char* key;
};

inline constexpr std::array<FramePassName, FRAME_PASS_COUNT> FRAME_PASS_NAMES{{
    {FramePass::Geometry, "geometry", "geometry"},
    {FramePass::Ssao, "SSAO", "ssao"},
    {FramePass::Blur, "blur", "blur"},
    {FramePass::ForwardObjects, "forward objects", "forwardObjects"},
    {FramePass::ParticleCompute, "particle compute", "particleCompute"},
    {FramePass::ParticleDraw, "particle draw", "particleDraw"},
}};

constexpr bool framePassNamesInOrder() {
    for (size_t i = 0; i < FRAME_PASS_NAMES.size(); ++i) {
        if (static_cast<size_t>(FRAME_PASS_NAMES[i].pass) != i) {
            return false;
        }
    }
    return static_cast<size_t>(FramePass::ParticleDraw) + 1 == FRAME_PASS_COUNT;
}
static_assert(framePassNamesInOrder(), "every frame pass has one name, at its own index");

}  // namespace glk
