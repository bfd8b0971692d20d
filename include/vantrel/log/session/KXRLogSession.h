#pragma once
// The general session: the typed logging operations, family by family. Each operation
// without ALogLevel sends at the session's DefaultLogLevel of the moment (or at its fixed level).
// Those forms check the level inline (see AllowedDefaultLogLevel) before anything is passed on,
// except where something happens before the level filter (a format, a file opened, a payload
// built): those are out of line, as noted per family.
#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

#include <vantrel/log/core/KXRLogCustomSession.h>
#include <vantrel/platform/graphics/DeviceContext.h>
#include <vantrel/platform/graphics/Graphics.h>
#include <vantrel/platform/rtl/Format.h>
#include <vantrel/platform/rtl/SysUtils.h>
#include <vantrel/platform/rtl/TypInfo.h>
#include <vantrel/platform/rtl/Types.h>
#include <vantrel/platform/system/OSError.h>

namespace vantrel {

class TStrings;
class TObject;
class TKXRComponent;
class TBitmap;
class TCanvas;
class TIcon;
class TImageList;
class TMetafile;

/// UTF-8 text that the C++ forms take as it is, converted on the delivery thread: a literal,
/// a const char* (null is empty), a std::string_view or a std::string.
template <class T>
concept KXRUtf8Text =
    std::convertible_to<const T&, std::string_view> && !std::is_null_pointer_v<T>;
/// A name: UTF-8 text or anything that makes a UnicodeString.
template <class T>
concept KXRText = KXRUtf8Text<T> || std::convertible_to<const T&, UnicodeString>;
/// A number or a boolean of the conditional sends, sent as SendInteger, SendFloat or
/// SendBoolean sends it.
template <class T>
concept KXRScalar = std::integral<T> || std::floating_point<T>;
/// An integer argument (bool is not one).
template <class T>
concept KXRInteger = std::integral<T> && !std::same_as<T, bool>;
/// An integer that a 32-bit Integer cannot hold whole: sent as 64-bit decimal text.
template <class T>
concept KXRWideInteger =
    KXRInteger<T> && (sizeof(T) > 4 || (std::is_unsigned_v<T> && sizeof(T) == 4));

/// The bytes of a UTF-8 text argument.
template <KXRUtf8Text T> std::string_view Utf8Of(const T& AText) {
    if constexpr (std::is_pointer_v<T>)
        return AText != nullptr ? std::string_view(AText) : std::string_view();
    else
        return std::string_view(AText);
}

/// A text argument as a UnicodeString: UTF-8 text converted, a UnicodeString as it is.
template <KXRText T> decltype(auto) KXRUnicodeOf(const T& AText) {
    if constexpr (std::same_as<T, UnicodeString>)
        return (AText);
    else if constexpr (KXRUtf8Text<T>)
        return UnicodeString(Utf8Of(AText));
    else
        return UnicodeString(AText);
}

/// A name of the formatted forms: UTF-8 text as it is, or UTF-16 text.
class TKXRNameArg {
public:
    template <KXRUtf8Text T> TKXRNameArg(const T& AName) : FUtf8(Utf8Of(AName)) {}
    TKXRNameArg(const UnicodeString& AName) : FUtf16(AName.u16()), FIsUtf16(true) {}
    TKXRNameArg(const char16_t* AName) : FUtf16(AName ? AName : u""), FIsUtf16(true) {}
    bool IsUtf16() const { return FIsUtf16; }
    std::string_view Utf8() const { return FUtf8; }
    std::u16string_view Utf16() const { return FUtf16; }

private:
    std::string_view FUtf8;
    std::u16string_view FUtf16;
    bool FIsUtf16 = false;
};

/// A {fmt} format string checked when compiled, with the place in the source it is written at.
template <class... TArgs> class TKXRFormat {
public:
    template <class TText>
        requires std::convertible_to<const TText&, std::string_view>
    consteval TKXRFormat(const TText& AFormat,
                         TKXRCallSite ALocation = TKXRCallSite::current())
        : Format(AFormat), FLocation(ALocation) {}
    fmt::format_string<TArgs...> Format;
    /// The place, as a value: passed on as the member itself, it kept the parameter in memory
    /// and was written there before the level check.
    TKXRCallSite Location() const { return FLocation; }

private:
    TKXRCallSite FLocation;
};

/// A copy of a call's arguments, trivially copyable (std::tuple is not).
template <class... T> struct TKXRValues {};
template <class T, class... TRest> struct TKXRValues<T, TRest...> {
    T First;
    [[no_unique_address]] TKXRValues<TRest...> Rest;
};
inline TKXRValues<> KXRValuesOf() { return {}; }
template <class T, class... TRest>
TKXRValues<T, TRest...> KXRValuesOf(const T& AFirst, const TRest&... ARest) {
    return {AFirst, KXRValuesOf(ARest...)};
}
/// Calls AFunction with the values, in order.
template <class TFunction, class... TDone>
auto KXRApplyValues(TFunction&& AFunction, const TKXRValues<>&, const TDone&... ADone) {
    return AFunction(ADone...);
}
template <class TFunction, class T, class... TRest, class... TDone>
auto KXRApplyValues(TFunction&& AFunction, const TKXRValues<T, TRest...>& AValues,
                    const TDone&... ADone) {
    return KXRApplyValues(AFunction, AValues.Rest, ADone..., AValues.First);
}

/// The formatted text of AFormat with AArgs; a format error gives its message in brackets.
UnicodeString KXRFormatText(fmt::string_view AFormat, fmt::format_args AArgs);

/// A checked format left to be formatted on the delivery thread: the format's text, which has
/// static storage (a checked format is a constant), and a copy of the arguments.
template <class... T> struct TKXRLaterFormat {
    const char* Format;
    std::size_t Size;
    TKXRValues<T...> Values;
    /// Numbers, characters and booleans only (no pointer into the caller's memory), in the
    /// room a message keeps for a value.
    static constexpr bool Possible = (std::is_arithmetic_v<T> && ...) &&
                                     std::is_trivially_copyable_v<TKXRValues<T...>> &&
                                     sizeof(TKXRValues<T...>) + 16 <= 32;
    static UnicodeString Text(TKXRLaterFormat AThis) {
        return KXRApplyValues(
            [&](const auto&... AArgs) {
                return KXRFormatText(fmt::string_view(AThis.Format, AThis.Size),
                                     fmt::make_format_args(AArgs...));
            },
            AThis.Values);
    }
};

/// The format parameter of the formatted forms (its types are taken from the arguments).
template <class... TArgs> using TKXRFormatString = TKXRFormat<std::type_identity_t<TArgs>...>;

/// The general session ("kxr_general_session").
class TKXRLogSession : public TKXRLogCustomSession {
public:
    TKXRLogSession(TKXRLogManager* AOwner, const UnicodeString& AName,
                   std::shared_ptr<IKXRLogTransport> ATransport)
        : TKXRLogCustomSession(AOwner, AName, std::move(ATransport)) {
        KeepsCreateLogMessage(typeid(TKXRLogSession));
    }

    /// "kxr_general_session".
    static UnicodeString ClassName() { return "kxr_general_session"; }
    UnicodeString GetName() const override { return ClassName(); }

