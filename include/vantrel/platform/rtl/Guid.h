#pragma once
// GUIDs and their registry text form.
#include <cstdint>
#include <cstring>

#include <vantrel/platform/rtl/UnicodeString.h>

namespace vantrel {

/// A 16-byte GUID: 32-bit, 16-bit and 16-bit parts (little-endian in binary form), then 8 bytes.
struct TGUID {
    std::uint32_t D1 = 0;
    std::uint16_t D2 = 0;
    std::uint16_t D3 = 0;
    std::uint8_t D4[8] = {};

    friend bool operator==(const TGUID& a, const TGUID& b) {
        return a.D1 == b.D1 && a.D2 == b.D2 && a.D3 == b.D3 && std::memcmp(a.D4, b.D4, 8) == 0;
    }
    /// The 16 bytes of the binary form.
    void ToBytes(std::uint8_t out[16]) const;
    static TGUID FromBytes(const std::uint8_t in[16]);
};

/// "{D3F85E8A-2834-45CF-B42C-15DB0EFE6027}": braces and upper-case digits.
UnicodeString GUIDToString(const TGUID& g);
/// Parses the registry form; raises EConvertError "'%s' is not a valid GUID value".
TGUID StringToGUID(const UnicodeString& s);

} // namespace vantrel
