/*
 * Maps each command-line operation name to a row holding its usage text, its argument-count limits
 * and a Prepare function that parses the arguments once into a TPreparedCall. The prepared call's
 * lambda holds the parsed values by copy. When it runs with a session and an optional level, it
 * picks the form of the library method with or without the level. Values that refer to other
 * storage, such as the texts of format arguments, loaded string lists and file bytes, sit behind
 * shared pointers, so every copy of the call still sees them. The Parse functions read numbers,
 * amounts, booleans and ISO 8601 dates without depending on the locale, and they raise EUsageError
 * on any text they refuse.
 */
#include "tools/log/LogOperations.h"

#include <algorithm>
#include <chrono>
#include <charconv>
#include <cmath>
#include <ctime>
#include <climits>
#include <memory>
#include <type_traits>

#include <vantrel/platform/rtl/StringList.h>

namespace vantrel::logtool {
namespace {

using TArgs = std::vector<std::string>;

// Raises the usage error with the offending text quoted, e.g. "'abc' is not a 32-bit integer". It
// is marked noreturn, so callers such as ParseBoolean may end on it without a return.
[[noreturn]] void Bad(std::string_view what, std::string_view text) {
    throw EUsageError(UnicodeString("'" + std::string(text) + "' is not " + std::string(what)));
}

// Succeeds only when the whole text is consumed, so "12abc", " 12" and the empty text fail.
// from_chars takes no leading '+', reads no '-' into an unsigned type, and reports overflow as an
// error instead of wrapping. Floats get no base because from_chars for floating types takes a
// format, not a base.
template <typename T> bool ParseWhole(std::string_view text, T& value, int base = 10) {
    if (text.empty()) return false;
    std::from_chars_result r;
    if constexpr (std::is_integral_v<T>)
        r = std::from_chars(text.data(), text.data() + text.size(), value, base);
    else
        r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// True only when characters follow the prefix: "0x" alone is not hex, and it then fails as a
// decimal because the 'x' is left unread.
bool HexPrefix(std::string_view text) {
    return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
}

UnicodeString Text(const std::string& s) { return UnicodeString(s); }

// Both forms of a session operation: the one with the level when --level was given, else
// the one without.
#define VANTREL_BOTH_FORMS(OP)                                                                     \
    [](TKXRLogSession& s, const TKXRLogLevel* l, const auto&... x) {                               \
        if (l)                                                                                     \
            s.OP(l, x...);                                                                         \
        else                                                                                       \
            s.OP(x...);                                                                            \
    }
// An operation that exists only without a level.
#define VANTREL_ONE_FORM(OP)                                                                       \
    [](TKXRLogSession& s, const TKXRLogLevel*, const auto&... x) { s.OP(x...); }

// Binds parsed arguments to the call of an operation with both forms.
template <typename F, typename... A> TPreparedCall Levelled(F f, A... args) {
    // The lambda copies each parsed argument, so the arguments are parsed once in Prepare and
    // every repeat of the call reuses them. The true flag lets main accept --level for this
    // operation.
    return {[f, args...](TKXRLogSession& s, const TKXRLogLevel* l) { f(s, l, args...); }, true};
}
// Binds parsed arguments to the call of an operation without a level form.
template <typename F, typename... A> TPreparedCall Unlevelled(F f, A... args) {
    // Same binding, but the false flag makes main refuse --level. The level pointer is still
    // passed on, and VANTREL_ONE_FORM ignores it.
    return {[f, args...](TKXRLogSession& s, const TKXRLogLevel* l) { f(s, l, args...); }, false};
}

// An argument that calls refer to, kept alive as long as the prepared call.
template <typename T> class TShared {
public:
    // Copying a TShared copies only the pointer, so the call stored in std::function and all its
    // copies share one loaded object. The conversion operator lets it be passed where a session
    // method takes const T&.
    explicit TShared(std::shared_ptr<const T> AValue) : FValue(std::move(AValue)) {}
    operator const T&() const { return *FValue; }

private:
    std::shared_ptr<const T> FValue;
};

// Format arguments from the command line: integers when they read as integers, floats when
// they read as floats, else strings.
class TFormatValues {
public:
    // Texts is filled completely before any TVarRec is made, so the vector is not resized
    // afterwards and the string views in Values keep pointing into it. The data is shared, so
    // copies of the prepared call use the same texts.
    explicit TFormatValues(std::span<const std::string> AArgs) {
        auto data = std::make_shared<TData>();
        data->Texts.assign(AArgs.begin(), AArgs.end());
        for (const std::string& text : data->Texts) data->Values.push_back(FormatValue(text));
        FData = std::move(data);
    }
    // The span covers Values inside the shared data, which lives as long as any copy of this
    // object.
    operator TFormatArgs() const { return TFormatArgs(std::span<const TVarRec>(FData->Values)); }

private:
    struct TData {
        std::vector<std::string> Texts; // the string arguments refer to these
        std::vector<TVarRec> Values;
    };
    // Tries, in order, a 32-bit integer (decimal or 0x), a 64-bit decimal integer, and a float
    // when the text holds a digit, then falls back to the text itself. For example, "42" becomes
    // an integer, "5000000000" a 64-bit integer and "1e3" the float 1000, while "0x1FFFFFFFF" and
    // "abc" stay strings.
    static TVarRec FormatValue(const std::string& text) {
        try {
            return TVarRec(ParseInteger(text));
        } catch (const EUsageError&) {}
        long long wide = 0;
        if (ParseWhole(std::string_view(text), wide)) return TVarRec(wide);
        // Words such as "inf" and "nan" stay words.
        if (text.find_first_of("0123456789") != std::string::npos) {
            try {
                return TVarRec(ParseFloat(text));
            } catch (const EUsageError&) {}
        }
        // The view points into the stored Texts entry rather than a temporary, which is why
        // FormatValue takes that string by reference.
        return TVarRec(std::string_view(text));
    }
    std::shared_ptr<const TData> FData;
};

// The file is read once, when the call is prepared and before the session is resolved, so every
// repeat sends the same lines.
TShared<TStrings> LoadedList(const std::string& fileName) {
    auto list = std::make_shared<TStringList>();
    list->LoadFromFile(UnicodeString(fileName));
    return TShared<TStrings>(std::move(list));
}

// Reads the whole file into memory during preparation. SendBinaryData takes an int32 size, so a
// file over INT32_MAX bytes is refused as a usage error here.
std::shared_ptr<const TMemoryStream> FileBytes(const std::string& fileName) {
    auto bytes = std::make_shared<TMemoryStream>();
    bytes->LoadFromFile(UnicodeString(fileName));
    if (bytes->Size() > INT32_MAX)
        throw EUsageError(UnicodeString(fileName + " is too large to send"));
    return bytes;
}

// SendBinaryData takes an address and a size: both come from the file's bytes.
const auto SendFileBytes = [](TKXRLogSession& s, const TKXRLogLevel* l, const UnicodeString& name,
                              const std::shared_ptr<const TMemoryStream>& bytes) {
    const void* data = bytes->Bytes().data();
    // The cast keeps every bit because FileBytes refused anything larger than INT32_MAX.
    const auto size = static_cast<std::int32_t>(bytes->Bytes().size());
    if (l)
        s.SendBinaryData(l, name, data, size);
    else
        s.SendBinaryData(name, data, size);
};

// One row per operation.
const TLogOperation Operations[] = {
    {"string", "NAME VALUE", "SendString", 2, 2,
     [](const TArgs& a) {
         // a[0] and a[1] exist here because main checks the count against MinArgs and MaxArgs
         // before it calls Prepare; the same holds in every row of this table.
         return Levelled(VANTREL_BOTH_FORMS(SendString), Text(a[0]), Text(a[1]));
     }},
    {"watch-string", "NAME VALUE", "WatchString", 2, 2,
     [](const TArgs& a) {
         return Levelled(VANTREL_BOTH_FORMS(WatchString), Text(a[0]), Text(a[1]));
     }},
    {"format", "NAME FORMAT ARG...", "SendFormatString", 2, -1,
     [](const TArgs& a) {
         // MaxArgs -1 lets any number of format arguments follow. With exactly two arguments the
         // subspan is empty, and the format is sent with no values.
         return Levelled(VANTREL_BOTH_FORMS(SendFormatString), Text(a[0]), Text(a[1]),
                         TFormatValues(std::span(a).subspan(2)));
     }},
    {"integer", "NAME N", "SendInteger", 2, 2,
     [](const TArgs& a) {
         return Levelled(VANTREL_BOTH_FORMS(SendInteger), Text(a[0]), ParseInteger(a[1]));
     }},
    {"float", "NAME X", "SendFloat", 2, 2,
     [](const TArgs& a) {
         return Levelled(VANTREL_BOTH_FORMS(SendFloat), Text(a[0]), Extended(ParseFloat(a[1])));
     }},
    {"currency", "NAME AMOUNT", "SendCurrency", 2, 2,
     [](const TArgs& a) {
         return Levelled(VANTREL_BOTH_FORMS(SendCurrency), Text(a[0]), ParseCurrency(a[1]));
     }},
    {"boolean", "NAME true|false", "SendBoolean", 2, 2,
     [](const TArgs& a) {
         return Levelled(VANTREL_BOTH_FORMS(SendBoolean), Text(a[0]), ParseBoolean(a[1]));
     }},
    {"datetime", "NAME ISO8601", "SendDateTime", 2, 2,
     [](const TArgs& a) {
         return Levelled(VANTREL_BOTH_FORMS(SendDateTime), Text(a[0]), ParseDateTime(a[1]));
     }},
    {"warning", "TEXT", "SendWarning", 1, 1,
     [](const TArgs& a) { return Unlevelled(VANTREL_ONE_FORM(SendWarning), Text(a[0])); }},
    {"error", "TEXT", "SendError", 1, 1,
     [](const TArgs& a) { return Unlevelled(VANTREL_ONE_FORM(SendError), Text(a[0])); }},
    {"fatal", "TEXT", "SendFatal", 1, 1,
     [](const TArgs& a) { return Unlevelled(VANTREL_ONE_FORM(SendFatal), Text(a[0])); }},
    {"comment", "TEXT", "SendComment", 1, 1,
     [](const TArgs& a) { return Levelled(VANTREL_BOTH_FORMS(SendComment), Text(a[0])); }},
    {"separator", "", "SendSeparator", 0, 0,
     [](const TArgs&) { return Unlevelled(VANTREL_ONE_FORM(SendSeparator)); }},
    {"clear-log", "", "ClearLog", 0, 0,
     [](const TArgs&) { return Unlevelled(VANTREL_ONE_FORM(ClearLog)); }},
    {"clear-watch", "", "ClearWatch", 0, 0,
     [](const TArgs&) { return Unlevelled(VANTREL_ONE_FORM(ClearWatch)); }},
    {"clear-callstack", "", "ClearCallStack", 0, 0,
     [](const TArgs&) { return Unlevelled(VANTREL_ONE_FORM(ClearCallStack)); }},
    {"enter-method", "NAME", "EnterMethod", 1, 1,
     [](const TArgs& a) { return Levelled(VANTREL_BOTH_FORMS(EnterMethod), Text(a[0])); }},
    {"leave-method", "NAME", "LeaveMethod", 1, 1,
     [](const TArgs& a) { return Levelled(VANTREL_BOTH_FORMS(LeaveMethod), Text(a[0])); }},
    {"time-mark", "NAME", "TimeMark", 1, 1,
     [](const TArgs& a) { return Levelled(VANTREL_BOTH_FORMS(TimeMark), Text(a[0])); }},
    {"inc-counter", "NAME N", "IncCounter", 2, 2,
     [](const TArgs& a) {
         return Levelled(VANTREL_BOTH_FORMS(IncCounter), Text(a[0]), ParseInteger(a[1]));
     }},
    {"dec-counter", "NAME N", "DecCounter", 2, 2,
     [](const TArgs& a) {
         return Levelled(VANTREL_BOTH_FORMS(DecCounter), Text(a[0]), ParseInteger(a[1]));
     }},
    {"source", "NAME SCHEME FILE", "SendSourceCodeFile", 3, 3,
     [](const TArgs& a) {
         return Levelled(VANTREL_BOTH_FORMS(SendSourceCodeFile), Text(a[0]), Text(a[1]),
                         Text(a[2]));
     }},
    {"source-text", "NAME SCHEME TEXT", "SendSourceCode", 3, 3,
     [](const TArgs& a) {
         // TEXT, the third argument, is passed before SCHEME, the second, so the call's argument
         // order differs from the order on the command line.
         return Levelled(VANTREL_BOTH_FORMS(SendSourceCode), Text(a[0]), Text(a[2]), Text(a[1]));
     }},
    {"sql", "NAME TEXT", "SendSql", 2, 2,
     [](const TArgs& a) { return Levelled(VANTREL_BOTH_FORMS(SendSql), Text(a[0]), Text(a[1])); }},
    {"html", "NAME TEXT", "SendHtml", 2, 2,
     [](const TArgs& a) { return Levelled(VANTREL_BOTH_FORMS(SendHtml), Text(a[0]), Text(a[1])); }},
    {"html-file", "NAME FILE", "SendHtmlFile", 2, 2,
     [](const TArgs& a) {
         return Levelled(VANTREL_BOTH_FORMS(SendHtmlFile), Text(a[0]), Text(a[1]));
     }},
    {"string-list", "NAME FILE", "SendStringList", 2, 2,
     [](const TArgs& a) {
         // LoadedList yields a TShared, which converts to the const TStrings& that SendStringList
         // receives.
         return Levelled(VANTREL_BOTH_FORMS(SendStringList), Text(a[0]), LoadedList(a[1]));
     }},
    {"binary", "NAME FILE", "SendBinaryData", 2, 2,
     [](const TArgs& a) { return Levelled(SendFileBytes, Text(a[0]), FileBytes(a[1])); }},
    {"bitmap-file", "NAME FILE", "SendBitmapFile", 2, 2,
     [](const TArgs& a) {
         return Levelled(VANTREL_BOTH_FORMS(SendBitmapFile), Text(a[0]), Text(a[1]));
     }},
    {"icon-file", "NAME FILE", "SendIconFile", 2, 2,
     [](const TArgs& a) {
         return Levelled(VANTREL_BOTH_FORMS(SendIconFile), Text(a[0]), Text(a[1]));
     }},
    {"metafile-file", "NAME FILE", "SendMetafileFile", 2, 2,
     [](const TArgs& a) {
         return Levelled(VANTREL_BOTH_FORMS(SendMetafileFile), Text(a[0]), Text(a[1]));
     }},
    {"sysinfo", "", "SendSystemInformation", 0, 0,
     [](const TArgs&) { return Levelled(VANTREL_BOTH_FORMS(SendSystemInformation)); }},
    {"heap", "NAME", "SendHeapStatus", 1, 1,
     [](const TArgs& a) { return Levelled(VANTREL_BOTH_FORMS(SendHeapStatus), Text(a[0])); }},
    {"screenshot", "NAME WINDOW", "SendScreenShot", 2, 2,
     [](const TArgs& a) {
         // The window handle is read as an unsigned 32-bit number, in decimal or 0x form, and
         // converted to HWND.
         return Levelled(VANTREL_BOTH_FORMS(SendScreenShot), Text(a[0]), HWND(ParseCardinal(a[1])));
     }},
    {"desktop", "", "SendDesktopScreenshot", 0, 0,
     [](const TArgs&) { return Levelled(VANTREL_BOTH_FORMS(SendDesktopScreenshot)); }},
    {"window-info", "NAME WINDOW", "SendWindowInfo", 2, 2,
     [](const TArgs& a) {
         return Levelled(VANTREL_BOTH_FORMS(SendWindowInfo), Text(a[0]), HWND(ParseCardinal(a[1])));
     }},
    {"window-message", "MSG [WPARAM LPARAM]", "SendWindowMessage", 1, 3,
     [](const TArgs& a) {
         // The count check lets 1 to 3 arguments through, so two arguments, WPARAM without LPARAM,
         // are refused here.
         if (a.size() == 2) throw EUsageError("window-message takes WPARAM and LPARAM together");
         if (a.size() == 1)
             return Levelled(VANTREL_BOTH_FORMS(SendWindowMessage), ParseCardinal(a[0]));
         // WPARAM is read unsigned and LPARAM signed, so LPARAM may be given as a negative number
         // such as -1.
         return Levelled(VANTREL_BOTH_FORMS(SendWindowMessage), ParseCardinal(a[0]),
                         ParseCardinal(a[1]), ParseInteger(a[2]));
     }},
    {"last-os-error", "NAME CODE", "SendLastOSError", 2, 2,
     [](const TArgs& a) {
         return Levelled(VANTREL_BOTH_FORMS(SendLastOSError), Text(a[0]), ParseInteger(a[1]));
     }},
    {"hresult", "NAME CODE", "SendHResult", 2, 2,
     [](const TArgs& a) {
         // ParseInteger reads a 0x code as its 32 bits, so 0x80004005 becomes a negative HRESULT.
         return Levelled(VANTREL_BOTH_FORMS(SendHResult), Text(a[0]), HRESULT(ParseInteger(a[1])));
     }},
};

// False on an empty text, which keeps empty fields, such as the whole part of ".5", from passing.
bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads exactly `digits` decimal digits at text[at].
bool Digits(std::string_view text, std::size_t at, std::size_t digits, int& value) {
    // The digit check comes before from_chars, which alone would accept a sign and let "-1" pass
    // as a month. The bound check keeps a short text from yielding fewer digits than asked for.
    return at + digits <= text.size() && AllDigits(text.substr(at, digits)) &&
           ParseWhole(text.substr(at, digits), value);
}

} // namespace

// The span views the static table, so it stays valid for the whole program.
std::span<const TLogOperation> LogOperations() { return Operations; }

// A linear search by exact, case-sensitive name, where the first matching row wins.
const TLogOperation* FindLogOperation(std::string_view AName) {
    for (const auto& op : Operations)
        if (op.Name == AName) return &op;
    return nullptr;
}

// A 0x text goes through ParseCardinal and is cast, so 0x80000000 becomes -2147483648. A decimal
// text must fit int32 itself, so 2147483648 is refused while -2147483648 is accepted.
std::int32_t ParseInteger(std::string_view AText) {
    if (HexPrefix(AText)) return static_cast<std::int32_t>(ParseCardinal(AText));
    std::int32_t value = 0;
    if (!ParseWhole(AText, value)) Bad("a 32-bit integer", AText);
    return value;
}

// The prefix is stripped before the text is parsed in base 16. A decimal text with a minus sign
// fails because from_chars reads no sign into an unsigned type.
std::uint32_t ParseCardinal(std::string_view AText) {
    std::uint32_t value = 0;
    const bool hex = HexPrefix(AText);
    if (!ParseWhole(hex ? AText.substr(2) : AText, value, hex ? 16 : 10))
        Bad("an unsigned 32-bit number", AText);
    return value;
}

// Accepts what from_chars reads in its general format, such as "1.5", "-2e-3", "inf" and "nan". A
// ',' separator fails because the rest of the text is left unread.
double ParseFloat(std::string_view AText) {
    double value = 0;
    // from_chars reads the C locale's form whatever the user's locale is.
    if (!ParseWhole(AText, value) || HexPrefix(AText)) Bad("a number", AText);
    return value;
}

// Splits off a leading minus, then splits the whole and fractional parts at the first dot, and
// builds the value in ten-thousandths. For "-12.3", units is 12 and decimals is 3, padded to 3000,
// so 120000 + 3000 with the sign gives -123000.
Currency ParseCurrency(std::string_view AText) {
    std::string_view t = AText;
    const bool negative = !t.empty() && t.front() == '-';
    if (negative) t.remove_prefix(1);
    const std::size_t dot = t.find('.');
    const std::string_view whole = t.substr(0, dot);
    const std::string_view fraction =
        dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1);
    std::int64_t units = 0, decimals = 0;
    // Both parts must be plain digits, so "12.", ".5", "+1", "--1" and "1.23456" are refused.
    if (!AllDigits(whole) || !ParseWhole(whole, units) ||
        (dot != std::string_view::npos && !AllDigits(fraction)) || fraction.size() > 4 ||
        (!fraction.empty() && !ParseWhole(fraction, decimals)))
        Bad("an amount with at most four decimals", AText);
    // Pads the fraction to four places: "3" becomes 3000 and "34" becomes 3400.
    for (std::size_t i = fraction.size(); i < 4; ++i) decimals *= 10;
    std::int64_t scaled = 0;
    // The magnitude, still without its sign, is checked for overflow in both the multiply and the
    // add. Negating a non-negative int64 always fits.
    if (__builtin_mul_overflow(units, 10000, &scaled) ||
        __builtin_add_overflow(scaled, decimals, &scaled))
        Bad("an amount within the range of Currency", AText);
    return Currency{negative ? -scaled : scaled};
}

// Lower-cases byte by byte through unsigned char, so std::tolower never gets a negative value.
// "TRUE" and "False" pass; "1" and "yes" do not.
bool ParseBoolean(std::string_view AText) {
    std::string lower(AText);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "true") return true;
    if (lower == "false") return false;
    Bad("true or false", AText);
}

