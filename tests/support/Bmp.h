#pragma once
// Reads a BMP file in a byte buffer, for checks on what a bitmap saves or a session sends.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <vantrel/platform/graphics/Graphics.h>
#include "platform/graphics/LittleEndian.h"

namespace vantrel::test {

/// One BMP file's header fields and pixels (24 or 32 bits per pixel), from AOffset of AData on.
struct TBmp {
    explicit TBmp(const std::vector<std::uint8_t>& AData, std::size_t AOffset = 0)
        : Data(AData), At(AOffset) {}
    std::uint32_t U32(std::size_t AField) const { return GetLE32(&Data.at(At + AField + 3) - 3); }
    std::uint32_t FileSize() const { return U32(2); }
    int Width() const { return static_cast<int>(U32(18)); }
    int Height() const { return static_cast<int>(U32(22)); }
    int Bits() const { return GetLE16(&Data.at(At + 28)); }
    std::size_t RowSize() const {
        return (static_cast<std::size_t>(Width()) * Bits() / 8 + 3) / 4 * 4;
    }
    /// The colour of pixel (AX, AY), counted from the top left, as 0x00BBGGRR.
    TColor Pixel(int AX, int AY) const {
        const std::size_t p = At + U32(10) + (Height() - 1 - AY) * RowSize() + AX * Bits() / 8;
        return static_cast<TColor>(Data.at(p + 2)) | (Data.at(p + 1) << 8) | (Data.at(p) << 16);
    }
    const std::vector<std::uint8_t>& Data;
    std::size_t At;
};

} // namespace vantrel::test
