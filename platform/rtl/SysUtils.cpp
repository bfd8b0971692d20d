/*
 * Formats numbers, booleans and date-times with one TFormatSettings made from the locale on first
 * use. A TDateTime counts days from 1899-12-30, with the time of day as a fraction. DecodeDateTime
 * splits it into calendar parts through std::chrono, and FormatDateTime, DateToStr, TimeToStr and
 * DateTimeToStr render those parts by a pattern. EncodeDate and EncodeTime build the day count and
 * the fraction.
 */
#include <vantrel/platform/rtl/SysUtils.h>

#include <chrono>
#include <cmath>

#include "platform/rtl/DecimalText.h"

namespace vantrel {
namespace {

constexpr long long MSecsPerDay = 86400000;
// 0001-01-01 and 9999-12-31 as days since 1899-12-30.
constexpr double FirstDay = -693593.0;
constexpr double LastDay = 2958465.0;

std::chrono::sys_days FromDateTimeDays(long long ADays) {
    // UnixDateDelta is the offset between the TDateTime day count and std::chrono days. It is
    // subtracted here and added back in EncodeDate.
    return std::chrono::sys_days{std::chrono::days{ADays - static_cast<long long>(UnixDateDelta)}};
}

void AppendNumber(std::u16string& out, long long value, int minDigits) {
    const std::string digits = std::to_string(value);
    // Zeros are added on the left up to minDigits. A longer number is never cut.
    if (static_cast<int>(digits.size()) < minDigits) out.append(minDigits - digits.size(), u'0');
    out.append(digits.begin(), digits.end());
}

} // namespace

TFormatSettings& FormatSettings() {
    // Made once, on the first call, and shared by every formatter here. Changes through the
    // returned reference reach later calls.
    static TFormatSettings settings = GetLocaleFormatSettings("");
    return settings;
}

UnicodeString FloatToStr(Extended AValue) {
    std::u16string text;
    // NaN and infinities get their own text before any decimal conversion.
    if (detail::NonFiniteText(AValue, text)) return text;
    return detail::GeneralText(detail::DecimalOf(AValue), 15, 1);
}

UnicodeString CurrToStr(Currency AValue) {
    return detail::MoneyText(detail::DecimalOf(AValue), FormatSettings().CurrencyDecimals);
}

UnicodeString BoolToStr(bool AValue) { return AValue ? "True" : "False"; }

std::optional<TDateTimeParts> DecodeDateTime(TDateTime AValue) {
    // Rejects NaN, values before 0001-01-01 and values from the day after 9999-12-31 on.
    if (!std::isfinite(AValue) || AValue < FirstDay || AValue >= LastDay + 1) return std::nullopt;
    // Before 1899-12-30 the whole days count down while the fraction still counts the time of
    // day forward (-1.25 is 1899-12-29 06:00), so the day and the time of day are taken apart.
    long long days = static_cast<long long>(std::trunc(AValue));
    long long ms = std::llround(std::fabs(AValue - static_cast<double>(days)) * MSecsPerDay);
    // Rounding can make a whole day. The fraction 0.9999999999 rounds to 86400000 ms, which
    // becomes 00:00 of the next day. For -1.9999999999 it becomes day 0 at 00:00.
    if (ms >= MSecsPerDay) {
        ms -= MSecsPerDay;
        ++days;
    }
    const std::chrono::sys_days day = FromDateTimeDays(days);
    const std::chrono::year_month_day ymd{day};
    // Rounding up on the last valid day can carry into year 10000, which is rejected here.
    if (int(ymd.year()) < 1 || int(ymd.year()) > 9999) return std::nullopt;
    TDateTimeParts p;
    p.Year = int(ymd.year());
    p.Month = static_cast<int>(unsigned(ymd.month()));
    p.Day = static_cast<int>(unsigned(ymd.day()));
    // c_encoding gives 0 for Sunday up to 6 for Saturday, the index into the day name arrays.
    p.DayOfWeek = static_cast<int>(std::chrono::weekday{day}.c_encoding());
    p.Hour = static_cast<int>(ms / 3600000);
    p.Minute = static_cast<int>(ms / 60000 % 60);
    p.Second = static_cast<int>(ms / 1000 % 60);
    p.Millisecond = static_cast<int>(ms % 1000);
    return p;
}

TDateTime EncodeDate(int AYear, int AMonth, int ADay) {
    using namespace std::chrono;
    // A day past the month's end counts on into the next month, as the day count would.
    const sys_days first{year{AYear} / month{static_cast<unsigned>(AMonth)} / 1};
    // Counting from the first of the month lets the day overflow: month 1, day 32 gives the first
    // of month 2.
    return static_cast<double>((first + days{ADay - 1}).time_since_epoch().count()) + UnixDateDelta;
}

TDateTime EncodeTime(int AHour, int AMinute, int ASecond, int AMilliSecond) {
    // For example, 06:00:00.000 is 21600000 ms, which gives 0.25.
    return static_cast<double>(((AHour * 60LL + AMinute) * 60 + ASecond) * 1000 + AMilliSecond) /
           MSecsPerDay;
}

UnicodeString FormatDateTime(const UnicodeString& APattern, TDateTime AValue) {
    const TFormatSettings& fs = FormatSettings();
    const std::optional<TDateTimeParts> parts = DecodeDateTime(AValue);
    // A value outside the supported range gives empty text rather than an error.
    if (!parts) return UnicodeString();
    const TDateTimeParts& p = *parts;
    const std::u16string& pattern = APattern.u16();
    std::u16string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const char16_t c = pattern[i];
        if (c == u'\'') {
            // Quoted text; '' stands for one quote, inside quotes and out.
            std::size_t j = i + 1;
            for (; j < pattern.size(); ++j) {
                if (pattern[j] != u'\'') {
                    out += pattern[j];
                } else if (j + 1 < pattern.size() && pattern[j + 1] == u'\'') {
                    out += u'\'';
                    ++j;
                } else {
                    break;
                }
            }
            // A quote followed at once by a closing one yields one quote: "''" writes a single
            // quote and moves i past both. An unclosed quote copies the rest of the pattern.
            if (j == i + 1 && j < pattern.size()) out += u'\'';
            i = j + 1;
            continue;
        }
        std::size_t n = 1;
        while (i + n < pattern.size() && pattern[i + n] == c) ++n;
        // The length of a run of one letter picks the form. For example, d and dd give the day
        // number, ddd the short name and dddd or more the long name.
        const int count = static_cast<int>(n);
        switch (c) {
        case u'd':
            if (count <= 2)
                AppendNumber(out, p.Day, count);
            else
                out += (count == 3 ? fs.ShortDayNames : fs.LongDayNames)[p.DayOfWeek].u16();
            break;
        case u'M':
            if (count <= 2)
                AppendNumber(out, p.Month, count);
            else
                out += (count == 3 ? fs.ShortMonthNames : fs.LongMonthNames)[p.Month - 1].u16();
            break;
        case u'y':
            if (count <= 2)
                AppendNumber(out, p.Year % 100, count);
            else
                AppendNumber(out, p.Year, 4);
            break;
        case u'h':
            // On the 12-hour clock, hours 0 and 12 show as 12 and hour 13 as 1.
            AppendNumber(out, p.Hour % 12 == 0 ? 12 : p.Hour % 12, count >= 2 ? 2 : 1);
            break;
        case u'H': AppendNumber(out, p.Hour, count >= 2 ? 2 : 1); break;
        case u'm': AppendNumber(out, p.Minute, count >= 2 ? 2 : 1); break;
        case u's': AppendNumber(out, p.Second, count >= 2 ? 2 : 1); break;
        case u't': {
            const std::u16string& marker = (p.Hour < 12 ? fs.TimeAMString : fs.TimePMString).u16();
            // t gives only the first character of the AM or PM string, and tt or more gives all of
            // it.
            out +=
                count >= 2 ? std::u16string_view(marker) : std::u16string_view(marker).substr(0, 1);
            break;
        }
        // Any other character, such as a separator, is copied with its whole run.
        default: out.append(n, c); break;
        }
        i += n;
    }
    return out;
}

UnicodeString DateToStr(TDateTime AValue) {
    return FormatDateTime(FormatSettings().ShortDateFormat, AValue);
}

UnicodeString TimeToStr(TDateTime AValue) {
    return FormatDateTime(FormatSettings().LongTimeFormat, AValue);
}

UnicodeString DateTimeToStr(TDateTime AValue) {
    const std::optional<TDateTimeParts> p = DecodeDateTime(AValue);
    UnicodeString text = DateToStr(AValue);
    // The time is added only when the value is not exactly midnight. For an out-of-range value the
    // result is empty.
    if (p && (p->Hour != 0 || p->Minute != 0 || p->Second != 0 || p->Millisecond != 0)) {
        text += u' ';
        text += TimeToStr(AValue);
    }
    return text;
}

} // namespace vantrel
