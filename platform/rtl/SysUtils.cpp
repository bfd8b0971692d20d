#include <vantrel/platform/rtl/SysUtils.h>

#include <cmath>

#include "platform/rtl/DecimalText.h"

namespace vantrel {
namespace {

constexpr long long MSecsPerDay = 86400000;

struct TDateTimeParts {
    int Year, Month, Day, DayOfWeek; // DayOfWeek 0 = Sunday
    int Hour, Minute, Second, MilliSecond;
};

// Days since 1970-01-01 of a civil date (proleptic Gregorian calendar).
long long DaysFromCivil(long long y, int m, int d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(long long z, int& year, int& month, int& day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2));
}

// Before 1899-12-30 the whole days count down while the fraction still counts the time of day
// forward (-1.25 is 1899-12-29 06:00).
TDateTimeParts Decode(TDateTime v) {
    double days = std::trunc(v);
    long long ms = std::llround(std::fabs(v - days) * MSecsPerDay);
    if (ms >= MSecsPerDay) {
        ms -= MSecsPerDay;
        days += v < 0 ? -1 : 1;
    }
    TDateTimeParts p;
    const long long unixDays = static_cast<long long>(days) - static_cast<long long>(UnixDateDelta);
    CivilFromDays(unixDays, p.Year, p.Month, p.Day);
    p.DayOfWeek = static_cast<int>(((unixDays + 4) % 7 + 7) % 7); // 1970-01-01 was a Thursday
    p.Hour = static_cast<int>(ms / 3600000);
    p.Minute = static_cast<int>(ms / 60000 % 60);
    p.Second = static_cast<int>(ms / 1000 % 60);
    p.MilliSecond = static_cast<int>(ms % 1000);
    return p;
}

void AppendNumber(std::u16string& out, long long value, int minDigits) {
    const std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < minDigits) out.append(minDigits - digits.size(), u'0');
    out.append(digits.begin(), digits.end());
}

} // namespace

TFormatSettings& FormatSettings() {
    static TFormatSettings settings = GetLocaleFormatSettings("");
    return settings;
}

UnicodeString FloatToStr(Extended AValue) {
    std::u16string text;
    if (detail::NonFiniteText(AValue, text)) return text;
    return detail::GeneralText(detail::DecimalOf(AValue), 15, 1);
}

UnicodeString CurrToStr(Currency AValue) {
    return detail::MoneyText(detail::DecimalOf(AValue), FormatSettings().CurrencyDecimals);
}

UnicodeString BoolToStr(bool AValue) { return AValue ? "True" : "False"; }

TDateTime EncodeDate(int AYear, int AMonth, int ADay) {
    return static_cast<double>(DaysFromCivil(AYear, AMonth, ADay)) + UnixDateDelta;
}

TDateTime EncodeTime(int AHour, int AMinute, int ASecond, int AMilliSecond) {
    return static_cast<double>(((AHour * 60LL + AMinute) * 60 + ASecond) * 1000 + AMilliSecond) / MSecsPerDay;
}

UnicodeString FormatDateTime(const UnicodeString& APattern, TDateTime AValue) {
    const TFormatSettings& fs = FormatSettings();
    const TDateTimeParts p = Decode(AValue);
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
            if (j == i + 1 && j < pattern.size()) out += u'\'';
            i = j + 1;
            continue;
        }
        std::size_t n = 1;
        while (i + n < pattern.size() && pattern[i + n] == c) ++n;
        const int count = static_cast<int>(n);
        switch (c) {
        case u'd':
            if (count <= 2) AppendNumber(out, p.Day, count);
            else out += (count == 3 ? fs.ShortDayNames : fs.LongDayNames)[p.DayOfWeek].u16();
            break;
        case u'M':
            if (count <= 2) AppendNumber(out, p.Month, count);
            else out += (count == 3 ? fs.ShortMonthNames : fs.LongMonthNames)[p.Month - 1].u16();
            break;
        case u'y':
            if (count <= 2) AppendNumber(out, p.Year % 100, count);
            else AppendNumber(out, p.Year, 4);
            break;
        case u'h': AppendNumber(out, p.Hour % 12 == 0 ? 12 : p.Hour % 12, count >= 2 ? 2 : 1); break;
        case u'H': AppendNumber(out, p.Hour, count >= 2 ? 2 : 1); break;
        case u'm': AppendNumber(out, p.Minute, count >= 2 ? 2 : 1); break;
        case u's': AppendNumber(out, p.Second, count >= 2 ? 2 : 1); break;
        case u't': {
            const std::u16string& marker = (p.Hour < 12 ? fs.TimeAMString : fs.TimePMString).u16();
            out += count >= 2 ? std::u16string_view(marker) : std::u16string_view(marker).substr(0, 1);
            break;
        }
        default: out.append(n, c); break;
        }
        i += n;
    }
    return out;
}

UnicodeString DateToStr(TDateTime AValue) { return FormatDateTime(FormatSettings().ShortDateFormat, AValue); }

UnicodeString TimeToStr(TDateTime AValue) { return FormatDateTime(FormatSettings().LongTimeFormat, AValue); }

UnicodeString DateTimeToStr(TDateTime AValue) {
    const TDateTimeParts p = Decode(AValue);
    UnicodeString text = DateToStr(AValue);
    if (p.Hour != 0 || p.Minute != 0 || p.Second != 0 || p.MilliSecond != 0) {
        text += u' ';
        text += TimeToStr(AValue);
    }
    return text;
}

} // namespace vantrel
