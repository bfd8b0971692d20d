#pragma once
// An in-memory raster image that writes itself as a BMP file.
#include <cstdint>
#include <memory>
#include <vector>

#include <vantrel/platform/graphics/Graphics.h>
#include <vantrel/platform/rtl/Classes.h>

namespace vantrel {

class TCanvas;

/// How a bitmap stores its pixels, which is the form its BMP file takes.
/// pfDevice is the display's format: 32 bits per pixel, as X11 holds 24-bit colour.
enum TPixelFormat { pfDevice, pf24bit, pf32bit };

/// A raster image of Width × Height pixels with a canvas to draw on. A new bitmap and every
/// pixel added by growing it are white. Negative sizes count as 0.
class TBitmap {
public:
    TBitmap();
    /// Raises EOutOfResources "Out of system resources" when the size cannot be held.
    TBitmap(int AWidth, int AHeight);
    ~TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void SetWidth(int AValue) { SetSize(AValue, FHeight); }
    void SetHeight(int AValue) { SetSize(FWidth, AValue); }
    /// Resizes, keeping the pixels of the part both sizes share; raises like the constructor.
    void SetSize(int AWidth, int AHeight);
    TPixelFormat PixelFormat() const { return FPixelFormat; }
    void SetPixelFormat(TPixelFormat AValue) { FPixelFormat = AValue; }
    /// Bits per pixel of the BMP form: 24 or 32.
    int BitsPerPixel() const { return FPixelFormat == pf24bit ? 24 : 32; }
    /// True when the bitmap has no pixel (width or height 0).
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    /// The surface to draw on; lives as long as the bitmap.
    TCanvas& Canvas() { return *FCanvas; }

    /// Row Y (top row 0) as Width pixels 0x00RRGGBB, the byte order of a 32-bit BMP row.
    std::uint32_t* ScanLine(int Y) { return FPixels.data() + static_cast<std::size_t>(Y) * FWidth; }
    const std::uint32_t* ScanLine(int Y) const {
        return FPixels.data() + static_cast<std::size_t>(Y) * FWidth;
    }

    /// Writes the BMP file (14-byte file header, 40-byte information header, rows bottom-up
    /// padded to 4 bytes); an empty bitmap writes nothing.
    void SaveToStream(TStream& AStream) const;

private:
    int FWidth = 0;
    int FHeight = 0;
    TPixelFormat FPixelFormat = pfDevice;
    std::vector<std::uint32_t> FPixels;
    std::unique_ptr<TCanvas> FCanvas;
};

} // namespace vantrel
