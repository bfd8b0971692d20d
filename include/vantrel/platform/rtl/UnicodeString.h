#pragma once
// UTF-16 text, the string type of every library interface.
#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

/// UTF-16 string; converts implicitly from UTF-8 text so that "abc" and u"abc" both work.
class UnicodeString {
public:
    UnicodeString() = default;
    UnicodeString(const char16_t* s) : FData(s ? s : u"") {}
    UnicodeString(std::u16string s) : FData(std::move(s)) {}
    UnicodeString(std::u16string_view s) : FData(s) {}
    /// Decodes UTF-8 leniently: ill-formed bytes become U+FFFD.
    UnicodeString(const char* utf8);
    UnicodeString(std::string_view utf8);
    UnicodeString(const std::string& utf8) : UnicodeString(std::string_view(utf8)) {}

    /// Number of UTF-16 code units.
    int Length() const { return static_cast<int>(FData.size()); }
    bool IsEmpty() const { return FData.empty(); }
    const char16_t* c_str() const { return FData.c_str(); }
    const std::u16string& u16() const { return FData; }
    std::u16string& u16() { return FData; }
    operator std::u16string_view() const { return FData; }
    char16_t operator[](std::size_t i) const { return FData[i]; }

    /// UTF-8 form; unpaired surrogates become U+FFFD (use Utf16ToUtf8Strict for the wire form).
    std::string ToUtf8() const;

    /// Position of the first occurrence of c, or -1.
    int Pos(char16_t c) const;
    UnicodeString SubString(int start, int count = -1) const;
    UnicodeString UpperCase() const;
    UnicodeString LowerCase() const;
    /// Removes leading and trailing characters up to U+0020 (blanks and controls).
    UnicodeString Trim() const;

    UnicodeString& operator+=(const UnicodeString& o) {
        FData += o.FData;
        return *this;
    }
    UnicodeString& operator+=(char16_t c) {
        FData += c;
        return *this;
    }
    friend UnicodeString operator+(UnicodeString a, const UnicodeString& b) { return a += b; }
    friend bool operator==(const UnicodeString& a, const UnicodeString& b) {
        return a.FData == b.FData;
    }
    friend std::strong_ordering operator<=>(const UnicodeString& a, const UnicodeString& b) {
        return a.FData <=> b.FData;
    }
    friend bool operator==(const UnicodeString& a, const char* b) { return a == UnicodeString(b); }

private:
    std::u16string FData;
};

/// Strict UTF-16 to UTF-8: stops at the first unpaired surrogate, keeping what came before.
std::string Utf16ToUtf8Strict(std::u16string_view s);
/// The same, appending to out (no allocation once out has room).
void AppendUtf16ToUtf8Strict(std::u16string_view s, std::string& out);
/// UTF-8 to UTF-16 as UnicodeString decodes it (ill-formed bytes become U+FFFD), appending to
/// out (no allocation once out has room).
void AppendUtf8ToUtf16(std::string_view utf8, std::u16string& out);
/// Strict UTF-8 to UTF-16: stops at the first ill-formed or cut-off sequence or encoded surrogate.
std::u16string Utf8ToUtf16Strict(std::string_view s);
/// Bytes of the well-formed start of s: what Utf8ToUtf16Strict decodes.
std::size_t Utf8StrictLength(std::string_view s);
/// Case-insensitive comparison of ASCII letters (the other characters compare exactly).
bool SameText(const UnicodeString& a, const UnicodeString& b);
/// Formats an integer in decimal.
UnicodeString IntToStr(long long v);

} // namespace vantrel

template <> struct std::hash<vantrel::UnicodeString> {
    std::size_t operator()(const vantrel::UnicodeString& s) const noexcept {
        return std::hash<std::u16string>()(s.u16());
    }
};
