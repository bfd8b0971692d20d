/*
 * Formats text in the Format style. Format builds a TFormatter over the format string and the
 * argument array, and Run copies literal text while handing each '%' specifier to Specifier.
 * Specifier parses an optional "n:" index, a '-' for left alignment, a width and a ".precision"
 * (each a number or '*' taken from the arguments); Convert then dispatches on the type letter to
 * the integer, string, pointer or float renderer. FPos and FArgIndex are the shared cursors into
 * the format and the arguments. Any mismatch throws EConvertError quoting the first 31 characters
 * of the format.
 */
#include <vantrel/platform/rtl/Format.h>

#include <algorithm>
#include <charconv>

#include "platform/rtl/DecimalText.h"

namespace vantrel {
namespace {

// Float precisions beyond what an 80-bit float holds are cut to its 18 digits.
constexpr int MaxPrecision = 18;
// Widths, precisions and argument indexes above this are refused: each costs its size in
// memory and time, and no line of a log needs more.
constexpr int MaxNumber = 65535;

class TFormatter {
public:
    TFormatter(const UnicodeString& AFormat, TFormatArgs AArgs)
        : FFormat(AFormat.u16()), FArgs(AArgs) {}

    std::u16string Run() {
        std::u16string out;
        // The 8 characters per argument is only a starting size; the output still grows as needed.
        out.reserve(FFormat.size() + 8 * FArgs.size());
        for (FPos = 0; FPos < FFormat.size();) {
            const std::size_t percent = FFormat.find(u'%', FPos);
            // Copies everything up to the next '%', or the rest of the format when no '%' is left.
            out.append(FFormat, FPos,
                       percent == std::u16string::npos ? std::u16string::npos : percent - FPos);
            if (percent == std::u16string::npos) break;
            FPos = percent + 1;
            // "%%" gives a single '%' and consumes no argument.
            if (Peek() == u'%') {
                out += u'%';
                ++FPos;
                continue;
            }
            Specifier(out);
        }
        return out;
    }

private:
    [[noreturn]] void Fail(const char* pattern) const {
        throw EConvertError(FormatMessageText(pattern, {UnicodeString(FFormat.substr(0, 31))}));
    }
    [[noreturn]] void Invalid() const { Fail("Format '%s' invalid or incompatible with argument"); }
    [[noreturn]] void TooLarge() const { Fail("Format '%s' has a width or precision over 65535"); }

    char16_t Peek() const { return FPos < FFormat.size() ? FFormat[FPos] : u'\0'; }

    const TVarRec& NextArg() {
        // An index past the end, reached by running out of arguments or through an explicit "n:",
        // throws here.
        if (FArgIndex >= FArgs.size()) Fail("No argument for format '%s'");
        return FArgs[FArgIndex++];
    }

    // A decimal number or "*"; -1 when neither is there.
    int Number() {
        // '*' consumes an integer argument. A negative one counts as 0, so '%*d' with -5 adds no
        // padding.
        if (Peek() == u'*') {
            ++FPos;
            const TVarRec& arg = NextArg();
            if (arg.Kind() != vtInteger) Invalid();
            if (arg.AsInteger() > MaxNumber) TooLarge();
            return arg.AsInteger() < 0 ? 0 : arg.AsInteger();
        }
        if (Peek() < u'0' || Peek() > u'9') return -1;
        long long value = 0;
        while (Peek() >= u'0' && Peek() <= u'9') {
            value = value * 10 + (Peek() - u'0');
            // Checked after every digit so that value cannot overflow. For '%70000d', value goes
            // 7, 70, 700, 7000, then 70000 fails at the fifth digit.
            if (value > MaxNumber) TooLarge();
            ++FPos;
        }
        return static_cast<int>(value);
    }

    void Specifier(std::u16string& out) {
        int number = Number();
        // A number followed by ':' is an argument index, not a width. '%1:s' sets FArgIndex to 1,
        // and specifiers after it continue from there: '%1:s %s' reads arguments 1 and 2.
        if (Peek() == u':') {
            ++FPos;
            if (number < 0) Invalid();
            FArgIndex = static_cast<std::size_t>(number);
            number = -1;
        }
        bool left = false;
        // A '-' is taken only when no width has been read yet, that is, at the start or right
        // after an index.
        if (number < 0 && Peek() == u'-') {
            left = true;
            ++FPos;
        }
        // A number that was not an index is the width; after an index, a width may still follow.
        const int width = number >= 0 ? number : Number();
        int precision = -1;
        if (Peek() == u'.') {
            ++FPos;
            precision = Number();
            // A '.' followed by neither digits nor '*' is invalid.
            if (precision < 0) Invalid();
        }
        if (FPos >= FFormat.size()) Invalid();
        // OR-ing 0x20 lowercases ASCII letters, so 'D' and 'd' act the same. Other characters
        // change into something that fails the check below.
        const char16_t type = static_cast<char16_t>(FFormat[FPos++] | 0x20); // either case
        if (std::u16string_view(u"duxefgnmsp").find(type) == std::u16string_view::npos) Invalid();
        const std::u16string text = Convert(type, NextArg(), precision);
        // The width only pads with spaces and never cuts: 42 gives "   42" with '%5d' and "42   "
        // with '%-5d'.
        const std::size_t pad = width > static_cast<int>(text.size()) ? width - text.size() : 0;
        if (!left) out.append(pad, u' ');
        out += text;
        if (left) out.append(pad, u' ');
    }

