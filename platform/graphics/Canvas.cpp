/*
 * TCanvas draws on the bitmap it was built for, converting between TColor (0x00BBGGRR) and the
 * bitmap's 0x00RRGGBB pixels with SwapRedBlue, and ignoring positions outside the bitmap.
 */
#include <vantrel/platform/graphics/Canvas.h>

#include <algorithm>

#include <vantrel/platform/graphics/Bitmap.h>
#include "platform/system/SysColors.h"

namespace vantrel {

// Reading outside the bitmap gives clNone rather than failing.
TColor TCanvas::Pixels(int AX, int AY) const {
    if (AX < 0 || AY < 0 || AX >= FBitmap.Width() || AY >= FBitmap.Height()) return clNone;
    return SwapRedBlue(FBitmap.ScanLine(AY)[AX]);
}

void TCanvas::SetPixels(int AX, int AY, TColor AColor) {
    if (AX < 0 || AY < 0 || AX >= FBitmap.Width() || AY >= FBitmap.Height()) return;
    // ColorToRGB first turns a system colour (top bit set) into plain RGB; the swap then gives the
    // pixel order.
    FBitmap.ScanLine(AY)[AX] = SwapRedBlue(ColorToRGB(AColor));
}

void TCanvas::FillRect(const TRect& ARect, TColor AColor) {
    const std::uint32_t pixel = SwapRedBlue(ColorToRGB(AColor));
    // The rectangle is clipped to the bitmap, so an empty or inverted rectangle fills nothing.
    const int x0 = std::max(ARect.Left, 0);
    const int y0 = std::max(ARect.Top, 0);
    const int x1 = std::min(ARect.Right, FBitmap.Width());
    const int y1 = std::min(ARect.Bottom, FBitmap.Height());
    for (int y = y0; y < y1; ++y) {
        if (x0 < x1) std::fill(FBitmap.ScanLine(y) + x0, FBitmap.ScanLine(y) + x1, pixel);
    }
}

void TCanvas::CopyRect(const TRect& ADest, TCanvas& ASource, const TRect& ASourceRect) {
    // Goes through StretchBlt on both canvases' handles, so differing sizes are scaled and a copy
    // within one bitmap reads before it writes.
    StretchBlt(Handle(), ADest.Left, ADest.Top, ADest.Width(), ADest.Height(), ASource.Handle(),
               ASourceRect.Left, ASourceRect.Top, ASourceRect.Width(), ASourceRect.Height(),
               SRCCOPY);
}

} // namespace vantrel
