#pragma once
// The graphics layer's colour constants and errors.
#include <cstdint>

#include <vantrel/platform/rtl/Exception.h>
#include <vantrel/platform/rtl/Types.h>

namespace vantrel {

inline constexpr TColor clBlack = 0x00000000;
inline constexpr TColor clWhite = 0x00FFFFFF;
/// No colour: drawing with it leaves what is below visible.
inline constexpr TColor clNone = 0x1FFFFFFF;
/// The system's default colour for the purpose at hand.
inline constexpr TColor clDefault = 0x20000000;

/// Turns a TColor into a bitmap pixel 0x00RRGGBB and back (the two differ by red and blue).
inline constexpr std::uint32_t SwapRedBlue(std::uint32_t AValue) {
    return ((AValue & 0xFF) << 16) | (AValue & 0xFF00) | ((AValue >> 16) & 0xFF);
}

/// A picture that cannot be read, written or built (bad file content, impossible size).
VANTREL_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
/// A surface too large to be held (raised as "Out of system resources").
VANTREL_DECLARE_EXCEPTION(EOutOfResources, EOutOfMemory);

} // namespace vantrel