    // ---- scalar values and watches (KXRLogSessionScalars.cpp) ----
    // Send* are data messages, Watch* update the console's watch list. The title is
    // AName=<value text>. A value text is made only for a message that passes the level filter;
    // that of a number, date, time, boolean, pointer, point or rectangle on the delivery thread.
    // The Format forms format first, whatever the level. The forms with a level are inline, as
    // the UTF-8 ones are: a call goes from the caller's code straight to the session's queue
    // (the first call after a pause pays for every page of code it passes through).
    /// The text unchanged (stString).
    void SendString(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                    const UnicodeString& AValue) {
        SendCustomString(ALogLevel, AName, AValue, mtDataMessage, stString);
    }
    void SendString(const UnicodeString& AName, const UnicodeString& AValue) {
        if (auto* level = AllowedDefaultLogLevel()) SendString(level, AName, AValue);
    }
    /// Format(AFormat, AValues) (stString); its EConvertError reaches the caller, also for a
    /// filtered level.
    void SendFormatString(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                          const UnicodeString& AFormat, TFormatArgs AValues);
    void SendFormatString(const UnicodeString& AName, const UnicodeString& AFormat,
                          TFormatArgs AValues);
    /// Decimal text (stNumber).
    void SendInteger(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                     std::int32_t AValue) {
        SendCustomValue(ALogLevel, AName, AValue, &IntegerText, mtDataMessage, stNumber);
    }
    void SendInteger(const UnicodeString& AName, std::int32_t AValue) {
        if (auto* level = AllowedDefaultLogLevel()) SendInteger(level, AName, AValue);
    }
    /// FloatToStr (stNumber).
    void SendFloat(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, Extended AValue) {
        SendCustomValue(ALogLevel, AName, AValue, &FloatToStr, mtDataMessage, stNumber);
    }
    void SendFloat(const UnicodeString& AName, Extended AValue) {
        if (auto* level = AllowedDefaultLogLevel()) SendFloat(level, AName, AValue);
    }
    /// CurrToStr (stCurrency).
    void SendCurrency(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, Currency AValue) {
        SendCustomValue(ALogLevel, AName, AValue, &CurrToStr, mtDataMessage, stCurrency);
    }
    void SendCurrency(const UnicodeString& AName, Currency AValue) {
        if (auto* level = AllowedDefaultLogLevel()) SendCurrency(level, AName, AValue);
    }
    /// "True" or "False" (stBoolean).
    void SendBoolean(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, bool AValue) {
        SendCustomValue(ALogLevel, AName, AValue, &BoolToStr, mtDataMessage, stBoolean);
    }
    void SendBoolean(const UnicodeString& AName, bool AValue) {
        if (auto* level = AllowedDefaultLogLevel()) SendBoolean(level, AName, AValue);
    }
    /// DateToStr (stDateTime).
    void SendDate(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, TDateTime AValue) {
        SendCustomValue(ALogLevel, AName, AValue, &DateToStr, mtDataMessage, stDateTime);
    }
    void SendDate(const UnicodeString& AName, TDateTime AValue) {
        if (auto* level = AllowedDefaultLogLevel()) SendDate(level, AName, AValue);
    }
    /// TimeToStr (stDateTime).
    void SendTime(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, TDateTime AValue) {
        SendCustomValue(ALogLevel, AName, AValue, &TimeToStr, mtDataMessage, stDateTime);
    }
    void SendTime(const UnicodeString& AName, TDateTime AValue) {
        if (auto* level = AllowedDefaultLogLevel()) SendTime(level, AName, AValue);
    }
    /// DateTimeToStr: no time at exactly midnight (stDateTime).
    void SendDateTime(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, TDateTime AValue) {
        SendCustomValue(ALogLevel, AName, AValue, &DateTimeToStr, mtDataMessage, stDateTime);
    }
    void SendDateTime(const UnicodeString& AName, TDateTime AValue) {
        if (auto* level = AllowedDefaultLogLevel()) SendDateTime(level, AName, AValue);
    }
    /// GetEnumName of the ordinal (stEnum), e.g. SendEnum("Mode", TypeInfo<TColorMode>(), cmRed).
    void SendEnum(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, PTypeInfo ATypeInfo,
                  std::int32_t AValue);
    void SendEnum(const UnicodeString& AName, PTypeInfo ATypeInfo, std::int32_t AValue) {
        if (auto* level = AllowedDefaultLogLevel()) SendEnum(level, AName, ATypeInfo, AValue);
    }
    /// SetToString of the bits (stSet): bit k is the element of ordinal k of ATypeInfo.
    void SendSet(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, PTypeInfo ATypeInfo,
                 std::int32_t AValue);
    void SendSet(const UnicodeString& AName, PTypeInfo ATypeInfo, std::int32_t AValue) {
        if (auto* level = AllowedDefaultLogLevel()) SendSet(level, AName, ATypeInfo, AValue);
    }
    /// "$" and at least 8 uppercase hexadecimal digits (stPointer).
    void SendPointer(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                     const void* AValue) {
        SendCustomValue(ALogLevel, AName, AValue, &PointerText, mtDataMessage, stPointer);
    }
    void SendPointer(const UnicodeString& AName, const void* AValue) {
        if (auto* level = AllowedDefaultLogLevel()) SendPointer(level, AName, AValue);
    }
    /// "(X: 1, Y: 2)" (stPoint).
    void SendPoint(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, TPoint AValue) {
        SendCustomValue(ALogLevel, AName, AValue, &PointText, mtDataMessage, stPoint);
    }
    void SendPoint(const UnicodeString& AName, TPoint AValue) {
        if (auto* level = AllowedDefaultLogLevel()) SendPoint(level, AName, AValue);
    }
    /// "(Left: 1, Top: 2, Right: 3, Bottom: 4)" (stRect).
    void SendRect(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, const TRect& AValue) {
        SendCustomValue(ALogLevel, AName, AValue, &RectText, mtDataMessage, stRect);
    }
    void SendRect(const UnicodeString& AName, const TRect& AValue) {
        if (auto* level = AllowedDefaultLogLevel()) SendRect(level, AName, AValue);
    }
    /// The watch forms of the texts above; WatchCurrency carries stNumber.
    void WatchString(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                     const UnicodeString& AValue) {
        SendCustomString(ALogLevel, AName, AValue, mtWatchMessage, stString);
    }
    void WatchString(const UnicodeString& AName, const UnicodeString& AValue) {
        if (auto* level = AllowedDefaultLogLevel()) WatchString(level, AName, AValue);
    }
    void WatchFormatString(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                           const UnicodeString& AFormat, TFormatArgs AValues);
    void WatchFormatString(const UnicodeString& AName, const UnicodeString& AFormat,
                           TFormatArgs AValues);
    void WatchInteger(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                      std::int32_t AValue) {
        SendCustomValue(ALogLevel, AName, AValue, &IntegerText, mtWatchMessage, stNumber);
    }
    void WatchInteger(const UnicodeString& AName, std::int32_t AValue) {
        if (auto* level = AllowedDefaultLogLevel()) WatchInteger(level, AName, AValue);
    }
    void WatchFloat(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, Extended AValue) {
        SendCustomValue(ALogLevel, AName, AValue, &FloatToStr, mtWatchMessage, stNumber);
    }
    void WatchFloat(const UnicodeString& AName, Extended AValue) {
        if (auto* level = AllowedDefaultLogLevel()) WatchFloat(level, AName, AValue);
    }
    void WatchCurrency(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, Currency AValue) {
        SendCustomValue(ALogLevel, AName, AValue, &CurrToStr, mtWatchMessage, stNumber);
    }
    void WatchCurrency(const UnicodeString& AName, Currency AValue) {
        if (auto* level = AllowedDefaultLogLevel()) WatchCurrency(level, AName, AValue);
    }
    void WatchBoolean(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, bool AValue) {
        SendCustomValue(ALogLevel, AName, AValue, &BoolToStr, mtWatchMessage, stBoolean);
    }
    void WatchBoolean(const UnicodeString& AName, bool AValue) {
        if (auto* level = AllowedDefaultLogLevel()) WatchBoolean(level, AName, AValue);
    }
    void WatchDate(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, TDateTime AValue) {
        SendCustomValue(ALogLevel, AName, AValue, &DateToStr, mtWatchMessage, stDateTime);
    }
    void WatchDate(const UnicodeString& AName, TDateTime AValue) {
        if (auto* level = AllowedDefaultLogLevel()) WatchDate(level, AName, AValue);
    }
    void WatchTime(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, TDateTime AValue) {
        SendCustomValue(ALogLevel, AName, AValue, &TimeToStr, mtWatchMessage, stDateTime);
    }
    void WatchTime(const UnicodeString& AName, TDateTime AValue) {
        if (auto* level = AllowedDefaultLogLevel()) WatchTime(level, AName, AValue);
    }
    void WatchDateTime(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                       TDateTime AValue) {
        SendCustomValue(ALogLevel, AName, AValue, &DateTimeToStr, mtWatchMessage, stDateTime);
    }
    void WatchDateTime(const UnicodeString& AName, TDateTime AValue) {
        if (auto* level = AllowedDefaultLogLevel()) WatchDateTime(level, AName, AValue);
    }

    // ---- severity, comments, separators and console commands (KXRLogSessionSeverity.cpp) ----
    /// "Warning"=AWarning at KXRLogLevelWarning (stWarning).
    void SendWarning(const UnicodeString& AWarning) {
        if (IsAllowed(KXRLogLevelWarning)) SendWarning(KXRLogLevelWarning, AWarning);
    }
    /// "Error"=AError at KXRLogLevelError (stError).
    void SendError(const UnicodeString& AError) {
        if (IsAllowed(KXRLogLevelError)) SendError(KXRLogLevelError, AError);
    }
    /// "Fatal"=AError at KXRLogLevelFatal (stFatal).
    void SendFatal(const UnicodeString& AError) {
        if (IsAllowed(KXRLogLevelFatal)) SendFatal(KXRLogLevelFatal, AError);
    }
    /// "Comment"=AValue (stComment).
    void SendComment(const TKXRLogLevel* ALogLevel, const UnicodeString& AValue);
    void SendComment(const UnicodeString& AValue) {
        if (auto* level = AllowedDefaultLogLevel()) SendComment(level, AValue);
    }
    /// The control message -=- (stCommand).
    void SendSeparator() {
        if (auto* level = AllowedDefaultLogLevel()) SendSeparator(level);
    }
    /// Ask the console to clear its log, its watches or its call stack: Command=ClearLog,
    /// Command=ClearWatch, Command=ClearCallStack (control messages, stCommand).
    void ClearLog() {
        if (auto* level = AllowedDefaultLogLevel()) ClearLog(level);
    }
    void ClearWatch() {
        if (auto* level = AllowedDefaultLogLevel()) ClearWatch(level);
    }
    void ClearCallStack() {
        if (auto* level = AllowedDefaultLogLevel()) ClearCallStack(level);
    }

