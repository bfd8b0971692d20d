/*
 * TIcon holds a whole icon file as bytes in FData. LoadFromStream reads the rest of a stream and
 * keeps it only if the directory is valid and every image lies inside the data. Assign builds a
 * one-image 32-bit icon from a bitmap, and SaveToStream writes FData back unchanged. Width and
 * Height read the first directory entry's size bytes.
 */
#include <vantrel/platform/graphics/Icon.h>

#include <vantrel/platform/graphics/Bitmap.h>
#include "platform/graphics/LittleEndian.h"

namespace vantrel {

namespace {

// The directory header is 6 bytes (reserved, type, count), and each entry after it is 16 bytes.
constexpr std::size_t kDirSize = 6;
constexpr std::size_t kEntrySize = 16;
// A directory size byte holds 1 to 255, with 0 for 256, so 256 is the largest size Assign can
// write.
constexpr int kMaxIconSize = 256;

// Whether AData is an icon directory whose images all lie inside the data.
bool IsIconFile(const std::vector<std::uint8_t>& AData) {
    // The reserved word must be 0 and the type 1, the value Assign writes for an icon.
    if (AData.size() < kDirSize || GetLE16(&AData[0]) != 0 || GetLE16(&AData[2]) != 1) return false;
    const std::size_t count = GetLE16(&AData[4]);
    if (count == 0 || AData.size() < kDirSize + count * kEntrySize) return false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = &AData[kDirSize + i * kEntrySize];
        // Size and offset are held in 64 bits so offset + size cannot wrap: an offset of
        // 0xFFFFFFF0 with size 0x20 is rejected instead of passing as 0x10.
        const std::uint64_t size = GetLE32(entry + 8);
        const std::uint64_t offset = GetLE32(entry + 12);
        if (size == 0 || offset + size > AData.size()) return false;
    }
    return true;
}

// A directory size byte: 0 stands for 256.
int EntrySize(std::uint8_t AValue) { return AValue == 0 ? kMaxIconSize : AValue; }

} // namespace

void TIcon::LoadFromStream(TStream& AStream) {
    const std::int64_t size = AStream.Size() - AStream.Position();
    // Everything from the current position to the end is read; a stream already at its end gives
    // empty data, which IsIconFile rejects.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size > 0 ? size : 0));
    AStream.ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));
    if (!IsIconFile(data)) throw EInvalidGraphic("Icon image is not valid");
    // FData is replaced only after validation, so a rejected stream keeps the previous icon.
    FData.swap(data);
}

void TIcon::LoadFromFile(const UnicodeString& AFileName) {
    TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

void TIcon::Assign(const TBitmap& ABitmap) {
    // An empty bitmap clears the icon instead of writing one.
    if (ABitmap.Empty()) {
        FData.clear();
        return;
    }
    const int width = ABitmap.Width();
    const int height = ABitmap.Height();
    if (width > kMaxIconSize || height > kMaxIconSize) throw EInvalidGraphic("Invalid image size");
    // Sizes are at most 256 by 256 here, so this product is at most 262144 and cannot overflow.
    const std::uint32_t colorSize = static_cast<std::uint32_t>(width * height * 4);
    // The mask has one bit per pixel, in rows padded to 4 bytes: width 20 needs 4 bytes per row,
    // width 33 needs 8.
    const std::uint32_t maskRow = ((static_cast<std::uint32_t>(width) + 31) / 32) * 4;
    const std::uint32_t maskSize = maskRow * static_cast<std::uint32_t>(height);
    // The 40 is the information header written below.
    const std::uint32_t imageSize = 40 + colorSize + maskSize;

    std::vector<std::uint8_t> data;
    data.reserve(kDirSize + kEntrySize + imageSize);
    PutLE16(data, 0); // reserved
    PutLE16(data, 1); // an icon, not a cursor
    PutLE16(data, 1); // one image
    // A width of 256 does not fit the size byte and is stored as 0, which EntrySize reads back as
    // 256.
    data.push_back(static_cast<std::uint8_t>(width == kMaxIconSize ? 0 : width));
    data.push_back(static_cast<std::uint8_t>(height == kMaxIconSize ? 0 : height));
    data.push_back(0); // no palette
    data.push_back(0);
    PutLE16(data, 1);  // planes
    PutLE16(data, 32); // bits per pixel
    PutLE32(data, imageSize);
    // The image starts right after the directory and its single entry, at byte 22.
    PutLE32(data, static_cast<std::uint32_t>(kDirSize + kEntrySize));
    // The image: a bitmap information header of twice the height (colour rows, then mask rows).
    PutLE32(data, 40);
    PutLE32(data, static_cast<std::uint32_t>(width));
    PutLE32(data, static_cast<std::uint32_t>(height * 2));
    PutLE16(data, 1);
    PutLE16(data, 32);
    PutLE32(data, 0);
    PutLE32(data, colorSize + maskSize);
    for (int i = 0; i < 4; ++i) PutLE32(data, 0);
    // Rows go bottom-up as in a BMP; each 0x00RRGGBB pixel written little-endian gives blue,
    // green, red, then the alpha byte.
    for (int y = height - 1; y >= 0; --y) {
        const std::uint32_t* row = ABitmap.ScanLine(y);
        for (int x = 0; x < width; ++x) PutLE32(data, row[x] | 0xFF000000u); // opaque
    }
    data.resize(data.size() + maskSize, 0); // mask all 0: every pixel shows
    FData.swap(data);
}

// Only the first entry's size is reported, even for a loaded file with several images.
int TIcon::Width() const { return Empty() ? 0 : EntrySize(FData[kDirSize]); }

int TIcon::Height() const { return Empty() ? 0 : EntrySize(FData[kDirSize + 1]); }

// Writes exactly the bytes that were loaded or built; an empty icon writes nothing.
void TIcon::SaveToStream(TStream& AStream) const {
    AStream.WriteBuffer(FData.data(), static_cast<std::int64_t>(FData.size()));
}

} // namespace vantrel
