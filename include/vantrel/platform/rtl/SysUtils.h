#pragma once
// Value-to-text conversions that follow the process-wide format settings.
#include <cstdint>
#include <optional>

#include <vantrel/platform/rtl/Locale.h>
#include <vantrel/platform/rtl/Types.h>
#include <vantrel/platform/rtl/UnicodeString.h>

namespace vantrel {

/// Extended-precision float (80-bit on x86); the conversions read 15 significant digits of it.
using Extended = long double;

/// Fixed-point amount with four decimals.
struct Currency {
    std::int64_t Scaled = 0; ///< the amount times 10 000
    friend bool operator==(Currency, Currency) = default;
};

/// The process-wide format settings: filled from the user's locale (GetLocaleFormatSettings(""))
/// on first use, changeable by the application. Not synchronised: change them before other
/// threads convert, or under the application's own lock.
TFormatSettings& FormatSettings();

/// 15 significant digits, fixed notation for exponents -3 to 15, else scientific (1E-5, 1E15);
/// "NAN", "INF", "-INF".
UnicodeString FloatToStr(Extended AValue);
/// Money text: currency decimals (ties to even), thousands separator, symbol by the positive
/// or negative currency mode (1.234,50 €).
UnicodeString CurrToStr(Currency AValue);
/// "True" or "False".
UnicodeString BoolToStr(bool AValue);

/// The date-time of a calendar day at midnight; month 1-12, day 1-31.
TDateTime EncodeDate(int AYear, int AMonth, int ADay);
/// Calendar fields of a date-time rounded to the millisecond; DayOfWeek 0 is Sunday.
struct TDateTimeParts {
    int Year = 0, Month = 0, Day = 0, DayOfWeek = 0;
    int Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};
/// The calendar fields of AValue; none when it is not a date of the years 1 to 9999 (the
/// date-time texts below are then empty).
std::optional<TDateTimeParts> DecodeDateTime(TDateTime AValue);
/// The time-of-day fraction of the given time.
TDateTime EncodeTime(int AHour, int AMinute, int ASecond, int AMilliSecond);
/// Renders a Windows-style date or time pattern (see TFormatSettings) with the names of the
/// format settings.
UnicodeString FormatDateTime(const UnicodeString& APattern, TDateTime AValue);
/// The short date pattern.
UnicodeString DateToStr(TDateTime AValue);
/// The long time pattern.
UnicodeString TimeToStr(TDateTime AValue);
/// The short date pattern, then a blank and the long time pattern unless it is exactly midnight.
UnicodeString DateTimeToStr(TDateTime AValue);

} // namespace vantrel
