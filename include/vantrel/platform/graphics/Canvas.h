#pragma once
// A bitmap's drawing surface.
#include <vantrel/platform/graphics/DeviceContext.h>
#include <vantrel/platform/graphics/Graphics.h>

namespace vantrel {

class TBitmap;

/// Draws on one bitmap; colours with the top bit set are system colours. Drawing outside
/// the bitmap is clipped away.
class TCanvas {
public:
    explicit TCanvas(TBitmap& ABitmap) : FBitmap(ABitmap), FHandle(ABitmap) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    /// The device context, valid as long as the canvas.
    HDC Handle() { return &FHandle; }
    /// The colour at (AX, AY); clNone outside the bitmap.
    TColor Pixels(int AX, int AY) const;
    void SetPixels(int AX, int AY, TColor AColor);
    void FillRect(const TRect& ARect, TColor AColor);
    /// Copies ASourceRect of ASource into ADest of this canvas with StretchBlt and SRCCOPY.
    void CopyRect(const TRect& ADest, TCanvas& ASource, const TRect& ASourceRect);

private:
    TBitmap& FBitmap;
    TBitmapDC FHandle;
};

} // namespace vantrel
