#pragma once
// A vector picture held as an enhanced metafile (EMF) or a placeable Windows metafile (WMF).
#include <cstdint>
#include <vector>

#include <vantrel/platform/graphics/Graphics.h>
#include <vantrel/platform/rtl/Classes.h>

namespace vantrel {

/// A metafile picture. Enhanced chooses the form SaveToStream writes: the picture's own bytes
/// when it is in that form, otherwise a metafile of the other form that carries the picture in
/// the standard embedding records of that form (META_ESCAPE comments in a WMF,
/// EMR_COMMENT_WINDOWS_METAFILE in an EMF) and has the picture's size as its frame.
class TMetafile {
public:
    /// Takes the rest of AStream, from its position on, as an EMF or placeable WMF file and sets
    /// Enhanced to its form; raises EInvalidGraphic "Metafile is not valid" for anything else.
    void LoadFromStream(TStream& AStream);
    void Clear();

    bool Empty() const { return FData.empty(); }
    bool Enhanced() const { return FEnhanced; }
    void SetEnhanced(bool AValue) { FEnhanced = AValue; }
    /// Picture size in 0.01 mm; 0 when empty.
    int MMWidth() const { return FMMWidth; }
    int MMHeight() const { return FMMHeight; }
    /// Writes the picture in the form Enhanced chooses; an empty metafile writes nothing.
    void SaveToStream(TStream& AStream) const;

private:
    std::vector<std::uint8_t> EnhancedFromWindows() const;
    std::vector<std::uint8_t> WindowsFromEnhanced() const;

    std::vector<std::uint8_t> FData;
    bool FDataEnhanced = true;
    bool FEnhanced = true;
    int FMMWidth = 0;
    int FMMHeight = 0;
};

} // namespace vantrel
