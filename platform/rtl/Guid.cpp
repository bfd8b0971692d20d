/*
 * Converts a TGUID between its fields, a 16-byte array and the braced text form. The byte layout
 * stores D1, D2 and D3 little-endian, followed by D4's eight bytes as they are, and FromBytes
 * reads the same layout back. GUIDToString prints the fields in uppercase hex. StringToGUID parses
 * exactly that 38-character shape and accepts hex letters in either case.
 */
#include <vantrel/platform/rtl/Guid.h>

#include <cstdio>

#include <vantrel/platform/rtl/Exception.h>

namespace vantrel {

void TGUID::ToBytes(std::uint8_t out[16]) const {
    // Lowest byte first: a D1 of 0x11223344 gives the bytes 44 33 22 11.
    for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(D1 >> (8 * i));
    out[4] = static_cast<std::uint8_t>(D2);
    out[5] = static_cast<std::uint8_t>(D2 >> 8);
    out[6] = static_cast<std::uint8_t>(D3);
    out[7] = static_cast<std::uint8_t>(D3 >> 8);
    std::memcpy(out + 8, D4, 8);
}

TGUID TGUID::FromBytes(const std::uint8_t in[16]) {
    TGUID g;
    // in[3] is widened to unsigned 32 bits before the shift by 24; as a plain int it would be
    // shifted into the sign bit.
    g.D1 = in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
    g.D2 = static_cast<std::uint16_t>(in[4] | (in[5] << 8));
    g.D3 = static_cast<std::uint16_t>(in[6] | (in[7] << 8));
    std::memcpy(g.D4, in + 8, 8);
    return g;
}

UnicodeString GUIDToString(const TGUID& g) {
    char buf[40];
    // D4's first two bytes form the fourth group and the other six form the last, which puts the
    // dashes where StringToGUID checks for them.
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.D1, g.D2,
                  g.D3, g.D4[0], g.D4[1], g.D4[2], g.D4[3], g.D4[4], g.D4[5], g.D4[6], g.D4[7]);
    return buf;
}

TGUID StringToGUID(const UnicodeString& s) {
    const std::u16string& t = s.u16();
    auto fail = [&]() {
        return EConvertError(FormatMessageText("'%s' is not a valid GUID value", {s}));
    };
    // Checks the shape first: 38 characters, braces at both ends, and dashes at indexes 9, 14, 19
    // and 24, as in {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
    if (t.size() != 38 || t[0] != u'{' || t[37] != u'}' || t[9] != u'-' || t[14] != u'-' ||
        t[19] != u'-' || t[24] != u'-')
        throw fail();
    std::uint8_t digits[32];
    int n = 0;
    // Collects the 32 hex digits as nibbles and skips the dash positions. Any other character
    // throws.
    for (std::size_t i = 1; i < 37; ++i) {
        if (i == 9 || i == 14 || i == 19 || i == 24) continue;
        const char16_t c = t[i];
        if (c >= u'0' && c <= u'9')
            digits[n++] = static_cast<std::uint8_t>(c - u'0');
        else if (c >= u'A' && c <= u'F')
            digits[n++] = static_cast<std::uint8_t>(c - u'A' + 10);
        else if (c >= u'a' && c <= u'f')
            digits[n++] = static_cast<std::uint8_t>(c - u'a' + 10);
        else
            throw fail();
    }
    // Folds count nibbles into one value, with the first digit highest: the digits 1, F give 0x1F.
    auto hex = [&](int from, int count) {
        std::uint32_t v = 0;
        for (int i = 0; i < count; ++i) v = (v << 4) | digits[from + i];
        return v;
    };
    TGUID g;
    g.D1 = hex(0, 8);
    g.D2 = static_cast<std::uint16_t>(hex(8, 4));
    g.D3 = static_cast<std::uint16_t>(hex(12, 4));
    // D4's bytes come from the digit pairs starting at nibble 16, in order.
    for (int i = 0; i < 8; ++i) g.D4[i] = static_cast<std::uint8_t>(hex(16 + 2 * i, 2));
    return g;
}

} // namespace vantrel