// Reads fixed positions: the date at 0..9, then optionally a 'T' or blank at 10, the hour and
// minute at 11..15, the seconds at 17..18 with a fraction, and finally an offset. Any deviation
// calls bad, which throws.
TDateTime ParseDateTime(std::string_view AText) {
    const auto bad = [&] { Bad("an ISO 8601 date or date and time", AText); };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    // The size check comes before AText[4], so the separators are read only when ten characters
    // exist.
    if (!Digits(AText, 0, 4, year) || AText.size() < 10 || AText[4] != '-' ||
        !Digits(AText, 5, 2, month) || AText[7] != '-' || !Digits(AText, 8, 2, day))
        bad();
    // year_month_day::ok rejects dates such as 2023-02-29 or month 13, and years below 1 are
    // refused separately.
    if (year < 1 || !std::chrono::year_month_day{std::chrono::year{year} / month /
                                                 std::chrono::day{static_cast<unsigned>(day)}}
                         .ok())
        bad();
    std::size_t at = 10;
    bool hasOffset = false;
    int offsetMinutes = 0;
    if (at < AText.size()) {
        // Once anything follows the date, both hour and minute are required: "2024-03-05T14" is
        // refused, while "2024-03-05 14:07" is accepted.
        if ((AText[at] != 'T' && AText[at] != ' ') || !Digits(AText, at + 1, 2, hour) ||
            AText.size() < at + 6 || AText[at + 3] != ':' || !Digits(AText, at + 4, 2, minute))
            bad();
        at += 6;
        if (at < AText.size() && AText[at] == ':') {
            if (!Digits(AText, at + 1, 2, second)) bad();
            at += 3;
            // Either '.' or ',' introduces the fraction, which needs at least one digit and uses
            // at most three. ".5" is padded to "500", that is 500 ms, and ".1234" gives 123.
            if (at < AText.size() && (AText[at] == '.' || AText[at] == ',')) {
                // Milliseconds from the first three decimals; further ones are dropped.
                std::size_t end = at + 1;
                while (end < AText.size() && AText[end] >= '0' && AText[end] <= '9') ++end;
                if (end == at + 1) bad();
                std::string msText(AText.substr(at + 1, std::min<std::size_t>(3, end - at - 1)));
                msText.resize(3, '0');
                ms = std::stoi(msText);
                at = end;
            }
        }
        // Ranges are checked only after all fields are read, so 24:00 and a leap second of 60 are
        // refused.
        if (hour > 23 || minute > 59 || second > 59) bad();
        // An offset from UTC: Z, +HH, +HHMM or +HH:MM.
        std::string_view zone = AText.substr(at);
        if (!zone.empty()) {
            hasOffset = true;
            // "Z" means offset zero. Otherwise the sign is followed by two, four, or five
            // characters with a colon: "+0530" and "+05:30" both give 330 minutes, and "-08" gives
            // -480.
            if (zone != "Z") {
                const bool plus = zone[0] == '+';
                if (!plus && zone[0] != '-') bad();
                zone.remove_prefix(1);
                int oh = 0, om = 0;
                const bool ok =
                    (zone.size() == 2 && Digits(zone, 0, 2, oh)) ||
                    (zone.size() == 4 && Digits(zone, 0, 2, oh) && Digits(zone, 2, 2, om)) ||
                    (zone.size() == 5 && zone[2] == ':' && Digits(zone, 0, 2, oh) &&
                     Digits(zone, 3, 2, om));
                if (!ok || oh > 23 || om > 59) bad();
                offsetMinutes = (plus ? 1 : -1) * (oh * 60 + om);
            }
        }
    }
    // Only a text with an offset is converted; without one, the fields are taken unchanged as
    // local time.
    if (hasOffset) {
        // Through the C library's time zone to local time.
        const long long utc =
            static_cast<long long>(EncodeDate(year, month, day) - UnixDateDelta) * 86400 +
            hour * 3600 + minute * 60 + second - offsetMinutes * 60LL;
        const auto t = static_cast<std::time_t>(utc);
        std::tm local{};
        // A time that localtime_r cannot convert ends as a usage error.
        if (!::localtime_r(&t, &local)) bad();
        year = local.tm_year + 1900;
        month = local.tm_mon + 1;
        day = local.tm_mday;
        hour = local.tm_hour;
        minute = local.tm_min;
        second = local.tm_sec;
    }
    const double days = EncodeDate(year, month, day);
    // The time of day as a fraction of a day: 14:07:09.250 is 50829250 ms of 86400000, about
    // 0.5883.
    const double time = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + ms) / 86400000.0;
    // Before 1899-12-30 the whole days count backwards and the time of day forwards.
    return days >= 0 ? days + time : days - time;
}

} // namespace vantrel::logtool
