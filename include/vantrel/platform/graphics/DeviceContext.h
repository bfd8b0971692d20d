#pragma once
// Device contexts: the surfaces block copies read from and draw on, and the copies themselves.
#include <cstdint>

namespace vantrel {

class TBitmap;

/// A drawing surface: a bitmap's canvas, the screen or a window.
class TDeviceContext {
public:
    virtual ~TDeviceContext() = default;
    /// The bitmap this context draws on; null for a surface that can only be read.
    virtual TBitmap* Target() = 0;
    /// Fills ABlock (AWidth × AHeight pixels 0x00RRGGBB, rows top-down) with the surface's
    /// pixels from (AX, AY) on; the pixels of ABlock that lie outside the surface are left alone.
    virtual void ReadBlock(int AX, int AY, int AWidth, int AHeight, std::uint32_t* ABlock) = 0;
};

/// A device-context handle.
using HDC = TDeviceContext*;

/// The raster operation that copies the source unchanged (the only one supported).
inline constexpr std::uint32_t SRCCOPY = 0x00CC0020;

/// The device context of a bitmap (its canvas's handle).
class TBitmapDC final : public TDeviceContext {
public:
    explicit TBitmapDC(TBitmap& ABitmap) : FBitmap(ABitmap) {}
    TBitmap* Target() override { return &FBitmap; }
    void ReadBlock(int AX, int AY, int AWidth, int AHeight, std::uint32_t* ABlock) override;

private:
    TBitmap& FBitmap;
};

/// Copies AWidth × AHeight pixels from (AXSrc, AYSrc) of ASource to (AX, AY) of ADest; pixels
/// that fall outside either surface are not copied. False when ADest cannot be drawn on,
/// ASource is null, a size is negative or ARop is not SRCCOPY.
bool BitBlt(HDC ADest, int AX, int AY, int AWidth, int AHeight, HDC ASource, int AXSrc, int AYSrc,
            std::uint32_t ARop);
/// Copies the source block into the destination block, scaling by pixel repetition or
/// omission when the sizes differ; fails like BitBlt (mirroring by negative sizes is not
/// supported).
bool StretchBlt(HDC ADest, int AX, int AY, int AWidth, int AHeight, HDC ASource, int AXSrc,
                int AYSrc, int AWidthSrc, int AHeightSrc, std::uint32_t ARop);

} // namespace vantrel
