/*
 * Text helpers and formatted or typed senders for the session. The static *Text functions turn
 * pointers, points, rectangles and integers into strings, so they can serve as formatters for
 * SendCustomValue. The send and watch methods build their text with fmt, Format, GetEnumName or
 * SetToString and pass it to SendCustomString or SendCustomUtf8.
 */
#include <charconv>
#include <iterator>

#include <fmt/format.h>

#include <vantrel/log/session/KXRLogSession.h>

namespace vantrel {
UnicodeString TKXRLogSession::PointerText(const void* AValue) {
    // Two hex digits per byte hold any address, which is 16 digits on a 64-bit target.
    char digits[2 * sizeof(void*)];
    const auto end =
        std::to_chars(digits, digits + sizeof digits, reinterpret_cast<std::uintptr_t>(AValue), 16)
            .ptr;
    const auto count = static_cast<std::size_t>(end - digits);
    std::u16string text(1, u'$');
    // Shorter results are padded to eight digits, and a-f are raised to upper case by subtracting
    // 32, so 0x1a2b gives "$00001A2B". Longer results are kept whole.
    if (count < 8) text.append(8 - count, u'0');
    for (const char* p = digits; p != end; ++p)
        text += static_cast<char16_t>(*p >= 'a' ? *p - 32 : *p);
    return text;
}

UnicodeString TKXRLogSession::PointText(TPoint AValue) {
    // A point (3, -4) gives "(X: 3, Y: -4)".
    return "(X: " + IntToStr(AValue.X) + ", Y: " + IntToStr(AValue.Y) + ")";
}

UnicodeString TKXRLogSession::RectText(TRect AValue) {
    return "(Left: " + IntToStr(AValue.Left) + ", Top: " + IntToStr(AValue.Top) +
           ", Right: " + IntToStr(AValue.Right) + ", Bottom: " + IntToStr(AValue.Bottom) + ")";
}

UnicodeString TKXRLogSession::IntegerText(std::int32_t AValue) { return IntToStr(AValue); }

UnicodeString TKXRLogSession::Integer64Text(std::int64_t AValue) { return IntToStr(AValue); }

UnicodeString TKXRLogSession::Cardinal64Text(std::uint64_t AValue) {
    // Twenty digits fit the largest 64-bit value, 18446744073709551615.
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, AValue).ptr;
    return UnicodeString(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

UnicodeString KXRFormatText(fmt::string_view AFormat, fmt::format_args AArgs) {
    fmt::memory_buffer text;
    try {
        fmt::vformat_to(std::back_inserter(text), AFormat, AArgs);
    } catch (const fmt::format_error& e) {
        // Only what a checked format cannot see fails here (a width given as an argument).
        return UnicodeString(std::string("[") + e.what() + "]");
    }
    return UnicodeString(std::string_view(text.data(), text.size()));
}

void TKXRLogSession::SendFormatted(const TKXRLogLevel* ALogLevel, TKXRNameArg AName,
                                   TKXRLogMessageType AType, fmt::string_view AFormat,
                                   fmt::format_args AArgs, const TKXRCallSite* ALocation) {
    // Most texts fit the buffer's own room: no allocation.
    fmt::memory_buffer text;
    fmt::vformat_to(std::back_inserter(text), AFormat, AArgs);
    const std::string_view value(text.data(), text.size());
    // A UTF-16 name goes through SendCustomString, with both name and text as UnicodeString. A
    // UTF-8 name goes to SendCustomUtf8, with the name and the formatted bytes passed as they are.
    if (AName.IsUtf16())
        SendCustomString(ALogLevel, UnicodeString(AName.Utf16()), UnicodeString(value), AType,
                         stString, ALocation);
    else
        SendCustomUtf8(ALogLevel, AName.Utf8(), value, AType, stString, ALocation);
}

void TKXRLogSession::SendFormatString(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                      const UnicodeString& AFormat, TFormatArgs AValues) {
    // This is the Format-style path, for UnicodeString formats and a TFormatArgs list, as opposed
    // to the fmt path above.
    SendCustomString(ALogLevel, AName, Format(AFormat, AValues), mtDataMessage, stString);
}

void TKXRLogSession::SendFormatString(const UnicodeString& AName, const UnicodeString& AFormat,
                                      TFormatArgs AValues) {
    SendFormatString(DefaultLogLevel(), AName, AFormat, AValues);
}

void TKXRLogSession::SendEnum(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                              PTypeInfo ATypeInfo, std::int32_t AValue) {
    // The type information stays the caller's: the text is made here, once the level passes.
    if (IsAllowed(ALogLevel))
        SendCustomString(ALogLevel, AName, GetEnumName(ATypeInfo, AValue), mtDataMessage, stEnum);
}

void TKXRLogSession::SendSet(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                             PTypeInfo ATypeInfo, std::int32_t AValue) {
    // As with enums, SetToString runs only when the level passes.
    if (IsAllowed(ALogLevel))
        SendCustomString(ALogLevel, AName, SetToString(ATypeInfo, AValue), mtDataMessage, stSet);
}

void TKXRLogSession::WatchFormatString(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                       const UnicodeString& AFormat, TFormatArgs AValues) {
    // This builds the same text as SendFormatString, but sends it as a watch message rather than a
    // data message.
    SendCustomString(ALogLevel, AName, Format(AFormat, AValues), mtWatchMessage, stString);
}

void TKXRLogSession::WatchFormatString(const UnicodeString& AName, const UnicodeString& AFormat,
                                       TFormatArgs AValues) {
    WatchFormatString(DefaultLogLevel(), AName, AFormat, AValues);
}

} // namespace vantrel
