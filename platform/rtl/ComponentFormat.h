#pragma once
// Layout of the binary component stream, shared by its writer and its text converter.
//
// stream     = "VCS1" component
// component  = (0xF0 | flags) [int32 position, with ffChildPos] ident(class) ident(name)
//              { ident(property) value } ident("") { component } 0x00
// value      = one tag byte, then by tag: int32 | int64 | double | float | int64 (currency,
//              amount times 10 000) | double (date) | uint32 count + UTF-16 units (string) |
//              ident | nothing (true, false) | uint32 size + bytes (binary) |
//              { ident } ident("") (set) | { value } vaNull (list) |
//              { vaList { ident(property) value } ident("") } vaNull (collection)
// ident      = uint32 byte count + UTF-8 bytes
// All numbers are little-endian.
#include <cstdint>

namespace vantrel::detail {

inline constexpr char ComponentSignature[4] = {'V', 'C', 'S', '1'};

/// The tag before each value.
enum class TValueType : std::uint8_t {
    vaNull,
    vaList,
    vaInt32,
    vaInt64,
    vaDouble,
    vaSingle,
    vaCurrency,
    vaDate,
    vaString,
    vaIdent,
    vaFalse,
    vaTrue,
    vaBinary,
    vaSet,
    vaCollection,
};

/// Bits of a component's first byte (above the fixed high nibble 0xF0).
enum TFilerFlag : std::uint8_t {
    ffInherited = 0x01,
    ffChildPos = 0x02,
    ffInline = 0x04,
};

} // namespace vantrel::detail
