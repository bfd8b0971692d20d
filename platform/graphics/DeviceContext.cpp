/*
 * StretchBlt copies a rectangle of pixels from one device context's bitmap into another's, scaling
 * to the nearest pixel; BitBlt is the same copy at equal sizes. The source is first read into a
 * block through ReadBlock, which fills only the part lying inside the source bitmap. Block pixels
 * it leaves at the kUnread marker are skipped when writing, so source areas outside the bitmap
 * leave the target unchanged.
 */
#include <vantrel/platform/graphics/DeviceContext.h>

#include <algorithm>
#include <new>
#include <vector>

#include <vantrel/platform/graphics/Bitmap.h>

namespace vantrel {

namespace {

// Marks the block pixels a source did not fill; real pixels keep their top byte 0.
constexpr std::uint32_t kUnread = 0xFF000000;

} // namespace

// Coordinates are widened to 64 bits so AX + AWidth cannot overflow. Block position (x - AX, y -
// AY) gets bitmap pixel (x, y), so reading at AX = -2 puts the bitmap's first column into block
// column 2.
void TBitmapDC::ReadBlock(int AX, int AY, int AWidth, int AHeight, std::uint32_t* ABlock) {
    const std::int64_t x0 = std::max<std::int64_t>(AX, 0);
    const std::int64_t y0 = std::max<std::int64_t>(AY, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{AX} + AWidth, FBitmap.Width());
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{AY} + AHeight, FBitmap.Height());
    for (std::int64_t y = y0; y < y1; ++y) {
        // A block lying wholly left or right of the bitmap copies nothing.
        if (x0 >= x1) break;
        const std::uint32_t* row = FBitmap.ScanLine(static_cast<int>(y));
        std::copy(row + x0, row + x1, ABlock + (y - AY) * AWidth + (x0 - AX));
    }
}

bool StretchBlt(HDC ADest, int AX, int AY, int AWidth, int AHeight, HDC ASource, int AXSrc,
                int AYSrc, int AWidthSrc, int AHeightSrc, std::uint32_t ARop) {
    // Only SRCCOPY onto a context with a target bitmap is supported; anything else returns false.
    TBitmap* target = ADest ? ADest->Target() : nullptr;
    if (target == nullptr || ASource == nullptr || ARop != SRCCOPY) return false;
    if (AWidth < 0 || AHeight < 0 || AWidthSrc < 0 || AHeightSrc < 0) return false;
    // Any zero size counts as a successful copy of nothing.
    if (AWidth == 0 || AHeight == 0 || AWidthSrc == 0 || AHeightSrc == 0) return true;
    if (AWidth == AWidthSrc && AHeight == AHeightSrc) {
        // Without scaling only the part that lands on the target needs reading.
        const std::int64_t x0 = std::max<std::int64_t>(AX, 0);
        const std::int64_t y0 = std::max<std::int64_t>(AY, 0);
        const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{AX} + AWidth, target->Width());
        const std::int64_t y1 =
            std::min<std::int64_t>(std::int64_t{AY} + AHeight, target->Height());
        if (x0 >= x1 || y0 >= y1) return true;
        AXSrc = static_cast<int>(AXSrc + (x0 - AX));
        AYSrc = static_cast<int>(AYSrc + (y0 - AY));
        AX = static_cast<int>(x0);
        AY = static_cast<int>(y0);
        AWidth = AWidthSrc = static_cast<int>(x1 - x0);
        AHeight = AHeightSrc = static_cast<int>(y1 - y0);
    }
    std::vector<std::uint32_t> block;
    try {
        // An allocation failure returns false instead of throwing.
        block.assign(static_cast<std::size_t>(AWidthSrc) * static_cast<std::size_t>(AHeightSrc),
                     kUnread);
    } catch (const std::bad_alloc&) { return false; }
    // Read first, then write: source and target may be the same bitmap.
    ASource->ReadBlock(AXSrc, AYSrc, AWidthSrc, AHeightSrc, block.data());
    for (int dy = 0; dy < AHeight; ++dy) {
        const std::int64_t y = std::int64_t{AY} + dy;
        if (y < 0 || y >= target->Height()) continue;
        const std::uint32_t* source =
            block.data() + (std::int64_t{dy} * AHeightSrc / AHeight) * AWidthSrc;
        std::uint32_t* row = target->ScanLine(static_cast<int>(y));
        for (int dx = 0; dx < AWidth; ++dx) {
            const std::int64_t x = std::int64_t{AX} + dx;
            if (x < 0 || x >= target->Width()) continue;
            const std::uint32_t pixel = source[std::int64_t{dx} * AWidthSrc / AWidth];
            // A pixel still at kUnread lay outside the source, so the target keeps what it had
            // there.
            if (pixel != kUnread) row[x] = pixel;
        }
    }
    return true;
}

bool BitBlt(HDC ADest, int AX, int AY, int AWidth, int AHeight, HDC ASource, int AXSrc, int AYSrc,
            std::uint32_t ARop) {
    return StretchBlt(ADest, AX, AY, AWidth, AHeight, ASource, AXSrc, AYSrc, AWidth, AHeight, ARop);
}

} // namespace vantrel
