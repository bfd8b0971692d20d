/*
 * Turns floats and currency amounts into a TDecimal holding significant digits and an exponent,
 * then lays these out as general, scientific, fixed or money text. DecimalOf builds the digits,
 * and RoundTo cuts them to a count of significant digits using the value's own tie rule. Each text
 * function rounds its copy of the value before placing digits with the separators from
 * FormatSettings. A value is 0.Digits × 10^Exponent, so 123.45 is Digits "12345" with Exponent 3.
 */
#include "platform/rtl/DecimalText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vantrel::detail {
namespace {

// Floats never show more significant digits than an 80-bit float holds.
constexpr int MaxFloatDigits = 18;
// Beyond this many integer digits, FixedText and MoneyText fall back to general format.
constexpr int MaxFixedIntegerDigits = 18;

// Keeps Digits free of trailing zeros, and turns an all-zero string into empty with exponent 0,
// the form of zero. Example: "1200" becomes "12".
void StripTrailingZeros(TDecimal& d) {
    const auto last = d.Digits.find_last_not_of('0');
    d.Digits.erase(last == std::string::npos ? 0 : last + 1);
    if (d.Digits.empty()) d.Exponent = 0;
}

// Keeps ACount significant digits (none or fewer when ACount is 0 or negative).
void RoundTo(TDecimal& d, int ACount) {
    if (ACount >= static_cast<int>(d.Digits.size())) return;
    // A negative count means the value lies below the last kept place, so it becomes zero.
    if (ACount < 0) {
        d.Digits.clear();
        d.Exponent = 0;
        return;
    }
    const char next = d.Digits[ACount];
    bool up;
    // Floats round half away from zero by looking at the next digit only. An exact tie ('5' then
    // only zeros) rounds to even. Example: "125" to 2 digits gives "12", and "135" gives "14".
    if (!d.TiesToEven || next != '5') {
        up = next >= '5';
    } else {
        const bool beyond = d.Digits.find_first_not_of('0', ACount + 1) != std::string::npos;
        const bool odd = ACount > 0 && (d.Digits[ACount - 1] - '0') % 2 == 1;
        up = beyond || odd;
    }
    d.Digits.resize(ACount);
    if (up) {
        int i = ACount - 1;
        while (i >= 0 && d.Digits[i] == '9') d.Digits[i--] = '0';
        if (i >= 0) {
            ++d.Digits[i];
        } else {
            // With ACount 0 this also applies: 0.5 (Digits "5", Exponent 0) becomes 1 for a float,
            // but 0 for currency, since its tie goes to even.
            d.Digits.insert(d.Digits.begin(), '1');
            ++d.Exponent;
        }
    }
    StripTrailingZeros(d);
}

void AppendAscii(std::u16string& out, std::string_view s) { out.append(s.begin(), s.end()); }

void AppendExponent(std::u16string& out, int exponent, bool plus, int minDigits) {
    out += u'E';
    if (exponent < 0)
        out += u'-';
    else if (plus)
        out += u'+';
    const std::string digits = std::to_string(std::abs(exponent));
    // Pads to minDigits. Example: exponent -5 with minDigits 3 gives "E-005".
    out.append(digits.size() < static_cast<std::size_t>(minDigits) ? minDigits - digits.size() : 0,
               u'0');
    AppendAscii(out, digits);
}

// The integer part with the thousands separator between groups of three.
void AppendGrouped(std::u16string& out, std::string_view digits, const std::u16string& separator) {
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A separator goes before every position where a multiple of three digits remains.
        // Example: "1234567" becomes 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
        out += static_cast<char16_t>(digits[i]);
    }
}

// The unsigned fixed-point digits of an already rounded value.
std::u16string FixedMagnitude(const TDecimal& d, int decimals, bool thousands) {
    const TFormatSettings& fs = FormatSettings();
    std::string integer;
    if (d.Exponent <= 0 || d.Digits.empty()) {
        integer = "0";
    } else {
        integer = d.Digits.substr(0, d.Exponent);
        // Pads with zeros when the digits end before the decimal point.
        integer.append(d.Exponent - integer.size(), '0');
    }
    std::u16string out;
    if (thousands)
        AppendGrouped(out, integer, fs.ThousandSeparator.u16());
    else
        AppendAscii(out, integer);
    if (decimals > 0) {
        out += fs.DecimalSeparator.u16();
        for (int i = 0; i < decimals; ++i) {
            // Digit k of the value sits after the point at position Exponent + i. Example: 0.05
            // (Digits "5", Exponent -1) with 3 decimals reads k = -1, 0, 1 and gives "0.050".
            const int k = d.Exponent + i;
            out += k >= 0 && k < static_cast<int>(d.Digits.size())
                       ? static_cast<char16_t>(d.Digits[k])
                       : u'0';
        }
    }
    return out;
}

// Rounds to ADecimals decimals; false when the integer part is too long for fixed notation.
bool RoundToDecimals(TDecimal& d, int decimals) {
    if (d.Exponent > MaxFixedIntegerDigits) return false;
    // Example: 123.456 with 2 decimals keeps 5 significant digits. Floats are capped at 18;
    // currency is exact and is never capped.
    int count = d.Exponent + decimals;
    if (!d.TiesToEven && count > MaxFloatDigits) count = MaxFloatDigits;
    RoundTo(d, count);
    return true;
}

} // namespace

