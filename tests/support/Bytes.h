#pragma once
// Bytes written out in a test: as numbers, as hex digits, as a stream, or as an object saves them.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <vantrel/platform/rtl/Classes.h>

namespace vantrel::test {

/// The bytes given as numbers (0 to 255) or characters, as a string.
inline std::string Bytes(std::initializer_list<int> AValues) {
    std::string s;
    for (int x : AValues) s += static_cast<char>(x);
    return s;
}

/// The bytes written as pairs of hex digits, "4b58" for {0x4B, 0x58}.
inline std::vector<std::uint8_t> HexBytes(const char* AHex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; AHex[i] && AHex[i + 1]; i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(AHex + i, 2), nullptr, 16)));
    return out;
}

/// A memory stream holding the bytes, positioned at its start.
inline TMemoryStream StreamOf(const std::vector<std::uint8_t>& ABytes) {
    TMemoryStream stream;
    stream.WriteBuffer(ABytes.data(), static_cast<std::int64_t>(ABytes.size()));
    stream.SetPosition(0);
    return stream;
}

/// What the object's SaveToStream writes.
template <class T> std::vector<std::uint8_t> SavedBytes(const T& AObject) {
    TMemoryStream stream;
    AObject.SaveToStream(stream);
    return stream.Bytes();
}

} // namespace vantrel::test
