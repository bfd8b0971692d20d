#pragma once
// Little-endian integers in byte buffers, the byte order of the Windows picture formats.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel {

inline void PutLE16(std::vector<std::uint8_t>& ABuffer, std::uint16_t AValue) {
    ABuffer.push_back(static_cast<std::uint8_t>(AValue));
    ABuffer.push_back(static_cast<std::uint8_t>(AValue >> 8));
}

inline void PutLE32(std::vector<std::uint8_t>& ABuffer, std::uint32_t AValue) {
    PutLE16(ABuffer, static_cast<std::uint16_t>(AValue));
    PutLE16(ABuffer, static_cast<std::uint16_t>(AValue >> 16));
}

/// Overwrites the 32-bit value at AOffset (for sizes known only at the end).
inline void SetLE32(std::vector<std::uint8_t>& ABuffer, std::size_t AOffset, std::uint32_t AValue) {
    for (int i = 0; i < 4; ++i) ABuffer[AOffset + i] = static_cast<std::uint8_t>(AValue >> (8 * i));
}

inline std::uint16_t GetLE16(const std::uint8_t* AData) {
    return static_cast<std::uint16_t>(AData[0] | (AData[1] << 8));
}

inline std::uint32_t GetLE32(const std::uint8_t* AData) {
    return static_cast<std::uint32_t>(GetLE16(AData)) |
           (static_cast<std::uint32_t>(GetLE16(AData + 2)) << 16);
}

} // namespace vantrel
