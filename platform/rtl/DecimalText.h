#pragma once
// Decimal digit strings of floats and currency amounts, shared by the value texts and Format.
#include <string>

#include <vantrel/platform/rtl/SysUtils.h>

namespace vantrel::detail {

/// A finite value as 0.Digits × 10^Exponent.
struct TDecimal {
    bool Negative = false;
    std::string Digits; ///< significant digits without trailing zeros; empty for zero
    int Exponent = 0;
    bool TiesToEven = false; ///< exact amounts round ties to even, floats away from zero
};

/// The digits of a finite float (21 significant digits before any rounding).
TDecimal DecimalOf(Extended AValue);
/// The exact digits of an amount.
TDecimal DecimalOf(Currency AValue);
/// "NAN", "INF" or "-INF" for a value that is not finite; false for a finite one.
bool NonFiniteText(Extended AValue, std::u16string& AText);

/// General format: APrecision significant digits, fixed notation for exponents -3 up to
/// APrecision, else scientific with at least AExpDigits exponent digits and no "+".
std::u16string GeneralText(TDecimal AValue, int APrecision, int AExpDigits);
/// Scientific: exactly APrecision significant digits, "E", sign and at least three exponent digits.
std::u16string ExponentText(TDecimal AValue, int APrecision);
/// Fixed with ADecimals decimals, optionally grouped; the general format beyond 18 integer digits.
std::u16string FixedText(TDecimal AValue, int ADecimals, bool AThousands);
/// Money with ADecimals decimals, placed by the currency modes.
std::u16string MoneyText(TDecimal AValue, int ADecimals);

} // namespace vantrel::detail
