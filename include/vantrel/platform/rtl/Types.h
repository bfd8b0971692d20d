#pragma once
// The small value types every layer shares: points, rectangles, colours, window handles and
// date-times. Nothing else lives here, and it includes nothing of the project.
#include <cstdint>

namespace vantrel {

/// A point.
struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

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

/// A window handle: a Win32 window handle on Windows (they fit in 32 bits), an X11 window id
/// on Linux; 0 stands for the desktop.
using HWND = std::uint32_t;

/// A date-time: days since 1899-12-30, the fraction the time of day.
using TDateTime = double;

/// Days between 1899-12-30 and 1970-01-01.
inline constexpr double UnixDateDelta = 25569.0;

} // namespace vantrel