    // ---- flow tracing, time marks and counters (KXRLogSessionFlow.cpp) ----
    // Flow messages. The verb is the title's name and AName its value (EnterMethod=TForm1.Create),
    // except for IncCounter and DecCounter, whose title is AName=ADelta.
    /// stFlow.
    void EnterMethod(const TKXRLogLevel* ALogLevel, const UnicodeString& AName);
    void EnterMethod(const UnicodeString& AName) {
        if (auto* level = AllowedDefaultLogLevel()) EnterMethod(level, AName);
    }
    void LeaveMethod(const TKXRLogLevel* ALogLevel, const UnicodeString& AName);
    void LeaveMethod(const UnicodeString& AName) {
        if (auto* level = AllowedDefaultLogLevel()) LeaveMethod(level, AName);
    }
    void EnterProcess(const TKXRLogLevel* ALogLevel, const UnicodeString& AName);
    void EnterProcess(const UnicodeString& AName) {
        if (auto* level = AllowedDefaultLogLevel()) EnterProcess(level, AName);
    }
    void LeaveProcess(const TKXRLogLevel* ALogLevel, const UnicodeString& AName);
    void LeaveProcess(const UnicodeString& AName) {
        if (auto* level = AllowedDefaultLogLevel()) LeaveProcess(level, AName);
    }
    void EnterThread(const TKXRLogLevel* ALogLevel, const UnicodeString& AName);
    void EnterThread(const UnicodeString& AName) {
        if (auto* level = AllowedDefaultLogLevel()) EnterThread(level, AName);
    }
    void LeaveThread(const TKXRLogLevel* ALogLevel, const UnicodeString& AName);
    void LeaveThread(const UnicodeString& AName) {
        if (auto* level = AllowedDefaultLogLevel()) LeaveThread(level, AName);
    }
    /// stTimeMark.
    void TimeMark(const TKXRLogLevel* ALogLevel, const UnicodeString& AName);
    void TimeMark(const UnicodeString& AName) {
        if (auto* level = AllowedDefaultLogLevel()) TimeMark(level, AName);
    }
    /// stCounter.
    void CreateCounter(const TKXRLogLevel* ALogLevel, const UnicodeString& AName);
    void CreateCounter(const UnicodeString& AName) {
        if (auto* level = AllowedDefaultLogLevel()) CreateCounter(level, AName);
    }
    void DeleteCounter(const TKXRLogLevel* ALogLevel, const UnicodeString& AName);
    void DeleteCounter(const UnicodeString& AName) {
        if (auto* level = AllowedDefaultLogLevel()) DeleteCounter(level, AName);
    }
    /// AName=ADelta, stIncCounter.
    void IncCounter(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, std::int32_t ADelta);
    void IncCounter(const UnicodeString& AName, std::int32_t ADelta) {
        if (auto* level = AllowedDefaultLogLevel()) IncCounter(level, AName, ADelta);
    }
    /// AName=ADelta (not negated), stDecCounter.
    void DecCounter(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, std::int32_t ADelta);
    void DecCounter(const UnicodeString& AName, std::int32_t ADelta) {
        if (auto* level = AllowedDefaultLogLevel()) DecCounter(level, AName, ADelta);
    }
    /// stFlow, always at DefaultLogLevel.
    void TouchCounter(const UnicodeString& AName) {
        if (auto* level = AllowedDefaultLogLevel()) TouchCounter(level, AName);
    }
    void ReleaseCounter(const UnicodeString& AName) {
        if (auto* level = AllowedDefaultLogLevel()) ReleaseCounter(level, AName);
    }

    // ---- conditional sends (KXRLogSessionConditional.cpp) ----
    // The value goes through SendString, SendInteger, SendFloat, SendObject or SendBoolean by
    // its kind, exactly as if called directly with the same level and AName (so the object
    // forms build their payload first, whatever the level).
    /// Sends AIfTrue when AExpr holds; nothing otherwise.
    void SendIf(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, bool AExpr,
                const UnicodeString& AIfTrue);
    void SendIf(const UnicodeString& AName, bool AExpr, const UnicodeString& AIfTrue) {
        if (auto* level = AllowedDefaultLogLevel()) SendIf(level, AName, AExpr, AIfTrue);
    }
    void SendIf(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, bool AExpr,
                std::int32_t AIfTrue);
    void SendIf(const UnicodeString& AName, bool AExpr, std::int32_t AIfTrue) {
        if (auto* level = AllowedDefaultLogLevel()) SendIf(level, AName, AExpr, AIfTrue);
    }
    void SendIf(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, bool AExpr,
                double AIfTrue);
    void SendIf(const UnicodeString& AName, bool AExpr, double AIfTrue) {
        if (auto* level = AllowedDefaultLogLevel()) SendIf(level, AName, AExpr, AIfTrue);
    }
    void SendIf(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, bool AExpr,
                const TObject* AIfTrue);
    void SendIf(const UnicodeString& AName, bool AExpr, const TObject* AIfTrue);
    /// The boolean form takes bool only, so that a text or a pointer never becomes a boolean.
    template <std::same_as<bool> B>
    void SendIf(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, bool AExpr, B AIfTrue) {
        if (AExpr) SendBoolean(ALogLevel, AName, AIfTrue);
    }
    template <std::same_as<bool> B> void SendIf(const UnicodeString& AName, bool AExpr, B AIfTrue) {
        if (auto* level = AllowedDefaultLogLevel()) SendIf(level, AName, AExpr, AIfTrue);
    }
    /// Sends AIfTrue when AExpr holds, else AIfFalse.
    void SendIfThen(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, bool AExpr,
                    const UnicodeString& AIfTrue, const UnicodeString& AIfFalse);
    void SendIfThen(const UnicodeString& AName, bool AExpr, const UnicodeString& AIfTrue,
                    const UnicodeString& AIfFalse) {
        if (auto* level = AllowedDefaultLogLevel())
            SendIfThen(level, AName, AExpr, AIfTrue, AIfFalse);
    }
    void SendIfThen(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, bool AExpr,
                    std::int32_t AIfTrue, std::int32_t AIfFalse);
    void SendIfThen(const UnicodeString& AName, bool AExpr, std::int32_t AIfTrue,
                    std::int32_t AIfFalse) {
        if (auto* level = AllowedDefaultLogLevel())
            SendIfThen(level, AName, AExpr, AIfTrue, AIfFalse);
    }
    void SendIfThen(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, bool AExpr,
                    double AIfTrue, double AIfFalse);
    void SendIfThen(const UnicodeString& AName, bool AExpr, double AIfTrue, double AIfFalse) {
        if (auto* level = AllowedDefaultLogLevel())
            SendIfThen(level, AName, AExpr, AIfTrue, AIfFalse);
    }
    void SendIfThen(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, bool AExpr,
                    const TObject* AIfTrue, const TObject* AIfFalse);
    void SendIfThen(const UnicodeString& AName, bool AExpr, const TObject* AIfTrue,
                    const TObject* AIfFalse);
    template <std::same_as<bool> B> void SendIfThen(const TKXRLogLevel* ALogLevel,
                                                    const UnicodeString& AName, bool AExpr,
                                                    B AIfTrue, B AIfFalse) {
        SendBoolean(ALogLevel, AName, AExpr ? AIfTrue : AIfFalse);
    }
    template <std::same_as<bool> B>
    void SendIfThen(const UnicodeString& AName, bool AExpr, B AIfTrue, B AIfFalse) {
        if (auto* level = AllowedDefaultLogLevel())
            SendIfThen(level, AName, AExpr, AIfTrue, AIfFalse);
    }
    /// SendBoolean under the name Assined(AName): whether APointer is not null.
    void SendAssigned(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                      const void* APointer);
    void SendAssigned(const UnicodeString& AName, const void* APointer) {
        if (auto* level = AllowedDefaultLogLevel()) SendAssigned(level, AName, APointer);
    }

