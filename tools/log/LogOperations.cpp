#include "tools/log/LogOperations.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <type_traits>

namespace vantrel::logtool {
namespace {

using TArgs = std::vector<std::string>;

[[noreturn]] void Bad(std::string_view what, std::string_view text) {
    throw EUsageError(UnicodeString("'" + std::string(text) + "' is not " + std::string(what)));
}

template <typename T> bool ParseWhole(std::string_view text, T& value, int base = 10) {
    if (text.empty()) return false;
    std::from_chars_result r;
    if constexpr (std::is_integral_v<T>) r = std::from_chars(text.data(), text.data() + text.size(), value, base);
    else r = std::from_chars(text.data(), text.data() + text.size(), value);
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

bool HexPrefix(std::string_view text) { return text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'); }

UnicodeString Text(const std::string& s) { return UnicodeString(s); }

// Both forms of a session operation: the one with the level when --level was given, else
// the one without.
#define VANTREL_BOTH_FORMS(OP)                                                       \
    [](TKXRLogSession& s, const TKXRLogLevel* l, const auto&... x) {                \
        if (l) s.OP(l, x...);                                                        \
        else s.OP(x...);                                                             \
    }
// An operation that exists only without a level.
#define VANTREL_ONE_FORM(OP) [](TKXRLogSession& s, const TKXRLogLevel*, const auto&... x) { s.OP(x...); }

// Binds parsed arguments to the call of an operation with both forms.
template <typename F, typename... A> TPreparedCall Levelled(F f, A... args) {
    return {[f, args...](TKXRLogSession& s, const TKXRLogLevel* l) { f(s, l, args...); }, true};
}
// Binds parsed arguments to the call of an operation without a level form.
template <typename F, typename... A> TPreparedCall Unlevelled(F f, A... args) {
    return {[f, args...](TKXRLogSession& s, const TKXRLogLevel* l) { f(s, l, args...); }, false};
}

// One row per operation.
const TLogOperation Operations[] = {
    {"string", "NAME VALUE", "SendString", 2, 2,
     [](const TArgs& a) { return Levelled(VANTREL_BOTH_FORMS(SendString), Text(a[0]), Text(a[1])); }},
};

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's days_from_civil).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

bool AllDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads exactly `digits` decimal digits at text[at].
bool Digits(std::string_view text, std::size_t at, std::size_t digits, int& value) {
    return at + digits <= text.size() && AllDigits(text.substr(at, digits)) && ParseWhole(text.substr(at, digits), value);
}

} // namespace

std::span<const TLogOperation> LogOperations() { return Operations; }

const TLogOperation* FindLogOperation(std::string_view AName) {
    for (const auto& op : Operations)
        if (op.Name == AName) return &op;
    return nullptr;
}

std::int32_t ParseInteger(std::string_view AText) {
    if (HexPrefix(AText)) return static_cast<std::int32_t>(ParseCardinal(AText));
    std::int32_t value = 0;
    if (!ParseWhole(AText, value)) Bad("a 32-bit integer", AText);
    return value;
}

std::uint32_t ParseCardinal(std::string_view AText) {
    std::uint32_t value = 0;
    const bool hex = HexPrefix(AText);
    if (!ParseWhole(hex ? AText.substr(2) : AText, value, hex ? 16 : 10)) Bad("an unsigned 32-bit number", AText);
    return value;
}

double ParseFloat(std::string_view AText) {
    double value = 0;
    // from_chars reads the C locale's form whatever the user's locale is.
    if (!ParseWhole(AText, value) || HexPrefix(AText)) Bad("a number", AText);
    return value;
}

Currency ParseCurrency(std::string_view AText) {
    std::string_view t = AText;
    const bool negative = !t.empty() && t.front() == '-';
    if (negative) t.remove_prefix(1);
    const std::size_t dot = t.find('.');
    const std::string_view whole = t.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1);
    std::int64_t units = 0, decimals = 0;
    if (!AllDigits(whole) || !ParseWhole(whole, units) || (dot != std::string_view::npos && !AllDigits(fraction)) ||
        fraction.size() > 4 || (!fraction.empty() && !ParseWhole(fraction, decimals)))
        Bad("an amount with at most four decimals", AText);
    for (std::size_t i = fraction.size(); i < 4; ++i) decimals *= 10;
    std::int64_t scaled = 0;
    if (__builtin_mul_overflow(units, 10000, &scaled) || __builtin_add_overflow(scaled, decimals, &scaled))
        Bad("an amount within the range of Currency", AText);
    return Currency{negative ? -scaled : scaled};
}

bool ParseBoolean(std::string_view AText) {
    std::string lower(AText);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "true") return true;
    if (lower == "false") return false;
    Bad("true or false", AText);
}

TDateTime ParseDateTime(std::string_view AText) {
    const auto bad = [&] { Bad("an ISO 8601 date or date and time", AText); };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
    if (!Digits(AText, 0, 4, year) || AText.size() < 10 || AText[4] != '-' || !Digits(AText, 5, 2, month) ||
        AText[7] != '-' || !Digits(AText, 8, 2, day))
        bad();
    static constexpr int MonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > MonthDays[month - 1] + (month == 2 && LeapYear(year)))
        bad();
    std::size_t at = 10;
    bool hasOffset = false;
    int offsetMinutes = 0;
    if (at < AText.size()) {
        if ((AText[at] != 'T' && AText[at] != ' ') || !Digits(AText, at + 1, 2, hour) || AText.size() < at + 6 ||
            AText[at + 3] != ':' || !Digits(AText, at + 4, 2, minute))
            bad();
        at += 6;
        if (at < AText.size() && AText[at] == ':') {
            if (!Digits(AText, at + 1, 2, second)) bad();
            at += 3;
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
        if (hour > 23 || minute > 59 || second > 59) bad();
        // An offset from UTC: Z, +HH, +HHMM or +HH:MM.
        std::string_view zone = AText.substr(at);
        if (!zone.empty()) {
            hasOffset = true;
            if (zone != "Z") {
                const bool plus = zone[0] == '+';
                if (!plus && zone[0] != '-') bad();
                zone.remove_prefix(1);
                int oh = 0, om = 0;
                const bool ok = (zone.size() == 2 && Digits(zone, 0, 2, oh)) ||
                                (zone.size() == 4 && Digits(zone, 0, 2, oh) && Digits(zone, 2, 2, om)) ||
                                (zone.size() == 5 && zone[2] == ':' && Digits(zone, 0, 2, oh) && Digits(zone, 3, 2, om));
                if (!ok || oh > 23 || om > 59) bad();
                offsetMinutes = (plus ? 1 : -1) * (oh * 60 + om);
            }
        }
    }
    if (hasOffset) {
        // Through the C library's time zone to local time.
        const long long utc = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                              hour * 3600 + minute * 60 + second - offsetMinutes * 60LL;
        const auto t = static_cast<std::time_t>(utc);
        std::tm local{};
        if (!::localtime_r(&t, &local)) bad();
        year = local.tm_year + 1900;
        month = local.tm_mon + 1;
        day = local.tm_mday;
        hour = local.tm_hour;
        minute = local.tm_min;
        second = local.tm_sec;
    }
    const double days = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day))) + UnixDateDelta;
    const double time = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + ms) / 86400000.0;
    // Before 1899-12-30 the whole days count backwards and the time of day forwards.
    return days >= 0 ? days + time : days - time;
}

} // namespace vantrel::logtool
