/*
 * Fills TFormatSettings from Windows locale data. TLocaleItems resolves the locale name once, and
 * GetLocaleFormatSettings then reads each setting through its Text and Number helpers, which call
 * GetLocaleInfoEx. An empty name reads the user's default locale; a name Windows does not know
 * reads the invariant locale.
 */
#include "platform/win32/Win32.h"

#include <vantrel/platform/rtl/Locale.h>

namespace vantrel {
namespace {

// One locale's items, by its Windows locale name.
class TLocaleItems {
public:
    explicit TLocaleItems(const char* AName) {
        const std::wstring name = win32::Wide(UnicodeString(AName));
        if (name.empty())
            FName = LOCALE_NAME_USER_DEFAULT;
        else if (::IsValidLocaleName(name.c_str()))
            FName = (FStorage = name).c_str();
    }

    UnicodeString Text(LCTYPE AType) const {
        wchar_t buf[128] = {};
        // n counts the terminating null, so n - 1 characters are taken. An n of 0 (failure,
        // including items that do not fit in 128 characters) or 1 (an empty item) gives an empty
        // string.
        const int n = ::GetLocaleInfoEx(FName, AType, buf, 128);
        return n <= 1 ? UnicodeString() : win32::FromWide(buf, static_cast<std::size_t>(n - 1));
    }

    std::uint8_t Number(LCTYPE AType) const {
        DWORD value = 0;
        ::GetLocaleInfoEx(FName, AType | LOCALE_RETURN_NUMBER, reinterpret_cast<wchar_t*>(&value),
                          sizeof value / sizeof(wchar_t));
        // Only the low byte is kept.
        return static_cast<std::uint8_t>(value);
    }

private:
    std::wstring FStorage;
    // An unknown name reads the invariant locale, as an unknown C library locale reads "C".
    const wchar_t* FName = LOCALE_NAME_INVARIANT;
};

} // namespace

TFormatSettings GetLocaleFormatSettings(const char* ALocaleName) {
    const TLocaleItems locale(ALocaleName);
    TFormatSettings s;
    s.DecimalSeparator = locale.Text(LOCALE_SDECIMAL);
    // A grouping of "0" means no grouping at all.
    if (locale.Text(LOCALE_SGROUPING) != "0") s.ThousandSeparator = locale.Text(LOCALE_STHOUSAND);
    s.CurrencyString = locale.Text(LOCALE_SCURRENCY);
    s.CurrencyFormat = locale.Number(LOCALE_ICURRENCY);
    s.NegCurrFormat = locale.Number(LOCALE_INEGCURR);
    s.CurrencyDecimals = locale.Number(LOCALE_ICURRDIGITS);
    s.ShortDateFormat = locale.Text(LOCALE_SSHORTDATE);
    s.LongTimeFormat = locale.Text(LOCALE_STIMEFORMAT);
    s.TimeAMString = locale.Text(LOCALE_S1159);
    s.TimePMString = locale.Text(LOCALE_S2359);
    for (int i = 0; i < 12; ++i) {
        s.ShortMonthNames[i] = locale.Text(LOCALE_SABBREVMONTHNAME1 + i);
        s.LongMonthNames[i] = locale.Text(LOCALE_SMONTHNAME1 + i);
    }
    // Windows counts the days from Monday (1) to Sunday (7).
    for (int i = 0; i < 7; ++i) {
        // Here index 0 is Sunday. i = 0 gives (0 + 6) % 7 = 6, the seventh Windows name, and i = 1
        // gives 0, Monday.
        const int windowsDay = (i + 6) % 7;
        s.ShortDayNames[i] = locale.Text(LOCALE_SABBREVDAYNAME1 + windowsDay);
        s.LongDayNames[i] = locale.Text(LOCALE_SDAYNAME1 + windowsDay);
    }
    return s;
}

} // namespace vantrel