    // ---- text, source code, HTML, SQL, string lists and binary data (KXRLogSessionDocuments.cpp)
    // ----
    /// AValue as UTF-8 with a byte-order mark (cut at its first unpaired surrogate); title
    /// AName=ASyntaxScheme.
    void SendSourceCode(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                        const UnicodeString& AValue, const UnicodeString& ASyntaxScheme);
    void SendSourceCode(const UnicodeString& AName, const UnicodeString& AValue,
                        const UnicodeString& ASyntaxScheme) {
        if (auto* level = AllowedDefaultLogLevel())
            SendSourceCode(level, AName, AValue, ASyntaxScheme);
    }
    /// The whole stream as source code; when sent, the stream is left at its end.
    void SendSourceCodeStream(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                              const UnicodeString& ASyntaxScheme, TStream& AStream);
    void SendSourceCodeStream(const UnicodeString& AName, const UnicodeString& ASyntaxScheme,
                              TStream& AStream) {
        if (auto* level = AllowedDefaultLogLevel())
            SendSourceCodeStream(level, AName, ASyntaxScheme, AStream);
    }
    /// The file's bytes as source code; the file is opened (EFOpenError) before the level filter.
    void SendSourceCodeFile(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                            const UnicodeString& ASyntaxScheme, const UnicodeString& AFileName);
    void SendSourceCodeFile(const UnicodeString& AName, const UnicodeString& ASyntaxScheme,
                            const UnicodeString& AFileName);
    /// SendSourceCode with the scheme "SQL".
    void SendSql(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                 const UnicodeString& AValue);
    void SendSql(const UnicodeString& AName, const UnicodeString& AValue) {
        if (auto* level = AllowedDefaultLogLevel()) SendSql(level, AName, AValue);
    }
    /// AValue as UTF-16 LE without a byte-order mark; title HTML=AName.
    void SendHtml(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                  const UnicodeString& AValue);
    void SendHtml(const UnicodeString& AName, const UnicodeString& AValue) {
        if (auto* level = AllowedDefaultLogLevel()) SendHtml(level, AName, AValue);
    }
    /// The whole stream as HTML; when sent, the stream is left at its end.
    void SendHtmlStream(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                        TStream& AStream);
    void SendHtmlStream(const UnicodeString& AName, TStream& AStream) {
        if (auto* level = AllowedDefaultLogLevel()) SendHtmlStream(level, AName, AStream);
    }
    /// The file's bytes as HTML; the file is opened (EFOpenError) before the level filter.
    void SendHtmlFile(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                      const UnicodeString& AFileName);
    void SendHtmlFile(const UnicodeString& AName, const UnicodeString& AFileName);
    /// The list as it saves itself to a stream; title StringList=AName.
    void SendStringList(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                        const TStrings& AValue);
    void SendStringList(const UnicodeString& AName, const TStrings& AValue) {
        if (auto* level = AllowedDefaultLogLevel()) SendStringList(level, AName, AValue);
    }
    /// ASize bytes from AValue (none when ASize <= 0); title Binary=AName.
    void SendBinaryData(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                        const void* AValue, std::int32_t ASize);
    void SendBinaryData(const UnicodeString& AName, const void* AValue, std::int32_t ASize) {
        if (auto* level = AllowedDefaultLogLevel()) SendBinaryData(level, AName, AValue, ASize);
    }

    // ---- exceptions and operating-system errors (KXRLogSessionExceptions.cpp) ----
    /// <class name>=<message> at KXRLogLevelError (stException); the class name is the most
    /// derived one without namespaces (EKXRLogException=...).
    void SendException(const std::exception& AException) {
        if (IsAllowed(KXRLogLevelError)) SendException(KXRLogLevelError, AException);
    }
    /// AName=<system text of ALastError> (stError); empty text for an unknown code.
    void SendLastOSError(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                         std::int32_t ALastError);
    void SendLastOSError(const UnicodeString& AName, std::int32_t ALastError) {
        if (auto* level = AllowedDefaultLogLevel()) SendLastOSError(level, AName, ALastError);
    }
    /// As above with the calling thread's last error, read before anything else can change it.
    void SendLastOSError(const TKXRLogLevel* ALogLevel, const UnicodeString& AName);
    void SendLastOSError(const UnicodeString& AName) {
        if (auto* level = AllowedDefaultLogLevel()) SendLastOSError(level, AName);
    }
    /// AName=<system text of AValue, taken as an error code unchanged> (stError).
    void SendHResult(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, HRESULT AValue);
    void SendHResult(const UnicodeString& AName, HRESULT AValue) {
        if (auto* level = AllowedDefaultLogLevel()) SendHResult(level, AName, AValue);
    }

    // ---- images and screenshots (KXRLogSessionImages.cpp) ----
    // Data messages whose payload is a picture file (stImage), titled <kind word>=AName. No
    // picture is made or captured for a message below the allowed level, but the file forms open
    // the file before the level filter and raise EFOpenError "Cannot open file %s". The stream
    // forms send the whole stream from position 0 and leave a sent stream at its end.
    /// BMP file of AValue ("Bitmap"); an empty bitmap gives an empty payload.
    void SendBitmap(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                    const TBitmap& AValue);
    void SendBitmap(const UnicodeString& AName, const TBitmap& AValue) {
        if (auto* level = AllowedDefaultLogLevel()) SendBitmap(level, AName, AValue);
    }
    /// The file's bytes, whatever they are ("Bitmap").
    void SendBitmapFile(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                        const UnicodeString& AFileName);
    void SendBitmapFile(const UnicodeString& AName, const UnicodeString& AFileName);
    /// The stream's content ("Bitmap").
    void SendBitmapStream(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                          TStream& AStream);
    void SendBitmapStream(const UnicodeString& AName, TStream& AStream) {
        if (auto* level = AllowedDefaultLogLevel()) SendBitmapStream(level, AName, AStream);
    }
    /// ICO file of AValue ("Icon").
    void SendIcon(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, const TIcon& AValue);
    void SendIcon(const UnicodeString& AName, const TIcon& AValue) {
        if (auto* level = AllowedDefaultLogLevel()) SendIcon(level, AName, AValue);
    }
    /// The file's bytes, whatever they are ("Icon").
    void SendIconFile(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                      const UnicodeString& AFileName);
    void SendIconFile(const UnicodeString& AName, const UnicodeString& AFileName);
    /// The stream's content ("Icon").
    void SendIconStream(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                        TStream& AStream);
    void SendIconStream(const UnicodeString& AName, TStream& AStream) {
        if (auto* level = AllowedDefaultLogLevel()) SendIconStream(level, AName, AStream);
    }
    /// EMF or placeable WMF file of AValue, as its Enhanced flag chooses ("Metafile").
    void SendMetafile(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                      const TMetafile& AValue);
    void SendMetafile(const UnicodeString& AName, const TMetafile& AValue) {
        if (auto* level = AllowedDefaultLogLevel()) SendMetafile(level, AName, AValue);
    }
    /// The file's bytes, whatever they are ("Metafile").
    void SendMetafileFile(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                          const UnicodeString& AFileName);
    void SendMetafileFile(const UnicodeString& AName, const UnicodeString& AFileName);
    /// The stream's content ("Metafile").
    void SendMetafileStream(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                            TStream& AStream);
    void SendMetafileStream(const UnicodeString& AName, TStream& AStream) {
        if (auto* level = AllowedDefaultLogLevel()) SendMetafileStream(level, AName, AStream);
    }
    /// BMP file (display's format) of ARect of the canvas, copied with StretchBlt ("Bitmap"). A
    /// rectangle of no or negative width or height gives an empty payload.
    void SendCanvas(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, TCanvas& ACanvas,
                    const TRect& ARect);
    void SendCanvas(const UnicodeString& AName, TCanvas& ACanvas, const TRect& ARect) {
        if (auto* level = AllowedDefaultLogLevel()) SendCanvas(level, AName, ACanvas, ARect);
    }
    /// Like SendCanvas, copying with BitBlt from AHDC; white where AHDC has nothing to read.
    void SendHDC(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, HDC AHDC,
                 const TRect& ARect);
    void SendHDC(const UnicodeString& AName, HDC AHDC, const TRect& ARect) {
        if (auto* level = AllowedDefaultLogLevel()) SendHDC(level, AName, AHDC, ARect);
    }
    /// 24-bit BMP file ("Bitmap") of the window with its frame, or for AWindow 0 of the work
    /// area's size copied from the screen's top-left corner. White where nothing could be read;
    /// empty payload without a display or such a window.
    void SendScreenShot(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, HWND AWindow);
    void SendScreenShot(const UnicodeString& AName, HWND AWindow) {
        if (auto* level = AllowedDefaultLogLevel()) SendScreenShot(level, AName, AWindow);
    }
    /// SendScreenShot with the name "Current desktop" and the window 0.
    void SendDesktopScreenshot(const TKXRLogLevel* ALogLevel);
    void SendDesktopScreenshot() {
        if (auto* level = AllowedDefaultLogLevel()) SendDesktopScreenshot(level);
    }
    /// Image-list payload ("ImageList", stImageList): the 23-byte header (blend colour,
    /// background colour, width, height, image type, masked, share flag, count), then one BMP
    /// file per image from AFromIndex to AToIndex, clamped to the list. A null list sends nothing.
    void SendImageList(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                       const TImageList* AImageList, int AFromIndex, int AToIndex);
    void SendImageList(const UnicodeString& AName, const TImageList* AImageList, int AFromIndex,
                       int AToIndex) {
        if (auto* level = AllowedDefaultLogLevel())
            SendImageList(level, AName, AImageList, AFromIndex, AToIndex);
    }
    /// All images of the list.
    void SendImageList(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                       const TImageList* AImageList);
    void SendImageList(const UnicodeString& AName, const TImageList* AImageList) {
        if (auto* level = AllowedDefaultLogLevel()) SendImageList(level, AName, AImageList);
    }

