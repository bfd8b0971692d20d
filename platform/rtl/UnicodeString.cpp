/*
 * Keeps UTF-16 text in FData and converts to and from UTF-8 in two modes. The lenient mode puts
 * U+FFFD for each bad UTF-8 byte or lone surrogate, and the strict mode stops at the first one.
 * Case mapping, and with it SameText, changes only ASCII letters, and positions are zero-based.
 */
#include <vantrel/platform/rtl/UnicodeString.h>

#include <cwctype>

#include "platform/rtl/Surrogates.h"

namespace vantrel {
namespace {

// Callers pass only code points up to 0x10FFFF. For example, U+00E9 becomes 0xC3 0xA9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        // Splits into a surrogate pair. For U+1F600 the offset 0xF600 gives 0xD800 + 0x3D and
        // 0xDC00 + 0x200, that is D83D DE00.
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// Decodes one UTF-8 sequence at s[i]; returns its length, or 0 when it is ill-formed,
// cut off, or encodes a surrogate.
std::size_t DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t len;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else
        return 0;
    // A sequence cut off by the end of the input is rejected instead of being read past the end.
    if (i + len > s.size()) return 0;
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // min rejects overlong forms: 0xC0 0x80 decodes to 0, which is below 0x80. The upper bound
    // rejects code points beyond 0x10FFFF, and the range check rejects encoded surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

} // namespace

UnicodeString::UnicodeString(const char* utf8)
    : UnicodeString(std::string_view(utf8 ? utf8 : "")) {}

UnicodeString::UnicodeString(std::string_view utf8) {
    FData.reserve(utf8.size());
    AppendUtf8ToUtf16(utf8, FData);
}

void AppendUtf8ToUtf16(std::string_view utf8, std::u16string& out) {
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char16_t>(b);
            ++i;
            continue;
        }
        char32_t cp;
        const std::size_t n = DecodeUtf8(utf8, i, cp);
        // Each byte that starts no valid sequence becomes one U+FFFD, and decoding resumes at the
        // next byte. So a cut three-byte sequence of two bytes yields two U+FFFD.
        if (n == 0) {
            out += u'\xFFFD';
            ++i;
            continue;
        }
        AppendUtf16(out, cp);
        i += n;
    }
}

std::string UnicodeString::ToUtf8() const {
    std::string out;
    out.reserve(FData.size());
    for (std::size_t i = 0; i < FData.size(); ++i) {
        const char16_t c = FData[i];
        if (IsHighSurrogate(c) && i + 1 < FData.size() && IsLowSurrogate(FData[i + 1])) {
            // Joins a pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200, which is 0x1F600.
            AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (FData[i + 1] - 0xDC00));
            ++i;
        } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
            AppendUtf8(out, 0xFFFD);
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

int UnicodeString::Pos(char16_t c) const {
    const auto p = FData.find(c);
    return p == std::u16string::npos ? -1 : static_cast<int>(p);
}

UnicodeString UnicodeString::SubString(int start, int count) const {
    if (start < 0) start = 0;
    // A negative start counts as 0, and a start at or past the end gives empty text. A negative
    // count means up to the end, and a count past the end stops there.
    if (start >= Length()) return {};
    return UnicodeString(
        FData.substr(start, count < 0 ? std::u16string::npos : static_cast<std::size_t>(count)));
}

UnicodeString UnicodeString::UpperCase() const {
    std::u16string r = FData;
    for (auto& c : r)
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    return r;
}

UnicodeString UnicodeString::LowerCase() const {
    std::u16string r = FData;
    for (auto& c : r)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return r;
}

UnicodeString UnicodeString::Trim() const {
    std::size_t b = 0, e = FData.size();
    while (b < e && FData[b] <= u' ') ++b;
    while (e > b && FData[e - 1] <= u' ') --e;
    return UnicodeString(FData.substr(b, e - b));
}

std::string Utf16ToUtf8Strict(std::u16string_view s) {
    std::string out;
    AppendUtf16ToUtf8Strict(s, out);
    return out;
}

void AppendUtf16ToUtf8Strict(std::u16string_view s, std::string& out) {
    out.reserve(out.size() + s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A run of ASCII, most of what is logged, goes in one piece.
        std::size_t run = i;
        while (run < s.size() && s[run] < 0x80) ++run;
        if (run > i) {
            const std::size_t at = out.size();
            out.resize(at + (run - i));
            for (char* p = out.data() + at; i < run; ++i) *p++ = static_cast<char>(s[i]);
            if (i == s.size()) break;
        }
        const char16_t c = s[i];
        // Strict mode stops at a lone low surrogate, or at a high one without a partner. What was
        // converted so far stays in out.
        if (IsLowSurrogate(c)) break;
        if (IsHighSurrogate(c)) {
            if (i + 1 >= s.size() || !IsLowSurrogate(s[i + 1])) break;
            AppendUtf8(out, 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00));
            ++i;
            continue;
        }
        AppendUtf8(out, c);
    }
}

// Returns the byte length of the longest well-formed prefix.
std::size_t Utf8StrictLength(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp;
        const std::size_t n = DecodeUtf8(s, i, cp);
        if (n == 0) break;
        i += n;
    }
    return i;
}

std::u16string Utf8ToUtf16Strict(std::string_view s) {
    // Cutting to the valid prefix first means AppendUtf8ToUtf16 never has to insert U+FFFD.
    s = s.substr(0, Utf8StrictLength(s));
    std::u16string out;
    out.reserve(s.size());
    AppendUtf8ToUtf16(s, out);
    return out;
}

bool SameText(const UnicodeString& a, const UnicodeString& b) {
    // Comparing lengths first is a cheap exit, and it loses nothing because the ASCII-only upper
    // case keeps every length.
    return a.Length() == b.Length() && a.UpperCase() == b.UpperCase();
}

UnicodeString IntToStr(long long v) { return UnicodeString(std::to_string(v)); }

} // namespace vantrel
