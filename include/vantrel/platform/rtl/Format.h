#pragma once
// Format: a format text with specifiers replaced by arguments,
//     Format("%d.%d.%d.%d", {192, 168, 0, 1})  gives  192.168.0.1
// Specifier: "%" [index ":"] ["-"] [width] ["." precision] type; index, width and precision are
// numbers or "*" (the next argument, an integer). Types, in either case: d u x (integers), e f g n
// m (floats and amounts), s (strings and characters), p (pointers); "%%" is one "%".
#include <cstdint>
#include <concepts>
#include <initializer_list>
#include <ranges>
#include <span>
#include <string>
#include <string_view>

#include <vantrel/platform/rtl/Exception.h>
#include <vantrel/platform/rtl/SysUtils.h>

namespace vantrel {

/// The kind of a format argument.
enum TVarRecKind : std::uint8_t {
    vtInteger,    ///< signed 32-bit integer
    vtInt64,      ///< signed 64-bit integer
    vtExtended,   ///< float
    vtCurrency,   ///< Currency
    vtBoolean,    ///< bool (no type takes it)
    vtChar,       ///< one UTF-16 character
    vtString,     ///< UTF-16 text
    vtUtf8String, ///< UTF-8 text
    vtPointer,    ///< address of any object
};

/// One format argument. Text arguments are referred to, not copied: a TVarRec lives no longer
/// than the call it is passed to.
class TVarRec {
public:
    TVarRec(int v) : FKind(vtInteger) { FInteger = v; }
    TVarRec(unsigned v) : FKind(vtInt64) { FInt64 = v; }
    TVarRec(long v) : FKind(vtInt64) { FInt64 = v; }
    TVarRec(long long v) : FKind(vtInt64) { FInt64 = v; }
    /// Values above INT64_MAX read as negative with "d", as themselves with "u" and "x".
    TVarRec(unsigned long v) : FKind(vtInt64) { FInt64 = static_cast<std::int64_t>(v); }
    TVarRec(unsigned long long v) : FKind(vtInt64) { FInt64 = static_cast<std::int64_t>(v); }
    TVarRec(double v) : FKind(vtExtended) { FExtended = v; }
    TVarRec(long double v) : FKind(vtExtended) { FExtended = v; }
    TVarRec(Currency v) : FKind(vtCurrency) { FInt64 = v.Scaled; }
    TVarRec(bool v) : FKind(vtBoolean) { FInteger = v; }
    TVarRec(char v) : FKind(vtChar) { FChar = static_cast<unsigned char>(v); }
    TVarRec(char16_t v) : FKind(vtChar) { FChar = v; }
    TVarRec(const char* v) : TVarRec(std::string_view(v ? v : "")) {}
    TVarRec(std::string_view v) : FKind(vtUtf8String) { FText = {v.data(), v.size()}; }
    TVarRec(const std::string& v) : TVarRec(std::string_view(v)) {}
    TVarRec(const char16_t* v) : TVarRec(std::u16string_view(v ? v : u"")) {}
    TVarRec(std::u16string_view v) : FKind(vtString) { FText = {v.data(), v.size()}; }
    TVarRec(const std::u16string& v) : TVarRec(std::u16string_view(v)) {}
    TVarRec(const UnicodeString& v) : TVarRec(std::u16string_view(v.u16())) {}
    TVarRec(const void* v) : FKind(vtPointer) { FPointer = v; }
    TVarRec(std::nullptr_t) : FKind(vtPointer) { FPointer = nullptr; }

    TVarRecKind Kind() const { return FKind; }
    std::int32_t AsInteger() const { return FInteger; }
    std::int64_t AsInt64() const { return FInt64; }
    Extended AsExtended() const { return FExtended; }
    Currency AsCurrency() const { return Currency{FInt64}; }
    bool AsBoolean() const { return FInteger != 0; }
    char16_t AsChar() const { return FChar; }
    std::u16string_view AsString() const {
        return {static_cast<const char16_t*>(FText.Data), FText.Size};
    }
    std::string_view AsUtf8String() const {
        return {static_cast<const char*>(FText.Data), FText.Size};
    }
    const void* AsPointer() const { return FPointer; }

private:
    struct TTextRef {
        const void* Data;
        std::size_t Size;
    };
    TVarRecKind FKind;
    union {
        std::int32_t FInteger;
        std::int64_t FInt64;
        Extended FExtended;
        char16_t FChar;
        TTextRef FText;
        const void* FPointer;
    };
};

/// The arguments of one Format call: a brace list, or any contiguous sequence of TVarRec
/// (std::vector, std::array, std::span).
class TFormatArgs {
public:
    TFormatArgs() = default;
    TFormatArgs(std::initializer_list<TVarRec> AArgs) : FArgs(AArgs.begin(), AArgs.size()) {}
    template <std::ranges::contiguous_range R>
    requires std::same_as<std::ranges::range_value_t<R>, TVarRec> TFormatArgs(const R& AArgs)
        : FArgs(std::ranges::data(AArgs), std::ranges::size(AArgs)) {}

    std::size_t size() const { return FArgs.size(); }
    const TVarRec& operator[](std::size_t i) const { return FArgs[i]; }

private:
    std::span<const TVarRec> FArgs;
};

/// AFormat with its specifiers replaced by AArgs, numbers after the format settings. Raises
/// EConvertError "Format '%s' invalid or incompatible with argument" for a bad specifier or an
/// argument of the wrong kind, "No argument for format '%s'" when the arguments run out, "Format
/// '%s' has a width or precision over 65535" for a larger width, precision or index (also from
/// "*"); %s is AFormat cut to 31 characters.
UnicodeString Format(const UnicodeString& AFormat, TFormatArgs AArgs);

} // namespace vantrel