    // ---- system information and heap status (KXRLogSessionSystem.cpp) ----
    /// Toolchain, operating-system and memory figures as an INI-properties payload; title
    /// "System Information".
    void SendSystemInformation(const TKXRLogLevel* ALogLevel);
    void SendSystemInformation() {
        if (auto* level = AllowedDefaultLogLevel()) SendSystemInformation(level);
    }
    /// The allocator's ten heap counters in the section "Heap Status", after the default INI
    /// file's content; title Heap Status=AName. EFOpenError when that file cannot be read, also
    /// for a filtered level: the payload is built first.
    void SendHeapStatus(const TKXRLogLevel* ALogLevel, const UnicodeString& AName);
    void SendHeapStatus(const UnicodeString& AName);

    // ---- window details and window messages (KXRLogSessionWindows.cpp) ----
    /// The window's text, rectangles, styles, borders, creator version and direct children as
    /// an INI-properties payload after the default INI file's content; title Window Details=AName.
    /// Gathered before the level filter runs.
    void SendWindowInfo(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, HWND AHandle);
    void SendWindowInfo(const UnicodeString& AName, HWND AHandle);
    /// Title Message=Message: <name>, WPARAM: <signed>, LPARAM: <signed>; no payload.
    void SendWindowMessage(const TKXRLogLevel* ALogLevel, std::uint32_t AMessage,
                           std::uint32_t AWParam, std::int32_t ALParam);
    void SendWindowMessage(std::uint32_t AMessage, std::uint32_t AWParam, std::int32_t ALParam) {
        if (auto* level = AllowedDefaultLogLevel())
            SendWindowMessage(level, AMessage, AWParam, ALParam);
    }
    /// The message with both parameters 0.
    void SendWindowMessage(const TKXRLogLevel* ALogLevel, std::uint32_t AMessage);
    void SendWindowMessage(std::uint32_t AMessage) {
        if (auto* level = AllowedDefaultLogLevel()) SendWindowMessage(level, AMessage);
    }

    // ---- objects, properties and components (KXRLogSessionObjects.cpp) ----
    // The objects are read (and their getters run) before the level filter.
    /// AInstance's stored, writable published properties (TKXRIniCtrl::WriteObject) in the
    /// section AName ("Common" when blank) of an INI-properties payload after the default INI
    /// file's content; title Object=AName (stIniProperties). Without an object the payload holds
    /// the default INI file's content only.
    void SendObject(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                    const TObject* AInstance);
    void SendObject(const UnicodeString& AName, const TObject* AInstance);
    /// The published property APropName (any letter case) of AObject under AName: integers and
    /// 64-bit integers as SendInteger sends them, enumerations with SendEnum, sets with SendSet,
    /// floats with SendFloat, strings and wide characters with SendString, objects with
    /// SendObject. Nothing for characters, events, other kinds, unknown names or no object.
    void SendProperty(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                      const TObject* AObject, const UnicodeString& APropName);
    void SendProperty(const UnicodeString& AName, const TObject* AObject,
                      const UnicodeString& APropName);
    /// AComponent and its owned components in the textual form-description format (UTF-8);
    /// title Component=AName (stComponent); no payload without a component.
    void SendComponentAsText(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                             const TKXRComponent* AComponent);
    void SendComponentAsText(const UnicodeString& AName, const TKXRComponent* AComponent);

    // ---- the C++ forms ----
    // Beside the operations above, not in place of them. Text arguments in UTF-8 (literals,
    // const char*, std::string_view, std::string) are taken as they are: the level is checked
    // first, then their bytes are copied into the message and made its text on the delivery
    // thread. Integers wider than 32 bits are sent whole.

    /// The text of a {fmt} format, checked when compiled, as a stString data message without a
    /// name at DefaultLogLevel: KXRLog->Send("{} items in {:.1f} s", n, secs). Nothing is
    /// formatted for a message below the level. Arguments that are all numbers, characters or
    /// booleans (up to 16 bytes of them) are copied and formatted on the delivery thread; any
    /// others on the calling thread.
    template <class... TArgs> void Send(TKXRFormatString<TArgs...> AFormat, TArgs&&... AArgs) {
        if (auto* level = AllowedDefaultLogLevel())
            SendFormat(level, std::string_view(), mtDataMessage, AFormat.Format,
                       AFormat.Location(), AArgs...);
    }
    /// The same at ALogLevel: KXRLog->Send(KXRLogLevelWarning, "{} left", n).
    template <class... TArgs>
    void Send(const TKXRLogLevel* ALogLevel, TKXRFormatString<TArgs...> AFormat,
              TArgs&&... AArgs) {
        if (IsAllowed(ALogLevel))
            SendFormat(ALogLevel, std::string_view(), mtDataMessage, AFormat.Format,
                       AFormat.Location(), AArgs...);
    }
    /// AName=<the formatted text> (stString), as SendString sends it.
    template <KXRText TName, class... TArgs>
    void SendFormatted(const TName& AName, TKXRFormatString<TArgs...> AFormat, TArgs&&... AArgs) {
        if (auto* level = AllowedDefaultLogLevel())
            SendFormat(level, AName, mtDataMessage, AFormat.Format, AFormat.Location(), AArgs...);
    }
    template <KXRText TName, class... TArgs>
    void SendFormatted(const TKXRLogLevel* ALogLevel, const TName& AName,
                       TKXRFormatString<TArgs...> AFormat, TArgs&&... AArgs) {
        if (IsAllowed(ALogLevel))
            SendFormat(ALogLevel, AName, mtDataMessage, AFormat.Format, AFormat.Location(),
                       AArgs...);
    }
    /// The watch AName with the formatted text as its value, as WatchString sends it.
    template <KXRText TName, class... TArgs>
    void WatchFormatted(const TName& AName, TKXRFormatString<TArgs...> AFormat,
                        TArgs&&... AArgs) {
        if (auto* level = AllowedDefaultLogLevel())
            SendFormat(level, AName, mtWatchMessage, AFormat.Format, AFormat.Location(), AArgs...);
    }
    template <KXRText TName, class... TArgs>
    void WatchFormatted(const TKXRLogLevel* ALogLevel, const TName& AName,
                        TKXRFormatString<TArgs...> AFormat, TArgs&&... AArgs) {
        if (IsAllowed(ALogLevel))
            SendFormat(ALogLevel, AName, mtWatchMessage, AFormat.Format, AFormat.Location(),
                       AArgs...);
    }

// The forms of an operation with a name or text and a value, taking UTF-8 texts as they are.
#define VANTREL_LOCATION TKXRCallSite ALocation = TKXRCallSite::current()
#define VANTREL_UTF8_VALUE_FORMS(OP, TYPE, TEXT, TYPE_, SUBTYPE)                                   \
    template <KXRUtf8Text TName>                                                                   \
    void OP(const TKXRLogLevel* ALogLevel, const TName& AName, TYPE AValue, VANTREL_LOCATION) {    \
        SendValueUtf8At(ALogLevel, Utf8Of(AName), AValue, &TEXT, TYPE_, SUBTYPE, ALocation);       \
    }                                                                                              \
    template <KXRUtf8Text TName> void OP(const TName& AName, TYPE AValue, VANTREL_LOCATION) {      \
        if (auto* level = AllowedDefaultLogLevel())                                                \
            SendValueUtf8At(level, Utf8Of(AName), AValue, &TEXT, TYPE_, SUBTYPE, ALocation);       \
    }
#define VANTREL_UTF8_TEXT_FORMS(OP, NAME, TYPE_, SUBTYPE)                                          \
    template <KXRUtf8Text TText>                                                                   \
    void OP(const TKXRLogLevel* ALogLevel, const TText& AText, VANTREL_LOCATION) {                 \
        SendUtf8At(ALogLevel, NAME, Utf8Of(AText), TYPE_, SUBTYPE, ALocation);                     \
    }                                                                                              \
    template <KXRUtf8Text TText> void OP(const TText& AText, VANTREL_LOCATION) {                   \
        if (auto* level = AllowedDefaultLogLevel())                                                \
            SendUtf8At(level, NAME, Utf8Of(AText), TYPE_, SUBTYPE, ALocation);                     \
    }
// Integers: any width, sent whole; with a UTF-8 name, or a wide integer with any name.
#define VANTREL_INTEGER_FORMS(OP, TYPE_, SUBTYPE)                                                  \
    template <KXRText TName, KXRInteger T>                                                         \
        requires(KXRUtf8Text<TName> || KXRWideInteger<T>)                                          \
    void OP(const TKXRLogLevel* ALogLevel, const TName& AName, T AValue, VANTREL_LOCATION) {       \
        SendWholeNumber(ALogLevel, AName, AValue, TYPE_, SUBTYPE, ALocation);                      \
    }                                                                                              \
    template <KXRText TName, KXRInteger T>                                                         \
        requires(KXRUtf8Text<TName> || KXRWideInteger<T>)                                          \
    void OP(const TName& AName, T AValue, VANTREL_LOCATION) {                                      \
        if (auto* level = AllowedDefaultLogLevel())                                                \
            SendWholeNumber(level, AName, AValue, TYPE_, SUBTYPE, ALocation);                      \
    }

