#pragma once
// System colours: the colour of each Windows system colour index; the user's scheme on Windows,
// the classic default scheme elsewhere.
#include <cstdint>

namespace vantrel {

/// 0x00BBGGRR value of system colour `index` (0..30); 0 for other indexes.
std::uint32_t GetSysColor(int index);

/// Resolves a colour whose top bit is set (a system colour by its low byte); other values pass.
inline std::uint32_t ColorToRGB(std::uint32_t color) {
    return (color & 0x80000000u) ? GetSysColor(static_cast<int>(color & 0xFF)) : color;
}

} // namespace vantrel
