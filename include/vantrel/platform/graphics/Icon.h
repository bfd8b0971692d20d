#pragma once
// An icon that writes itself as an ICO file.
#include <cstdint>
#include <vector>

#include <vantrel/platform/graphics/Graphics.h>
#include <vantrel/platform/rtl/Classes.h>

namespace vantrel {

class TBitmap;

/// An icon. One loaded from a file or stream is written back byte for byte; one made from a
/// bitmap is written as an icon file of one 32-bit image.
class TIcon {
public:
    /// Takes the rest of AStream, from its position on, as the icon file; raises
    /// EInvalidGraphic "Icon image is not valid" when it is not one.
    void LoadFromStream(TStream& AStream);
    /// Loads the file (opened deny-write); raises EFOpenError or like LoadFromStream.
    void LoadFromFile(const UnicodeString& AFileName);
    /// Makes the icon from the bitmap's pixels, all opaque; an empty bitmap empties the icon.
    /// Raises EInvalidGraphic "Invalid image size" beyond 256 × 256 pixels.
    void Assign(const TBitmap& ABitmap);

    bool Empty() const { return FData.empty(); }
    /// Size of the icon's first image; 0 when empty.
    int Width() const;
    int Height() const;
    /// Writes the icon file; an empty icon writes nothing.
    void SaveToStream(TStream& AStream) const;

private:
    std::vector<std::uint8_t> FData;
};

} // namespace vantrel
