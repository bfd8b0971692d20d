#pragma once
// Number, currency and date conventions of a C library locale, in the Windows form that the
// library's conversions expect.
#include <array>
#include <cstdint>

#include <vantrel/platform/rtl/UnicodeString.h>

namespace vantrel {

/// The conventions the number, currency and date conversions follow.
struct TFormatSettings {
    UnicodeString DecimalSeparator;
    /// Empty for no digit grouping.
    UnicodeString ThousandSeparator;
    UnicodeString CurrencyString;
    /// Symbol placement for amounts not below zero, 0-3 as Windows numbers them:
    /// 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    std::uint8_t CurrencyFormat = 0;
    /// Symbol and sign placement for negative amounts, 0-15 as Windows numbers them:
    /// 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-", 8 "-1 $",
    /// 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)".
    std::uint8_t NegCurrFormat = 0;
    std::uint8_t CurrencyDecimals = 0;
    /// Windows-style pattern: d dd ddd dddd, M MM MMM MMMM, y yy yyyy, 'quoted text'.
    UnicodeString ShortDateFormat;
    /// Windows-style pattern: h hh (12-hour), H HH (24-hour), m mm, s ss, t tt (AM/PM marker).
    UnicodeString LongTimeFormat;
    UnicodeString TimeAMString;
    UnicodeString TimePMString;
    /// Month names, January first.
    std::array<UnicodeString, 12> ShortMonthNames;
    std::array<UnicodeString, 12> LongMonthNames;
    /// Day names, Sunday first.
    std::array<UnicodeString, 7> ShortDayNames;
    std::array<UnicodeString, 7> LongDayNames;
};

/// The settings of the named locale ("" for the user's). On Linux a C library locale
/// ("de_DE.UTF-8"; "" reads LC_ALL, LC_NUMERIC, LC_MONETARY, LC_TIME, LANG), the "C" locale's
/// when it is not installed; on Windows a locale name ("de-DE"), the invariant locale's when
/// it is unknown.
TFormatSettings GetLocaleFormatSettings(const char* ALocaleName);

} // namespace vantrel
