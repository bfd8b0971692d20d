#include "platform/win32/Win32.h"

#include <vantrel/platform/rtl/Encoding.h>

#include <charconv>

#include <vantrel/platform/rtl/Exception.h>
#include "platform/rtl/Surrogates.h"

namespace vantrel {
namespace {


std::string Upper(std::string_view name) {
    std::string n;
    for (const char c : name) n += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return n;
}

UINT Number(std::string_view digits) {
    UINT value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() ? value : 0;
}

// The Windows code page a code set name stands for ("CP1252", "WINDOWS-1252", "ISO-8859-1",
// "UTF-8", "ASCII", "1252"); 0 for a name that names none.
UINT CodePageOf(std::string_view name) {
    const std::string n = Upper(name);
    if (n == "UTF-8" || n == "UTF8") return CP_UTF8;
    if (n == "ASCII" || n == "US-ASCII" || n == "ANSI_X3.4-1968") return 20127;
    for (const std::string_view prefix : {"CP", "WINDOWS-"})
        if (n.starts_with(prefix)) return Number(std::string_view(n).substr(prefix.size()));
    if (n.starts_with("ISO-8859-")) {
        const UINT part = Number(std::string_view(n).substr(9));
        return part == 0 ? 0 : 28590 + part;
    }
    return Number(n);
}

} // namespace

const TEncoding* TEncoding::ANSI() {
    static const TEncoding* const ansi = new TCodeSetEncoding("CP" + std::to_string(::GetACP()));
    return ansi;
}

TCodeSetEncoding::TCodeSetEncoding(std::string ACodeSet)
    : FCodeSet(std::move(ACodeSet)), FUtf8(false) {
    const UINT codePage = CodePageOf(FCodeSet);
    FUtf8 = codePage == CP_UTF8;
    if (codePage == 0 || !::IsValidCodePage(codePage))
        throw EConvertError(FormatMessageText("Unknown code set %s", {UnicodeString(FCodeSet)}));
}

std::string TCodeSetEncoding::GetBytes(std::u16string_view AText) const {
    // Unpaired surrogates stand for no character; they become the default character too.
    std::u16string clean = WithoutUnpairedSurrogates(AText);
    if (FUtf8) return UnicodeString(std::move(clean)).ToUtf8();
    // One character at a time, so that one the code page cannot hold (a surrogate pair too)
    // gives one "?".
    const UINT codePage = CodePageOf(FCodeSet);
    std::string out;
    char bytes[16];
    for (std::size_t i = 0; i < clean.size();) {
        const int units = IsHighSurrogate(clean[i]) ? 2 : 1;
        BOOL usedDefault = FALSE;
        const int n =
            ::WideCharToMultiByte(codePage, 0, reinterpret_cast<const wchar_t*>(clean.data() + i),
                                  units, bytes, sizeof bytes, nullptr, &usedDefault);
        if (n <= 0 || usedDefault)
            out += '?';
        else
            out.append(bytes, static_cast<std::size_t>(n));
        i += static_cast<std::size_t>(units);
    }
    return out;
}

std::u16string TCodeSetEncoding::GetString(std::string_view ABytes) const {
    if (FUtf8) return UnicodeString(ABytes).u16();
    // One character (one byte, or a lead byte and its trail byte) at a time: a sequence the
    // code page does not define becomes U+FFFD and the next byte is tried. A 7-bit code page
    // defines no byte above 0x7F.
    const UINT codePage = CodePageOf(FCodeSet);
    const bool sevenBit = codePage == 20127;
    std::u16string out;
    wchar_t units[4];
    for (std::size_t i = 0; i < ABytes.size();) {
        const auto byte = static_cast<unsigned char>(ABytes[i]);
        const int length = i + 1 < ABytes.size() && ::IsDBCSLeadByteEx(codePage, byte) ? 2 : 1;
        const int n = sevenBit && byte > 0x7F
                          ? 0
                          : ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, ABytes.data() + i,
                                                  length, units, 4);
        if (n <= 0) {
            out += u'\xFFFD';
            ++i;
            continue;
        }
        out.append(reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(n));
        i += static_cast<std::size_t>(length);
    }
    return out;
}

} // namespace vantrel