    std::u16string Convert(char16_t type, const TVarRec& arg, int precision) const {
        switch (type) {
        case u'd':
        case u'u':
        case u'x': return IntegerText(type, arg, precision);
        case u's': return StringText(arg, precision);
        case u'p':
            if (arg.Kind() != vtPointer) Invalid();
            // Pointers print as at least 8 uppercase hex digits.
            return HexText(reinterpret_cast<std::uintptr_t>(arg.AsPointer()), 8);
        default: return FloatText(type, arg, precision);
        }
    }

    static std::u16string HexText(std::uint64_t value, int minDigits) {
        char buf[32];
        const auto end = std::to_chars(buf, buf + sizeof buf, value, 16).ptr;
        // Zero-pads to minDigits: 255 with minDigits 4 gives "00FF".
        std::u16string out(minDigits > end - buf ? minDigits - (end - buf) : 0, u'0');
        for (const char* p = buf; p != end; ++p)
            out += static_cast<char16_t>(*p >= 'a' ? *p - 32 : *p);
        return out;
    }

    // Integers: the precision is the least number of digits.
    std::u16string IntegerText(char16_t type, const TVarRec& arg, int precision) const {
        std::int64_t value;
        std::uint64_t bits;
        if (arg.Kind() == vtInteger) {
            value = arg.AsInteger();
            // For a 32-bit argument, %u and %x use its 32-bit pattern: -1 prints as 4294967295 and
            // FFFFFFFF.
            bits = static_cast<std::uint32_t>(arg.AsInteger());
        } else if (arg.Kind() == vtInt64) {
            value = arg.AsInt64();
            bits = static_cast<std::uint64_t>(arg.AsInt64());
        } else {
            Invalid();
        }
        const int minDigits = precision < 0 ? 1 : precision;
        if (type == u'x') return HexText(bits, minDigits);
        const bool negative = type == u'd' && value < 0;
        const std::uint64_t magnitude = type == u'u' ? bits
                                        : negative   ? 0 - static_cast<std::uint64_t>(value)
                                                     : bits;
        const std::string digits = std::to_string(magnitude);
        std::u16string out = negative ? u"-" : u"";
        // The precision pads the digits after the sign: '%.4d' with -7 gives "-0007".
        if (static_cast<int>(digits.size()) < minDigits)
            out.append(minDigits - digits.size(), u'0');
        out.append(digits.begin(), digits.end());
        return out;
    }

    std::u16string FloatText(char16_t type, const TVarRec& arg, int precision) const {
        detail::TDecimal value;
        if (arg.Kind() == vtCurrency) {
            value = detail::DecimalOf(arg.AsCurrency());
        } else if (arg.Kind() == vtExtended) {
            std::u16string text;
            // When NonFiniteText supplies a text, that text is returned as is, and the precision
            // is ignored.
            if (detail::NonFiniteText(arg.AsExtended(), text)) return text;
            value = detail::DecimalOf(arg.AsExtended());
        } else {
            Invalid();
        }
        switch (type) {
        case u'g':
            // 'g' and 'e' default to 15 significant digits and clamp the precision to the range 1
            // to 18.
            return detail::GeneralText(
                value, precision < 0 ? 15 : std::clamp(precision, 1, MaxPrecision), 3);
        case u'e':
            return detail::ExponentText(
                value, precision < 0 ? 15 : std::clamp(precision, 1, MaxPrecision));
        // 'f' and 'n' default to 2 decimals and differ only in the flag passed to FixedText.
        case u'f': return detail::FixedText(value, precision < 0 ? 2 : precision, false);
        case u'n': return detail::FixedText(value, precision < 0 ? 2 : precision, true);
        // Only 'm' reaches here. Without a precision it takes the currency decimals of the current
        // FormatSettings.
        default:
            return detail::MoneyText(value,
                                     precision < 0 ? FormatSettings().CurrencyDecimals : precision);
        }
    }

    std::u16string StringText(const TVarRec& arg, int precision) const {
        std::u16string text;
        switch (arg.Kind()) {
        case vtString: text = arg.AsString(); break;
        case vtUtf8String: text = UnicodeString(arg.AsUtf8String()).u16(); break;
        case vtChar: text.assign(1, arg.AsChar()); break;
        default: Invalid();
        }
        // For strings the precision is a maximum length: '%.3s' with "abcdef" gives "abc".
        if (precision >= 0 && static_cast<std::size_t>(precision) < text.size())
            text.resize(precision);
        return text;
    }

    std::u16string_view FFormat;
    TFormatArgs FArgs;
    std::size_t FPos = 0;
    // The next argument to consume. An explicit "n:" index moves it, and so it can jump back as
    // well as forward.
    std::size_t FArgIndex = 0;
};

} // namespace

UnicodeString Format(const UnicodeString& AFormat, TFormatArgs AArgs) {
    return TFormatter(AFormat, AArgs).Run();
}

} // namespace vantrel
