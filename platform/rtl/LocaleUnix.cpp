#include <vantrel/platform/rtl/Locale.h>

#include <climits>
#include <cstring>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <string>

namespace vantrel {
namespace {

// Owns a locale_t; newlocale copies what it needs, so nothing else must outlive it.
class TLocaleHandle {
public:
    explicit TLocaleHandle(const char* name)
        : FLocale(::newlocale(LC_ALL_MASK, name, locale_t(nullptr))) {
        if (FLocale == locale_t(nullptr))
            FLocale = ::newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    }
    ~TLocaleHandle() { ::freelocale(FLocale); }
    TLocaleHandle(const TLocaleHandle&) = delete;
    TLocaleHandle& operator=(const TLocaleHandle&) = delete;

    const char* Item(nl_item item) const { return ::nl_langinfo_l(item, FLocale); }
    /// A numeric item (the first byte of the item's text); -1 when the locale leaves it open,
    /// which glibc marks with CHAR_MAX or with the byte 0xFF.
    int Number(nl_item item) const {
        const int value = static_cast<unsigned char>(Item(item)[0]);
        return value == CHAR_MAX || value == 0xFF ? -1 : value;
    }

private:
    locale_t FLocale;
};

// The locale's texts are in its own code set.
UnicodeString Decode(const char* text, const char* codeset) {
    if (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0)
        return text;
    iconv_t cd = ::iconv_open("UTF-8", codeset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    std::string out(std::strlen(text) * 4, '\0');
    char* in = const_cast<char*>(text);
    std::size_t inLeft = std::strlen(text);
    char* dst = out.data();
    std::size_t outLeft = out.size();
    ::iconv(cd, &in, &inLeft, &dst, &outLeft);
    ::iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

// Characters that are pattern letters in a Windows-style pattern go inside quotes.
void AppendLiteral(std::string& pattern, char c) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '\'';
    if (!letter) {
        pattern += c;
        return;
    }
    pattern += '\'';
    if (c == '\'') pattern += '\'';
    pattern += c;
    pattern += '\'';
}

// Turns a strftime format into a Windows-style pattern with the same output. Space-padded
// fields (%e, %k, %l) have no Windows counterpart and lose their padding; conversions with no
// counterpart at all (time zone, week numbers) are left out.
void AppendPattern(std::string& pattern, const char* format, const TLocaleHandle& locale) {
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            AppendLiteral(pattern, *p);
            continue;
        }
        ++p;
        while (*p == 'E' || *p == 'O' || *p == '-' || *p == '_' || *p == '0' || *p == '^' ||
               *p == '#')
            ++p;
        switch (*p) {
        case '\0': return;
        case 'd': pattern += "dd"; break;
        case 'e': pattern += "d"; break;
        case 'm': pattern += "MM"; break;
        case 'b':
        case 'h': pattern += "MMM"; break;
        case 'B': pattern += "MMMM"; break;
        case 'a': pattern += "ddd"; break;
        case 'A': pattern += "dddd"; break;
        case 'Y':
        case 'G': pattern += "yyyy"; break;
        case 'y':
        case 'g': pattern += "yy"; break;
        case 'H': pattern += "HH"; break;
        case 'k': pattern += "H"; break;
        case 'I': pattern += "hh"; break;
        case 'l': pattern += "h"; break;
        case 'M': pattern += "mm"; break;
        case 'S': pattern += "ss"; break;
        case 'p':
        case 'P': pattern += "tt"; break;
        case 'T': pattern += "HH:mm:ss"; break;
        case 'R': pattern += "HH:mm"; break;
        case 'D': pattern += "MM/dd/yy"; break;
        case 'F': pattern += "yyyy-MM-dd"; break;
        case 'r': AppendPattern(pattern, locale.Item(T_FMT_AMPM), locale); break;
        case 'x': AppendPattern(pattern, locale.Item(D_FMT), locale); break;
        case 'X': AppendPattern(pattern, locale.Item(T_FMT), locale); break;
        case 'n': pattern += '\n'; break;
        case 't': pattern += '\t'; break;
        case '%': pattern += '%'; break;
        default: break;
        }
    }
}

UnicodeString Pattern(nl_item item, const TLocaleHandle& locale, const char* codeset) {
    std::string pattern;
    AppendPattern(pattern, locale.Item(item), locale);
    return Decode(pattern.c_str(), codeset);
}

// Windows' positive currency modes from the POSIX placement of the symbol.
std::uint8_t PositiveMode(int symbolFirst, int space) {
    if (symbolFirst < 0 || space < 0) return 0;
    const bool sep = space != 0;
    if (symbolFirst) return sep ? 2 : 0;
    return sep ? 3 : 1;
}

// Windows' negative currency modes from the POSIX placement of symbol and sign. The POSIX
// layouts Windows lacks ("- $1", "1 -$", "$1 -", "1$ -") take the nearest mode with a blank.
std::uint8_t NegativeMode(int symbolFirst, int space, int signPosition) {
    if (symbolFirst < 0 || space < 0 || signPosition < 0) return 1;
    const bool sep = space != 0;
    if (symbolFirst) {
        switch (signPosition) {
        case 0: return sep ? 14 : 0;
        case 2: return sep ? 11 : 3;
        case 4: return sep ? 12 : 2;
        default: return sep ? 9 : 1; // 1 and 3: the sign leads
        }
    }
    switch (signPosition) {
    case 0: return sep ? 15 : 4;
    case 2:
    case 4: return sep ? 10 : 7;
    case 3: return sep ? 13 : 6;
    default: return sep ? 8 : 5;
    }
}

} // namespace

TFormatSettings GetLocaleFormatSettings(const char* ALocaleName) {
    const TLocaleHandle locale(ALocaleName);
    const char* codeset = locale.Item(CODESET);
    TFormatSettings s;
    s.DecimalSeparator = Decode(locale.Item(DECIMAL_POINT), codeset);
    s.ThousandSeparator = Decode(locale.Item(THOUSANDS_SEP), codeset);
    s.CurrencyString = Decode(locale.Item(CURRENCY_SYMBOL), codeset);
    s.CurrencyFormat =
        PositiveMode(locale.Number(__P_CS_PRECEDES), locale.Number(__P_SEP_BY_SPACE));
    s.NegCurrFormat = NegativeMode(locale.Number(__N_CS_PRECEDES), locale.Number(__N_SEP_BY_SPACE),
                                   locale.Number(__N_SIGN_POSN));
    const int decimals = locale.Number(__FRAC_DIGITS);
    s.CurrencyDecimals = static_cast<std::uint8_t>(decimals < 0 ? 2 : decimals);
    s.ShortDateFormat = Pattern(D_FMT, locale, codeset);
    s.LongTimeFormat = Pattern(T_FMT, locale, codeset);
    s.TimeAMString = Decode(locale.Item(AM_STR), codeset);
    s.TimePMString = Decode(locale.Item(PM_STR), codeset);
    for (int i = 0; i < 12; ++i) {
        s.ShortMonthNames[i] = Decode(locale.Item(ABMON_1 + i), codeset);
        s.LongMonthNames[i] = Decode(locale.Item(MON_1 + i), codeset);
    }
    for (int i = 0; i < 7; ++i) {
        s.ShortDayNames[i] = Decode(locale.Item(ABDAY_1 + i), codeset);
        s.LongDayNames[i] = Decode(locale.Item(DAY_1 + i), codeset);
    }
    return s;
}

} // namespace vantrel