TDecimal DecimalOf(Extended AValue) {
    TDecimal d;
    // The sign is read before the zero test, so negative zero keeps Negative set with empty
    // Digits.
    d.Negative = std::signbit(AValue);
    if (AValue == 0) return d;
    char buf[64];
    // The layout "d." plus 20 digits puts 'e' at index 22, so the signed exponent starts at buf +
    // 23. Adding one turns d.ddd form into 0.ddd form. Example: 123.45 gives exponent 2, so
    // Exponent is 3.
    std::snprintf(buf, sizeof buf, "%.20Le", std::fabs(AValue)); // d.dddddddddddddddddddde±x
    d.Digits.assign(1, buf[0]).append(buf + 2, 20);
    d.Exponent = std::atoi(buf + 23) + 1;
    StripTrailingZeros(d);
    return d;
}

TDecimal DecimalOf(Currency AValue) {
    TDecimal d;
    d.Negative = AValue.Scaled < 0;
    d.TiesToEven = true;
    // Negating as unsigned keeps the most negative amount from overflowing.
    const std::uint64_t magnitude = d.Negative ? 0 - static_cast<std::uint64_t>(AValue.Scaled)
                                               : static_cast<std::uint64_t>(AValue.Scaled);
    if (magnitude == 0) return d;
    d.Digits = std::to_string(magnitude);
    // Scaled holds the amount times 10 000. Example: 12345 (1.2345) gives Digits "12345" and
    // Exponent 1.
    d.Exponent = static_cast<int>(d.Digits.size()) - 4;
    StripTrailingZeros(d);
    return d;
}

bool NonFiniteText(Extended AValue, std::u16string& AText) {
    if (std::isnan(AValue))
        AText = u"NAN";
    else if (std::isinf(AValue))
        AText = AValue < 0 ? u"-INF" : u"INF";
    else
        return false;
    return true;
}

std::u16string GeneralText(TDecimal AValue, int APrecision, int AExpDigits) {
    // Rounding comes first, so a carry changes the exponent before the notation is chosen.
    RoundTo(AValue, APrecision);
    const std::string& digits = AValue.Digits;
    if (digits.empty()) return u"0";
    const std::u16string& separator = FormatSettings().DecimalSeparator.u16();
    const int e = AValue.Exponent;
    std::u16string out;
    if (AValue.Negative) out += u'-';
    // Example with precision 15: "12345" with e = 3 gives "123.45", and with e = -4 gives
    // "1.2345E-5".
    if (e >= -3 && e <= APrecision) {
        if (e <= 0) {
            out += u'0';
            out += separator;
            // Example: e = -2 with "5" gives "0.005".
            out.append(-e, u'0');
            AppendAscii(out, digits);
        } else {
            const std::string_view all(digits);
            AppendAscii(out, all.substr(0, e));
            // Example: "12" with e = 4 gives "1200".
            if (static_cast<int>(digits.size()) < e) out.append(e - digits.size(), u'0');
            if (static_cast<int>(digits.size()) > e) {
                out += separator;
                AppendAscii(out, all.substr(e));
            }
        }
    } else {
        out += static_cast<char16_t>(digits[0]);
        if (digits.size() > 1) {
            out += separator;
            AppendAscii(out, std::string_view(digits).substr(1));
        }
        AppendExponent(out, e - 1, false, AExpDigits);
    }
    return out;
}

std::u16string ExponentText(TDecimal AValue, int APrecision) {
    RoundTo(AValue, APrecision);
    std::string digits = AValue.Digits;
    // Pads to exactly APrecision digits. Zero is shown as "0.000...E+000". Example: 1234.5 with
    // precision 4 gives "1.235E+003".
    digits.resize(APrecision, '0');
    std::u16string out;
    if (AValue.Negative && !AValue.Digits.empty()) out += u'-';
    out += static_cast<char16_t>(digits[0]);
    if (APrecision > 1) {
        out += FormatSettings().DecimalSeparator.u16();
        AppendAscii(out, std::string_view(digits).substr(1));
    }
    AppendExponent(out, AValue.Digits.empty() ? 0 : AValue.Exponent - 1, true, 3);
    return out;
}

std::u16string FixedText(TDecimal AValue, int ADecimals, bool AThousands) {
    if (!RoundToDecimals(AValue, ADecimals)) return GeneralText(AValue, 15, 3);
    std::u16string out;
    // The sign is shown only if digits remain after rounding. Example: -0.004 with 2 decimals
    // rounds to nothing and gives "0.00".
    if (AValue.Negative && !AValue.Digits.empty()) out += u'-';
    return out + FixedMagnitude(AValue, ADecimals, AThousands);
}

std::u16string MoneyText(TDecimal AValue, int ADecimals) {
    if (!RoundToDecimals(AValue, ADecimals)) return GeneralText(AValue, 15, 3);
    static constexpr std::u16string_view positive[4] = {u"$1", u"1$", u"$ 1", u"1 $"};
    static constexpr std::u16string_view negative[16] = {
        u"($1)", u"-$1",  u"$-1",  u"$1-",  u"(1$)", u"-1$",  u"1-$",   u"1$-",
        u"-1 $", u"-$ 1", u"1 $-", u"$ 1-", u"$ -1", u"1- $", u"($ 1)", u"(1 $)"};
    const TFormatSettings& fs = FormatSettings();
    // An amount that rounds to zero is not shown as negative.
    const std::u16string_view pattern = AValue.Negative && !AValue.Digits.empty()
                                            ? negative[fs.NegCurrFormat % 16]
                                            : positive[fs.CurrencyFormat % 4];
    std::u16string out;
    // '$' becomes CurrencyString and '1' the grouped amount. Example: NegCurrFormat 0 wraps the
    // currency string and amount in parentheses.
    for (const char16_t c : pattern) {
        if (c == u'$')
            out += fs.CurrencyString.u16();
        else if (c == u'1')
            out += FixedMagnitude(AValue, ADecimals, true);
        else
            out += c;
    }
    return out;
}

} // namespace vantrel::detail