    /// SendString and WatchString with UTF-8 name and value.
    template <KXRUtf8Text TName, KXRUtf8Text TValue>
    void SendString(const TKXRLogLevel* ALogLevel, const TName& AName, const TValue& AValue,
                    VANTREL_LOCATION) {
        SendUtf8At(ALogLevel, Utf8Of(AName), Utf8Of(AValue), mtDataMessage, stString, ALocation);
    }
    template <KXRUtf8Text TName, KXRUtf8Text TValue>
    void SendString(const TName& AName, const TValue& AValue,
                    VANTREL_LOCATION) {
        if (auto* level = AllowedDefaultLogLevel())
            SendUtf8At(level, Utf8Of(AName), Utf8Of(AValue), mtDataMessage, stString, ALocation);
    }
    template <KXRUtf8Text TName, KXRUtf8Text TValue>
    void WatchString(const TKXRLogLevel* ALogLevel, const TName& AName, const TValue& AValue,
                    VANTREL_LOCATION) {
        SendUtf8At(ALogLevel, Utf8Of(AName), Utf8Of(AValue), mtWatchMessage, stString, ALocation);
    }
    template <KXRUtf8Text TName, KXRUtf8Text TValue>
    void WatchString(const TName& AName, const TValue& AValue,
                    VANTREL_LOCATION) {
        if (auto* level = AllowedDefaultLogLevel())
            SendUtf8At(level, Utf8Of(AName), Utf8Of(AValue), mtWatchMessage, stString, ALocation);
    }
    /// SendInteger, WatchInteger, IncCounter and DecCounter for any integer: one that an
    /// Integer holds as before, a wider one (int64_t, uint64_t, size_t, a large unsigned) whole.
    VANTREL_INTEGER_FORMS(SendInteger, mtDataMessage, stNumber)
    VANTREL_INTEGER_FORMS(WatchInteger, mtWatchMessage, stNumber)
    VANTREL_INTEGER_FORMS(IncCounter, mtFlowMessage, stIncCounter)
    VANTREL_INTEGER_FORMS(DecCounter, mtFlowMessage, stDecCounter)
    /// The scalar operations with a UTF-8 name.
    VANTREL_UTF8_VALUE_FORMS(SendFloat, Extended, FloatToStr, mtDataMessage, stNumber)
    VANTREL_UTF8_VALUE_FORMS(SendCurrency, Currency, CurrToStr, mtDataMessage, stCurrency)
    VANTREL_UTF8_VALUE_FORMS(SendBoolean, bool, BoolToStr, mtDataMessage, stBoolean)
    VANTREL_UTF8_VALUE_FORMS(SendDate, TDateTime, DateToStr, mtDataMessage, stDateTime)
    VANTREL_UTF8_VALUE_FORMS(SendTime, TDateTime, TimeToStr, mtDataMessage, stDateTime)
    VANTREL_UTF8_VALUE_FORMS(SendDateTime, TDateTime, DateTimeToStr, mtDataMessage, stDateTime)
    VANTREL_UTF8_VALUE_FORMS(SendPointer, const void*, PointerText, mtDataMessage, stPointer)
    VANTREL_UTF8_VALUE_FORMS(SendPoint, TPoint, PointText, mtDataMessage, stPoint)
    VANTREL_UTF8_VALUE_FORMS(SendRect, TRect, RectText, mtDataMessage, stRect)
    VANTREL_UTF8_VALUE_FORMS(WatchFloat, Extended, FloatToStr, mtWatchMessage, stNumber)
    VANTREL_UTF8_VALUE_FORMS(WatchCurrency, Currency, CurrToStr, mtWatchMessage, stNumber)
    VANTREL_UTF8_VALUE_FORMS(WatchBoolean, bool, BoolToStr, mtWatchMessage, stBoolean)
    VANTREL_UTF8_VALUE_FORMS(WatchDate, TDateTime, DateToStr, mtWatchMessage, stDateTime)
    VANTREL_UTF8_VALUE_FORMS(WatchTime, TDateTime, TimeToStr, mtWatchMessage, stDateTime)
    VANTREL_UTF8_VALUE_FORMS(WatchDateTime, TDateTime, DateTimeToStr, mtWatchMessage, stDateTime)
    /// Comments and flow messages with a UTF-8 text.
    VANTREL_UTF8_TEXT_FORMS(SendComment, "Comment", mtDataMessage, stComment)
    VANTREL_UTF8_TEXT_FORMS(EnterMethod, "EnterMethod", mtFlowMessage, stFlow)
    VANTREL_UTF8_TEXT_FORMS(LeaveMethod, "LeaveMethod", mtFlowMessage, stFlow)
    VANTREL_UTF8_TEXT_FORMS(EnterProcess, "EnterProcess", mtFlowMessage, stFlow)
    VANTREL_UTF8_TEXT_FORMS(LeaveProcess, "LeaveProcess", mtFlowMessage, stFlow)
    VANTREL_UTF8_TEXT_FORMS(EnterThread, "EnterThread", mtFlowMessage, stFlow)
    VANTREL_UTF8_TEXT_FORMS(LeaveThread, "LeaveThread", mtFlowMessage, stFlow)
    VANTREL_UTF8_TEXT_FORMS(TimeMark, "TimeMark", mtFlowMessage, stTimeMark)
    VANTREL_UTF8_TEXT_FORMS(CreateCounter, "CreateCounter", mtFlowMessage, stCounter)
    VANTREL_UTF8_TEXT_FORMS(DeleteCounter, "DeleteCounter", mtFlowMessage, stCounter)
#undef VANTREL_UTF8_VALUE_FORMS
#undef VANTREL_UTF8_TEXT_FORMS
#undef VANTREL_INTEGER_FORMS
    /// Severity messages and counters without a level form, with a UTF-8 text.
    template <KXRUtf8Text TText> void SendWarning(const TText& AWarning, VANTREL_LOCATION) {
        SendUtf8At(KXRLogLevelWarning, "Warning", Utf8Of(AWarning), mtDataMessage, stWarning,
                   ALocation);
    }
    template <KXRUtf8Text TText> void SendError(const TText& AError, VANTREL_LOCATION) {
        SendUtf8At(KXRLogLevelError, "Error", Utf8Of(AError), mtDataMessage, stError, ALocation);
    }
    template <KXRUtf8Text TText> void SendFatal(const TText& AError, VANTREL_LOCATION) {
        SendUtf8At(KXRLogLevelFatal, "Fatal", Utf8Of(AError), mtDataMessage, stFatal, ALocation);
    }
    template <KXRUtf8Text TText> void TouchCounter(const TText& AName, VANTREL_LOCATION) {
        if (auto* level = AllowedDefaultLogLevel())
            SendUtf8At(level, "TouchCounter", Utf8Of(AName), mtFlowMessage, stFlow, ALocation);
    }
    template <KXRUtf8Text TText> void ReleaseCounter(const TText& AName, VANTREL_LOCATION) {
        if (auto* level = AllowedDefaultLogLevel())
            SendUtf8At(level, "ReleaseCounter", Utf8Of(AName), mtFlowMessage, stFlow, ALocation);
    }

