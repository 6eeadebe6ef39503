#pragma once

#include <cstdint>

namespace glk {

// How many frames the host records ahead of the GPU: every per-frame resource exists this many
// times and is indexed by the frame's slot. Those who build per-frame resources below the swap
// chain take the count from here, so that they need not know the swap chain.
inline constexpr uint64_t FRAME_SLOTS = 2;

}  // namespace glk
