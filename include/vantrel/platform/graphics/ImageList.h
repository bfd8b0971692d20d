#pragma once
// A list of images of one size, drawn one at a time onto a canvas.
#include <cstdint>
#include <vector>

#include <vantrel/platform/graphics/Graphics.h>

namespace vantrel {

class TBitmap;
class TCanvas;

/// What Draw shows of an image: the image itself or its mask (black where the image shows,
/// white where it is transparent).
enum TImageType { itImage, itMask };
/// How Draw shows an image: blended 25 % (dsFocus) or 50 % (dsSelected) with BlendColor,
/// as it is (dsNormal), or transparent where masked whatever BkColor says (dsTransparent).
enum TDrawingStyle { dsFocus, dsSelected, dsNormal, dsTransparent };

/// Images of Width × Height pixels, each with a mask when the list is Masked.
class TImageList {
public:
    /// An empty list of 16 × 16 images.
    TImageList() = default;
    TImageList(int AWidth, int AHeight) { SetSize(AWidth, AHeight); }

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    /// Changing the size empties the list; negative sizes count as 0.
    void SetSize(int AWidth, int AHeight);
    /// Colour behind masked pixels; clNone: they are transparent.
    TColor BkColor() const { return FBkColor; }
    void SetBkColor(TColor AValue) { FBkColor = AValue; }
    /// Colour dsFocus and dsSelected blend with; clNone: no blending; clDefault: the
    /// highlight system colour.
    TColor BlendColor() const { return FBlendColor; }
    void SetBlendColor(TColor AValue) { FBlendColor = AValue; }
    TDrawingStyle DrawingStyle() const { return FDrawingStyle; }
    void SetDrawingStyle(TDrawingStyle AValue) { FDrawingStyle = AValue; }
    TImageType ImageType() const { return FImageType; }
    void SetImageType(TImageType AValue) { FImageType = AValue; }
    /// Whether Draw honours the masks; an unmasked list draws every pixel.
    bool Masked() const { return FMasked; }
    void SetMasked(bool AValue) { FMasked = AValue; }
    /// Whether the images belong to someone else (kept as a flag; the list always owns its copies).
    bool ShareImages() const { return FShareImages; }
    void SetShareImages(bool AValue) { FShareImages = AValue; }
    int Count() const { return static_cast<int>(FImages.size()); }

    /// Appends a copy of AImage; AMask (may be null) marks transparent pixels with any colour
    /// but black. Returns the new index; raises EInvalidGraphic "Invalid image size" when a
    /// size differs from the list's.
    int Add(const TBitmap& AImage, const TBitmap* AMask);
    /// Draws image AIndex with its top-left corner at (AX, AY) in the list's drawing style and
    /// image type; an index outside the list draws nothing.
    void Draw(TCanvas& ACanvas, int AX, int AY, int AIndex) const;

private:
    struct TImage {
        std::vector<TColor> Pixels;
        std::vector<bool> Transparent;
    };

    int FWidth = 16;
    int FHeight = 16;
    TColor FBkColor = clNone;
    TColor FBlendColor = clNone;
    TDrawingStyle FDrawingStyle = dsNormal;
    TImageType FImageType = itImage;
    bool FMasked = true;
    bool FShareImages = false;
    std::vector<TImage> FImages;
};

} // namespace vantrel