    /// The conditional sends with a UTF-8 name (or a wide integer with any name, sent whole),
    /// through the forms above that take one.
    template <KXRUtf8Text TName, KXRUtf8Text TValue>
    void SendIf(const TKXRLogLevel* ALogLevel, const TName& AName, bool AExpr,
                const TValue& AIfTrue, VANTREL_LOCATION) {
        if (AExpr) SendString(ALogLevel, AName, AIfTrue, ALocation);
    }
    template <KXRUtf8Text TName, KXRUtf8Text TValue>
    void SendIf(const TName& AName, bool AExpr, const TValue& AIfTrue, VANTREL_LOCATION) {
        if (auto* level = AllowedDefaultLogLevel()) SendIf(level, AName, AExpr, AIfTrue, ALocation);
    }
    template <KXRText TName, KXRScalar T>
        requires(KXRUtf8Text<TName> || KXRWideInteger<T>)
    void SendIf(const TKXRLogLevel* ALogLevel, const TName& AName, bool AExpr, T AIfTrue,
                VANTREL_LOCATION) {
        if (AExpr) SendScalar(ALogLevel, AName, AIfTrue, ALocation);
    }
    template <KXRText TName, KXRScalar T>
        requires(KXRUtf8Text<TName> || KXRWideInteger<T>)
    void SendIf(const TName& AName, bool AExpr, T AIfTrue, VANTREL_LOCATION) {
        if (auto* level = AllowedDefaultLogLevel()) SendIf(level, AName, AExpr, AIfTrue, ALocation);
    }
    template <KXRUtf8Text TName, KXRUtf8Text TTrue, KXRUtf8Text TFalse>
    void SendIfThen(const TKXRLogLevel* ALogLevel, const TName& AName, bool AExpr,
                    const TTrue& AIfTrue, const TFalse& AIfFalse, VANTREL_LOCATION) {
        SendString(ALogLevel, AName, AExpr ? Utf8Of(AIfTrue) : Utf8Of(AIfFalse), ALocation);
    }
    template <KXRUtf8Text TName, KXRUtf8Text TTrue, KXRUtf8Text TFalse>
    void SendIfThen(const TName& AName, bool AExpr, const TTrue& AIfTrue, const TFalse& AIfFalse,
                    VANTREL_LOCATION) {
        if (auto* level = AllowedDefaultLogLevel())
            SendString(level, AName, AExpr ? Utf8Of(AIfTrue) : Utf8Of(AIfFalse), ALocation);
    }
    template <KXRText TName, KXRScalar T>
        requires(KXRUtf8Text<TName> || KXRWideInteger<T>)
    void SendIfThen(const TKXRLogLevel* ALogLevel, const TName& AName, bool AExpr, T AIfTrue,
                    T AIfFalse, VANTREL_LOCATION) {
        SendScalar(ALogLevel, AName, AExpr ? AIfTrue : AIfFalse, ALocation);
    }
    template <KXRText TName, KXRScalar T>
        requires(KXRUtf8Text<TName> || KXRWideInteger<T>)
    void SendIfThen(const TName& AName, bool AExpr, T AIfTrue, T AIfFalse, VANTREL_LOCATION) {
        if (auto* level = AllowedDefaultLogLevel())
            SendScalar(level, AName, AExpr ? AIfTrue : AIfFalse, ALocation);
    }
    template <KXRUtf8Text TName>
    void SendAssigned(const TKXRLogLevel* ALogLevel, const TName& AName, const void* APointer,
                      VANTREL_LOCATION) {
        if (IsAllowed(ALogLevel))
            SendAssignedUtf8(ALogLevel, Utf8Of(AName), APointer != nullptr, ALocation);
    }
    template <KXRUtf8Text TName>
    void SendAssigned(const TName& AName, const void* APointer, VANTREL_LOCATION) {
        if (auto* level = AllowedDefaultLogLevel())
            SendAssignedUtf8(level, Utf8Of(AName), APointer != nullptr, ALocation);
    }

    /// The operating-system errors with a UTF-8 name; the error's text is made on the delivery
    /// thread where the message allows it.
    template <KXRUtf8Text TName>
    void SendLastOSError(const TKXRLogLevel* ALogLevel, const TName& AName,
                         std::int32_t ALastError, VANTREL_LOCATION) {
        SendValueUtf8At(ALogLevel, Utf8Of(AName), ALastError, &SysErrorMessage, mtDataMessage,
                        stError, ALocation);
    }
    template <KXRUtf8Text TName>
    void SendLastOSError(const TName& AName, std::int32_t ALastError, VANTREL_LOCATION) {
        if (auto* level = AllowedDefaultLogLevel())
            SendLastOSError(level, AName, ALastError, ALocation);
    }
    /// The calling thread's last error, read after the level check (which leaves it as it is).
    template <KXRUtf8Text TName>
    void SendLastOSError(const TKXRLogLevel* ALogLevel, const TName& AName, VANTREL_LOCATION) {
        if (IsAllowed(ALogLevel)) SendLastOSError(ALogLevel, AName, GetLastOSError(), ALocation);
    }
    template <KXRUtf8Text TName> void SendLastOSError(const TName& AName, VANTREL_LOCATION) {
        if (auto* level = AllowedDefaultLogLevel())
            SendLastOSError(level, AName, GetLastOSError(), ALocation);
    }
    template <KXRUtf8Text TName>
    void SendHResult(const TKXRLogLevel* ALogLevel, const TName& AName, HRESULT AValue,
                     VANTREL_LOCATION) {
        SendLastOSError(ALogLevel, AName, AValue, ALocation);
    }
    template <KXRUtf8Text TName>
    void SendHResult(const TName& AName, HRESULT AValue, VANTREL_LOCATION) {
        if (auto* level = AllowedDefaultLogLevel())
            SendLastOSError(level, AName, AValue, ALocation);
    }

// The forms of an operation that builds a payload with its texts given as UTF-8 (or any text):
// a message with a payload is made whole at the call, so the texts are made UnicodeStrings
// there, once, after the level check, out of line (so that a call below the level sets up no
// frame for them), and the UnicodeString form runs with the call's place (TPayloadPlace). An
// operation that reads its file or object before the level filter has no such form: its
// UnicodeString form takes a literal as well.
#define VANTREL_UNPAREN(...) __VA_ARGS__
#define VANTREL_TEXT_PAYLOAD_FORMS(OP, TEXTS, PARAMS, ARGS)                                        \
    template <VANTREL_UNPAREN TEXTS>                                                               \
    void OP(const TKXRLogLevel* ALogLevel, VANTREL_UNPAREN PARAMS, VANTREL_LOCATION) {             \
        if (IsAllowed(ALogLevel))                                                                  \
            [&, ALogLevel, ALocation]() __attribute__((noinline)) {                                \
                const TPayloadPlace place(ALocation);                                              \
                OP(ALogLevel, VANTREL_UNPAREN ARGS);                                               \
            }();                                                                                   \
    }                                                                                              \
    template <VANTREL_UNPAREN TEXTS> void OP(VANTREL_UNPAREN PARAMS, VANTREL_LOCATION) {           \
        if (auto* level = AllowedDefaultLogLevel())                                                \
            [&, level, ALocation]() __attribute__((noinline)) {                                    \
                const TPayloadPlace place(ALocation);                                              \
                OP(level, VANTREL_UNPAREN ARGS);                                                   \
            }();                                                                                   \
    }
#define VANTREL_NAME_PAYLOAD_FORMS(OP, PARAMS, ARGS)                                               \
    VANTREL_TEXT_PAYLOAD_FORMS(OP, (KXRText TName), (const TName& AName, VANTREL_UNPAREN PARAMS),  \
                               (KXRUnicodeOf(AName), VANTREL_UNPAREN ARGS))
    /// The documents with texts given as UTF-8.
    VANTREL_TEXT_PAYLOAD_FORMS(SendSourceCode, (KXRText TName, KXRText TValue, KXRText TScheme),
                               (const TName& AName, const TValue& AValue, const TScheme& AScheme),
                               (KXRUnicodeOf(AName), KXRUnicodeOf(AValue), KXRUnicodeOf(AScheme)))
    VANTREL_TEXT_PAYLOAD_FORMS(SendSourceCodeStream, (KXRText TName, KXRText TScheme),
                               (const TName& AName, const TScheme& AScheme, TStream& AStream),
                               (KXRUnicodeOf(AName), KXRUnicodeOf(AScheme), AStream))
    VANTREL_TEXT_PAYLOAD_FORMS(SendSql, (KXRText TName, KXRText TValue),
                               (const TName& AName, const TValue& AValue),
                               (KXRUnicodeOf(AName), KXRUnicodeOf(AValue)))
    VANTREL_TEXT_PAYLOAD_FORMS(SendHtml, (KXRText TName, KXRText TValue),
                               (const TName& AName, const TValue& AValue),
                               (KXRUnicodeOf(AName), KXRUnicodeOf(AValue)))
    VANTREL_NAME_PAYLOAD_FORMS(SendHtmlStream, (TStream & AStream), (AStream))
    VANTREL_NAME_PAYLOAD_FORMS(SendStringList, (const TStrings& AValue), (AValue))
    VANTREL_NAME_PAYLOAD_FORMS(SendBinaryData, (const void* AValue, std::int32_t ASize),
                               (AValue, ASize))
    /// The pictures with a name given as UTF-8.
    VANTREL_NAME_PAYLOAD_FORMS(SendBitmap, (const TBitmap& AValue), (AValue))
    VANTREL_NAME_PAYLOAD_FORMS(SendBitmapStream, (TStream & AStream), (AStream))
    VANTREL_NAME_PAYLOAD_FORMS(SendIcon, (const TIcon& AValue), (AValue))
    VANTREL_NAME_PAYLOAD_FORMS(SendIconStream, (TStream & AStream), (AStream))
    VANTREL_NAME_PAYLOAD_FORMS(SendMetafile, (const TMetafile& AValue), (AValue))
    VANTREL_NAME_PAYLOAD_FORMS(SendMetafileStream, (TStream & AStream), (AStream))
    VANTREL_NAME_PAYLOAD_FORMS(SendCanvas, (TCanvas & ACanvas, const TRect& ARect),
                               (ACanvas, ARect))
    VANTREL_NAME_PAYLOAD_FORMS(SendHDC, (HDC AHDC, const TRect& ARect), (AHDC, ARect))
    VANTREL_NAME_PAYLOAD_FORMS(SendScreenShot, (HWND AWindow), (AWindow))
    VANTREL_NAME_PAYLOAD_FORMS(SendImageList,
                               (const TImageList* AImageList, int AFromIndex, int AToIndex),
                               (AImageList, AFromIndex, AToIndex))
    VANTREL_NAME_PAYLOAD_FORMS(SendImageList, (const TImageList* AImageList), (AImageList))
#undef VANTREL_NAME_PAYLOAD_FORMS
#undef VANTREL_TEXT_PAYLOAD_FORMS
#undef VANTREL_UNPAREN
#undef VANTREL_LOCATION

private:
    // Value texts made on the delivery thread.
    static UnicodeString IntegerText(std::int32_t AValue);
    static UnicodeString Integer64Text(std::int64_t AValue);
    static UnicodeString Cardinal64Text(std::uint64_t AValue);
    static UnicodeString PointerText(const void* AValue);
    static UnicodeString PointText(TPoint AValue);
    static UnicodeString RectText(TRect AValue);

