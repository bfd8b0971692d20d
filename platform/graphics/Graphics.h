#pragma once
// Small types shared by the graphics layer: rectangles, colours, window handles and its errors.
#include <cstdint>

#include "platform/rtl/Exception.h"

namespace vantrel {

/// A rectangle; Right and Bottom lie just outside it.
struct TRect {
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;

    std::int32_t Width() const { return Right - Left; }
    std::int32_t Height() const { return Bottom - Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

/// A colour 0x00BBGGRR; a value with the top bit set names a system colour (see ColorToRGB).
using TColor = std::uint32_t;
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

/// A window handle: a Win32 window handle on Windows (they fit in 32 bits), an X11 window id
/// on Linux; 0 stands for the desktop.
using HWND = std::uint32_t;

/// A picture that cannot be read, written or built (bad file content, impossible size).
VANTREL_DECLARE_EXCEPTION(EInvalidGraphic, Exception);
/// A surface too large to be held (raised as "Out of system resources").
VANTREL_DECLARE_EXCEPTION(EOutOfResources, EOutOfMemory);

} // namespace vantrel
