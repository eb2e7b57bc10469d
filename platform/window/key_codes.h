// The virtual-key codes the window's keyboard pre-processing looks at.
#pragma once

#include <cstdint>

namespace platform {

inline constexpr std::int32_t kVkTab = 0x09;
inline constexpr std::int32_t kVkReturn = 0x0D;
inline constexpr std::int32_t kVkEscape = 0x1B;
inline constexpr std::int32_t kVkF1 = 0x70;

// The modifier bits of a key-down's modifier state.
inline constexpr std::int32_t kCtrlHeld = 1;
inline constexpr std::int32_t kShiftHeld = 2;
inline constexpr std::int32_t kAltHeld = 4;

}  // namespace platform
