/*
 * TImageList keeps images of one fixed size, each as TColor pixels with a transparency flag per
 * pixel taken from an optional mask. Add checks the sizes and converts a bitmap. Draw paints one
 * image onto a canvas pixel by pixel, choosing for each pixel among the mask colours, the
 * background, and the image colour blended towards a highlight colour by the drawing style.
 */
#include <vantrel/platform/graphics/ImageList.h>

#include <algorithm>

#include <vantrel/platform/graphics/Bitmap.h>
#include <vantrel/platform/graphics/Canvas.h>
#include "platform/system/SysColors.h"

namespace vantrel {

namespace {

// System colour indices given to GetSysColor for the window background and the highlight.
constexpr int kColorWindow = 5;
constexpr int kColorHighlight = 13;

// AColor moved towards ABlend by APercent per cent, channel by channel.
TColor Blend(TColor AColor, TColor ABlend, int APercent) {
    // Only the three low bytes are blended and the top byte stays 0: moving red 0x0000FF halfway
    // to blue 0xFF0000 gives 0x7F0080, since the division truncates.
    TColor result = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int a = static_cast<int>((AColor >> shift) & 0xFF);
        const int b = static_cast<int>((ABlend >> shift) & 0xFF);
        result |= static_cast<TColor>(a + (b - a) * APercent / 100) << shift;
    }
    return result;
}

} // namespace

void TImageList::SetSize(int AWidth, int AHeight) {
    AWidth = std::max(AWidth, 0);
    AHeight = std::max(AHeight, 0);
    // A new size drops all images, since none of them fits it any more; an unchanged size keeps
    // them.
    if (AWidth == FWidth && AHeight == FHeight) return;
    FWidth = AWidth;
    FHeight = AHeight;
    FImages.clear();
}

int TImageList::Add(const TBitmap& AImage, const TBitmap* AMask) {
    const auto fits = [this](const TBitmap& ABitmap) {
        return ABitmap.Width() == FWidth && ABitmap.Height() == FHeight;
    };
    // Both the image and the mask must match the list's size exactly; nothing is scaled.
    if (!fits(AImage) || (AMask != nullptr && !fits(*AMask)))
        throw EInvalidGraphic("Invalid image size");
    TImage image;
    image.Pixels.reserve(static_cast<std::size_t>(FWidth) * FHeight);
    image.Transparent.assign(static_cast<std::size_t>(FWidth) * FHeight, false);
    for (int y = 0; y < FHeight; ++y) {
        for (int x = 0; x < FWidth; ++x) {
            // Bitmap pixels are stored swapped back to TColor, the form Blend and SetPixels take.
            image.Pixels.push_back(SwapRedBlue(AImage.ScanLine(y)[x]));
            // Any non-zero mask pixel marks its pixel transparent; without a mask no pixel is.
            if (AMask != nullptr)
                image.Transparent[static_cast<std::size_t>(y) * FWidth + x] =
                    AMask->ScanLine(y)[x] != 0;
        }
    }
    FImages.push_back(std::move(image));
    // The new image's index is the last one.
    return Count() - 1;
}

void TImageList::Draw(TCanvas& ACanvas, int AX, int AY, int AIndex) const {
    // An index out of range draws nothing.
    if (AIndex < 0 || AIndex >= Count()) return;
    const TImage& image = FImages[static_cast<std::size_t>(AIndex)];
    // With dsTransparent, transparent pixels are left untouched; otherwise they get the background
    // colour, which is the window colour for clDefault.
    const TColor background =
        FDrawingStyle == dsTransparent
            ? clNone
            : (FBkColor == clDefault ? GetSysColor(kColorWindow) : ColorToRGB(FBkColor));
    const TColor blendWith =
        FBlendColor == clDefault ? GetSysColor(kColorHighlight) : ColorToRGB(FBlendColor);
    // clNone as the blend colour turns blending off; dsFocus blends 25 per cent, dsSelected 50,
    // and other styles 0.
    const int blendPercent = FBlendColor == clNone         ? 0
                             : FDrawingStyle == dsFocus    ? 25
                             : FDrawingStyle == dsSelected ? 50
                                                           : 0;
    for (int y = 0; y < FHeight; ++y) {
        for (int x = 0; x < FWidth; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * FWidth + x;
            // Mask flags only count while FMasked is set.
            const bool transparent = FMasked && image.Transparent[i];
            TColor color;
            // itMask draws the mask itself: white where transparent, black elsewhere, whatever the
            // background.
            if (FImageType == itMask) {
                color = transparent ? clWhite : clBlack;
            } else if (transparent) {
                if (background == clNone) continue;
                color = background;
            } else {
                color = Blend(image.Pixels[i], blendWith, blendPercent);
            }
            // SetPixels skips positions outside the canvas's bitmap, so an image may hang over its
            // edges.
            ACanvas.SetPixels(AX + x, AY + y, color);
        }
    }
}

} // namespace vantrel
