/*
 * TBitmap keeps its pixels as 32-bit 0x00RRGGBB values in FPixels, FWidth per row, and owns a
 * TCanvas that draws into them. SetSize rebuilds that store, keeping the overlapping top-left part
 * and filling the rest with white. SaveToStream writes the pixels as an uncompressed BMP file with
 * bottom-up rows.
 */
#include <vantrel/platform/graphics/Bitmap.h>

#include <algorithm>
#include <new>

#include <vantrel/platform/graphics/Canvas.h>
#include "platform/graphics/LittleEndian.h"

namespace vantrel {

namespace {

// White reads the same in either byte order, so new pixels need no red and blue swap.
constexpr std::uint32_t kWhitePixel = 0x00FFFFFF;
// The file header (14 bytes) plus the 40-byte information header; the pixels start right after
// them.
constexpr std::uint32_t kHeadersSize = 14 + 40;

} // namespace

// The canvas refers back to this bitmap, so it is created with the bitmap and lives exactly as
// long.
TBitmap::TBitmap() : FCanvas(std::make_unique<TCanvas>(*this)) {}

TBitmap::TBitmap(int AWidth, int AHeight) : TBitmap() { SetSize(AWidth, AHeight); }

TBitmap::~TBitmap() = default;

void TBitmap::SetSize(int AWidth, int AHeight) {
    // Negative sizes are clamped to 0, and an unchanged size returns early with the pixels
    // untouched.
    const int width = std::max(AWidth, 0);
    const int height = std::max(AHeight, 0);
    if (width == FWidth && height == FHeight) return;
    // The largest form (32 bits per pixel) must fit the BMP file's 32-bit size field.
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    // For example, 40000 by 30000 needs 4.8e9 bytes of 32-bit pixels, which is above 0xFFFFFFFF,
    // so it is refused before any allocation.
    if (pixels * 4 + kHeadersSize > 0xFFFFFFFFu) throw EOutOfResources("Out of system resources");
    std::vector<std::uint32_t> resized;
    // An allocation failure is reported as EOutOfResources too, so callers get one error for any
    // size that cannot be held.
    try {
        resized.assign(static_cast<std::size_t>(pixels), kWhitePixel);
    } catch (const std::bad_alloc&) { throw EOutOfResources("Out of system resources"); }
    // Shrinking drops the right and bottom parts; growing leaves white to the right of and below
    // the old picture.
    const int keepWidth = std::min(width, FWidth);
    const int keepHeight = std::min(height, FHeight);
    for (int y = 0; y < keepHeight; ++y) {
        std::copy_n(ScanLine(y), keepWidth, resized.data() + static_cast<std::size_t>(y) * width);
    }
    // The new store is built completely before the swap, so a throw above leaves the old pixels
    // and size as they were.
    FPixels.swap(resized);
    FWidth = width;
    FHeight = height;
}

void TBitmap::SaveToStream(TStream& AStream) const {
    if (Empty()) return;
    const int bits = BitsPerPixel();
    // Rows are padded to whole 32-bit words: a 3-pixel row at 24 bits is 72 bits, rounded up to
    // 96, so 12 bytes.
    const std::uint32_t rowSize = ((static_cast<std::uint32_t>(FWidth) * bits + 31) / 32) * 4;
    const std::uint32_t imageSize = rowSize * static_cast<std::uint32_t>(FHeight);

    std::vector<std::uint8_t> headers;
    headers.reserve(kHeadersSize);
    headers.push_back('B');
    headers.push_back('M');
    PutLE32(headers, kHeadersSize + imageSize); // the whole file
    PutLE32(headers, 0);                        // two reserved words
    PutLE32(headers, kHeadersSize);             // offset of the pixels
    PutLE32(headers, 40);                       // information header size
    PutLE32(headers, static_cast<std::uint32_t>(FWidth));
    PutLE32(headers, static_cast<std::uint32_t>(FHeight)); // positive: rows bottom-up
    PutLE16(headers, 1);                                   // planes
    PutLE16(headers, static_cast<std::uint16_t>(bits));
    PutLE32(headers, 0); // uncompressed
    PutLE32(headers, imageSize);
    PutLE32(headers, 0); // horizontal and vertical resolution unknown
    PutLE32(headers, 0);
    PutLE32(headers, 0); // no colour table
    PutLE32(headers, 0);
    AStream.WriteBuffer(headers.data(), static_cast<std::int64_t>(headers.size()));

    std::vector<std::uint8_t> row(rowSize, 0);
    // BMP rows run bottom-up, so the last scan line is written first.
    for (int y = FHeight - 1; y >= 0; --y) {
        const std::uint32_t* pixel = ScanLine(y);
        std::uint8_t* out = row.data();
        // Each pixel is written as blue, green, red, plus a 0 byte at 32 bits; the padding bytes
        // past the pixels stay 0 from the row's construction.
        for (int x = 0; x < FWidth; ++x) {
            *out++ = static_cast<std::uint8_t>(pixel[x]);       // blue
            *out++ = static_cast<std::uint8_t>(pixel[x] >> 8);  // green
            *out++ = static_cast<std::uint8_t>(pixel[x] >> 16); // red
            if (bits == 32) *out++ = 0;
        }
        AStream.WriteBuffer(row.data(), rowSize);
    }
}

} // namespace vantrel
