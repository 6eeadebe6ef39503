#pragma once

#include <array>
#include <cstdint>

namespace glk {

// The views the forward pass can show, by the index it is pushed with. `title` is how the
// mode line on the console names a view, `phrase` how it reads inside a sentence.
struct DebugViewName {
    const char* title;
    const char* phrase;
};

inline constexpr std::array<DebugViewName, 4> DEBUG_VIEW_NAMES{{
    {"Normal", "normal"},
    {"SSAO Only", "SSAO only"},
    {"Normals", "normals"},
    {"Depth", "depth"},
}};

inline constexpr int32_t DEBUG_VIEW_COUNT = static_cast<int32_t>(DEBUG_VIEW_NAMES.size());

}  // namespace glk