    /// The formatted forms at a level that has passed: the format left for the delivery thread
    /// with a copy of the arguments when they allow it, else made here.
    /// Out of line, so that a call below the level costs only its check: the name, the format
    /// and its place are passed as values, made (and written) only once the level has passed.
    template <class... TArgs>
    [[gnu::noinline]] void SendFormat(const TKXRLogLevel* ALogLevel, TKXRNameArg AName,
                                      TKXRLogMessageType AType, fmt::string_view AFormat,
                                      TKXRCallSite ALocation, const TArgs&... AArgs) {
        using TLater = TKXRLaterFormat<std::remove_cvref_t<TArgs>...>;
        if constexpr (TLater::Possible) {
            const TLater later{AFormat.data(), AFormat.size(), KXRValuesOf(AArgs...)};
            if (AName.IsUtf16())
                SendCustomValue(ALogLevel, UnicodeString(AName.Utf16()), later, &TLater::Text,
                                AType, stString, &ALocation);
            else
                SendCustomValueUtf8(ALogLevel, AName.Utf8(), later, &TLater::Text, AType,
                                    stString, &ALocation);
        } else {
            SendFormatted(ALogLevel, AName, AType, AFormat, fmt::make_format_args(AArgs...),
                          &ALocation);
        }
    }
    /// Formats into a buffer on the stack and sends AName=<text> (stString) at a level that
    /// has passed.
    void SendFormatted(const TKXRLogLevel* ALogLevel, TKXRNameArg AName, TKXRLogMessageType AType,
                       fmt::string_view AFormat, fmt::format_args AArgs,
                       const TKXRCallSite* ALocation);
    /// An integer as its integer text: 32-bit when an Integer holds it, else 64-bit.
    template <class TName, KXRInteger T>
    void SendWholeNumber(const TKXRLogLevel* ALogLevel, const TName& AName, T AValue,
                         TKXRLogMessageType AType, const TGUID& ASubType,
                         TKXRCallSite ALocation) {
        if constexpr (!KXRWideInteger<T>)
            SendValueNamed(ALogLevel, AName, static_cast<std::int32_t>(AValue), &IntegerText,
                           AType, ASubType, ALocation);
        else if constexpr (std::is_signed_v<T>)
            SendValueNamed(ALogLevel, AName, static_cast<std::int64_t>(AValue), &Integer64Text,
                           AType, ASubType, ALocation);
        else
            SendValueNamed(ALogLevel, AName, static_cast<std::uint64_t>(AValue), &Cardinal64Text,
                           AType, ASubType, ALocation);
    }
    /// SendCustomValue with a UTF-8 name taken as it is, or any other made a UnicodeString.
    template <class TName, class T>
    void SendValueNamed(const TKXRLogLevel* ALogLevel, const TName& AName, T AValue,
                        UnicodeString (*AText)(T), TKXRLogMessageType AType,
                        const TGUID& ASubType, TKXRCallSite ALocation) {
        if constexpr (KXRUtf8Text<TName>) {
            SendValueUtf8At(ALogLevel, Utf8Of(AName), AValue, AText, AType, ASubType, ALocation);
        } else if (IsAllowed(ALogLevel)) {
            const TKXRCallSite at = ALocation;
            SendCustomValue(ALogLevel, UnicodeString(AName), AValue, AText, AType, ASubType, &at);
        }
    }
    /// SendCustomUtf8 and SendCustomValueUtf8 with the call's place taken by value: it is
    /// written to memory only once the level has passed, so that a filtered call writes nothing.
    void SendUtf8At(const TKXRLogLevel* ALogLevel, std::string_view AName,
                    std::string_view AValue, TKXRLogMessageType AType, const TGUID& ASubType,
                    TKXRCallSite ALocation) {
        if (!IsAllowed(ALogLevel)) return;
        const TKXRCallSite at = ALocation;
        SendCustomUtf8(ALogLevel, AName, AValue, AType, ASubType, &at);
    }
    template <class T>
    void SendValueUtf8At(const TKXRLogLevel* ALogLevel, std::string_view AName, T AValue,
                         UnicodeString (*AText)(T), TKXRLogMessageType AType,
                         const TGUID& ASubType, TKXRCallSite ALocation) {
        if (!IsAllowed(ALogLevel)) return;
        const TKXRCallSite at = ALocation;
        SendCustomValueUtf8(ALogLevel, AName, AValue, AText, AType, ASubType, &at);
    }

    /// A number or boolean of the conditional sends, by its kind.
    template <class TName, KXRScalar T>
    void SendScalar(const TKXRLogLevel* ALogLevel, const TName& AName, T AValue,
                    TKXRCallSite ALocation) {
        if constexpr (std::same_as<T, bool>)
            SendBoolean(ALogLevel, AName, AValue, ALocation);
        else if constexpr (std::floating_point<T>)
            SendFloat(ALogLevel, AName, static_cast<Extended>(AValue), ALocation);
        else
            SendInteger(ALogLevel, AName, AValue, ALocation);
    }
    /// While it lives, the payload message that the calling thread sends next (through
    /// SendPayload) carries ALocation: the UnicodeString operations that build a payload reach
    /// their message through one another, and they pass no place themselves.
    class TPayloadPlace {
    public:
        explicit TPayloadPlace(TKXRCallSite ALocation);
        ~TPayloadPlace();
        TPayloadPlace(const TPayloadPlace&) = delete;
        TPayloadPlace& operator=(const TPayloadPlace&) = delete;

    private:
        TKXRCallSite FLocation;
        const TKXRCallSite* FOuter;
    };
    /// SendCustomStream of a data message with a payload, with the place of a TPayloadPlace
    /// that the calling thread has open (which it takes, so that a message sent from a filter
    /// event meanwhile does not).
    void SendPayload(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                     const UnicodeString& AValue, TStream& AStream, const TGUID& ASubType);
    /// SendBoolean under the name Assined(AName), at a level that has passed.
    void SendAssignedUtf8(const TKXRLogLevel* ALogLevel, std::string_view AName, bool AAssigned,
                          TKXRCallSite ALocation);

    // The operations above that have no form with ALogLevel, at a level that has passed.
    void SendWarning(const TKXRLogLevel* ALogLevel, const UnicodeString& AWarning);
    void SendError(const TKXRLogLevel* ALogLevel, const UnicodeString& AError);
    void SendFatal(const TKXRLogLevel* ALogLevel, const UnicodeString& AError);
    void SendSeparator(const TKXRLogLevel* ALogLevel);
    void ClearLog(const TKXRLogLevel* ALogLevel);
    void ClearWatch(const TKXRLogLevel* ALogLevel);
    void ClearCallStack(const TKXRLogLevel* ALogLevel);
    void TouchCounter(const TKXRLogLevel* ALogLevel, const UnicodeString& AName);
    void ReleaseCounter(const TKXRLogLevel* ALogLevel, const UnicodeString& AName);
    void SendException(const TKXRLogLevel* ALogLevel, const std::exception& AException);
};

} // namespace vantrel

/// A UnicodeString as a {fmt} argument: its UTF-8 form.
template <> struct fmt::formatter<vantrel::UnicodeString> : fmt::formatter<fmt::string_view> {
    template <class TContext>
    auto format(const vantrel::UnicodeString& AText, TContext& ACtx) const {
        const std::string utf8 = AText.ToUtf8();
        return fmt::formatter<fmt::string_view>::format(fmt::string_view(utf8), ACtx);
    }
};
