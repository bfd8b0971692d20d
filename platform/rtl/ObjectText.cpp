/*
 * Converts a component stream from its binary form to the text form. ObjectBinaryToText runs a
 * TObjectTextConverter, whose Convert checks the signature and then walks the root object
 * recursively. ConvertObject writes the header line and the children, ConvertProperties writes the
 * "Name = value" lines, and ConvertValue dispatches on each value's type tag to the writers for
 * strings, numbers, binary data, sets, lists and collections. All of them append to FText, with
 * CRLF line ends and two spaces per level. The input is read strictly in order and little-endian,
 * and a bad tag or count throws EReadError.
 */
#include "platform/rtl/ObjectText.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/rtl/ComponentFormat.h"

namespace vantrel {

using detail::TValueType;

namespace {

[[noreturn]] void InvalidStream() { throw EReadError("Invalid stream format"); }

/// Strings from this many characters on are cut into pieces on lines of their own.
constexpr std::size_t LongStringLength = 65;
// A string of 64 characters stays on one line, while one of 65 becomes two pieces.
constexpr std::size_t StringPieceLength = 64;
// 32 bytes make 64 hex characters per line.
constexpr std::size_t BinaryBytesPerLine = 32;

class TObjectTextConverter {
public:
    explicit TObjectTextConverter(TStream& AInput) : FInput(AInput) {}

    /// The whole text, byte-order mark included when needed.
    std::string Convert() {
        char signature[sizeof(detail::ComponentSignature)];
        FInput.ReadBuffer(signature, sizeof(signature));
        if (std::memcmp(signature, detail::ComponentSignature, sizeof(signature)) != 0)
            InvalidStream();
        ConvertObject(0, ReadByte());
        // The UTF-8 byte-order mark is added only when an identifier had a byte of 0x80 or above.
        // String values never need it, because QuotedText writes such characters as #code.
        return FNonAscii ? "\xEF\xBB\xBF" + FText : FText;
    }

private:
    template <class T> T ReadNumber() {
        using TBits =
            std::conditional_t<sizeof(T) == 2, std::uint16_t,
                               std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>;
        unsigned char bytes[sizeof(T)];
        FInput.ReadBuffer(bytes, sizeof(T));
        TBits bits = 0;
        // Assembles the value little-endian whatever the host's byte order, and bit_cast then
        // reinterprets the bits, which is how float and double are read.
        for (std::size_t i = 0; i < sizeof(T); ++i) bits |= TBits(TBits(bytes[i]) << (8 * i));
        return std::bit_cast<T>(bits);
    }

    std::uint8_t ReadByte() {
        std::uint8_t b;
        FInput.ReadBuffer(&b, 1);
        return b;
    }

    /// A count of items of AItemSize bytes that must still fit in the input.
    std::uint32_t ReadCount(std::size_t AItemSize) {
        const auto count = ReadNumber<std::uint32_t>();
        // Rejects a count larger than the bytes left before anything is allocated; widening to 64
        // bits keeps the product from overflowing. For example, a count of 4 billion 2-byte
        // characters fails here.
        if (std::uint64_t(count) * AItemSize > std::uint64_t(FInput.Size() - FInput.Position()))
            InvalidStream();
        return count;
    }

    std::string ReadIdent() {
        std::string ident(ReadCount(1), '\0');
        FInput.ReadBuffer(ident.data(), static_cast<std::int64_t>(ident.size()));
        // Records any non-ASCII byte so that Convert can decide on the byte-order mark.
        for (unsigned char c : ident)
            if (c >= 0x80) FNonAscii = true;
        return ident;
    }

    std::u16string ReadString() {
        std::u16string s(ReadCount(2), u'\0');
        // Each character is a 16-bit little-endian unit.
        for (auto& c : s) c = static_cast<char16_t>(ReadNumber<std::uint16_t>());
        return s;
    }

    void NewLine(int AIndent) {
        FText += "\r\n";
        FText.append(static_cast<std::size_t>(AIndent), ' ');
    }

    void ConvertObject(int AIndent, std::uint8_t APrefix) {
        // Object prefixes carry 0xF in the upper nibble and the flags in the lower nibble;
        // anything else is rejected.
        if ((APrefix & 0xF0) != 0xF0) InvalidStream();
        FText.append(static_cast<std::size_t>(AIndent), ' ');
        // "inherited" wins over "inline" when both flags are set.
        if (APrefix & detail::ffInherited)
            FText += "inherited ";
        else if (APrefix & detail::ffInline)
            FText += "inline ";
        else
            FText += "object ";
        std::string position;
        // The child position precedes the class name in the stream but is printed after it, as in
        // "object Button1: TButton [2]".
        if (APrefix & detail::ffChildPos)
            position = " [" + std::to_string(ReadNumber<std::int32_t>()) + "]";
        const std::string className = ReadIdent();
        const std::string name = ReadIdent();
        // An unnamed object is written with its class alone.
        if (!name.empty()) FText += name + ": ";
        FText += className + position + "\r\n";
        ConvertProperties(AIndent + 2);
        // Child objects follow the properties until a zero byte; each nonzero byte is the next
        // child's prefix.
        for (std::uint8_t prefix = ReadByte(); prefix != 0; prefix = ReadByte())
            ConvertObject(AIndent + 2, prefix);
        FText.append(static_cast<std::size_t>(AIndent), ' ');
        FText += "end\r\n";
    }

    /// "Name = value" lines up to the empty name that ends the list.
    void ConvertProperties(int AIndent) {
        // An empty name ends the property list.
        for (std::string name = ReadIdent(); !name.empty(); name = ReadIdent()) {
            FText.append(static_cast<std::size_t>(AIndent), ' ');
            FText += name + " =";
            ConvertValue(AIndent, true);
            FText += "\r\n";
        }
    }

    /// Appends one value without the final line end. After "Name =" (AAfterEquals) the value
    /// follows a blank or, for a long string, starts on the next line one level deeper.
    void ConvertValue(int AIndent, bool AAfterEquals) {
        const auto type = static_cast<TValueType>(ReadByte());
        // Strings place their own leading blank, because a long one starts on the next line
        // instead.
        if (type == TValueType::vaString) {
            ConvertString(ReadString(), AIndent, AAfterEquals);
            return;
        }
        if (AAfterEquals) FText += ' ';
        switch (type) {
        case TValueType::vaInt32: FText += std::to_string(ReadNumber<std::int32_t>()); break;
        case TValueType::vaInt64: FText += std::to_string(ReadNumber<std::int64_t>()); break;
        // Doubles and dates use 15 significant digits and singles use 7. The suffixes s, c and d
        // mark single, currency and date values.
        case TValueType::vaDouble: FText += FloatText(ReadNumber<double>(), 15); break;
        case TValueType::vaSingle: FText += FloatText(ReadNumber<float>(), 7) + "s"; break;
        case TValueType::vaCurrency: FText += CurrencyText(ReadNumber<std::int64_t>()) + "c"; break;
        case TValueType::vaDate: FText += FloatText(ReadNumber<double>(), 15) + "d"; break;
        case TValueType::vaIdent: FText += ReadIdent(); break;
        case TValueType::vaFalse: FText += "False"; break;
        case TValueType::vaTrue: FText += "True"; break;
        case TValueType::vaBinary: ConvertBinary(AIndent); break;
        case TValueType::vaSet: ConvertSet(); break;
        case TValueType::vaList: ConvertList(AIndent); break;
        case TValueType::vaCollection: ConvertCollection(AIndent); break;
        default: InvalidStream();
        }
    }

    void ConvertString(const std::u16string& AValue, int AIndent, bool AAfterEquals) {
        // Strings under 65 characters stay on one line.
        if (AValue.size() < LongStringLength) {
            if (AAfterEquals) FText += ' ';
            FText += QuotedText(AValue);
            return;
        }
        // A long property value starts one level deeper on the next line. Inside a list the caller
        // has already started the line, so the first piece stays where it is.
        const int pieceIndent = AAfterEquals ? AIndent + 2 : AIndent;
        for (std::size_t start = 0; start < AValue.size(); start += StringPieceLength) {
            if (start > 0 || AAfterEquals) NewLine(pieceIndent);
            FText += QuotedText(std::u16string_view(AValue).substr(start, StringPieceLength));
            // Every piece but the last ends with " +"; for example, 130 characters give pieces of
            // 64, 64 and 2.
            if (start + StringPieceLength < AValue.size()) FText += " +";
        }
    }

    /// Printable ASCII in quotes; the quote, controls and other characters as #code.
    static std::string QuotedText(std::u16string_view AValue) {
        // An empty string prints as two quotes.
        if (AValue.empty()) return "''";
        std::string text;
        bool quoted = false;
        for (char16_t c : AValue) {
            const bool plain = c >= 32 && c <= 126 && c != u'\'';
            // The quote opens or closes whenever the run changes kind: "ab", a tab, then "c" gives
            // 'ab'#9'c'.
            if (plain != quoted) {
                text += '\'';
                quoted = plain;
            }
            if (plain)
                text += static_cast<char>(c);
            else
                text += '#' + std::to_string(static_cast<unsigned>(c));
        }
        if (quoted) text += '\'';
        return text;
    }

    /// General format with "." and up to ADigits significant digits (1E20, 1E-5).
    static std::string FloatText(double AValue, int ADigits) {
        char buffer[64];
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), AValue,
                                          std::chars_format::general, ADigits);
        std::string text(buffer, result.ptr);
        // to_chars writes exponents such as e+20 or e-05.
        const auto e = text.find('e');
        if (e == std::string::npos) return text;
        std::string exponent = text.substr(e + 1);
        const bool negative = exponent[0] == '-';
        // Drops the sign and leading zeros and puts back only a minus, so e-05 becomes E-5 and
        // e+20 becomes E20.
        exponent.erase(0, exponent.find_first_not_of("+-0"));
        return text.substr(0, e) + "E" + (negative ? "-" : "") + exponent;
    }

    /// The amount with up to four decimals, trailing zeros dropped.
    static std::string CurrencyText(std::int64_t AScaled) {
        const bool negative = AScaled < 0;
        // Negating in unsigned arithmetic handles the smallest int64 without overflow.
        const std::uint64_t magnitude =
            negative ? 0 - static_cast<std::uint64_t>(AScaled) : AScaled;
        std::string text = (negative ? "-" : "") + std::to_string(magnitude / 10000);
        // Adding 10000 and dropping the first digit zero-pads the fraction to four digits. For
        // -12500, the integer part is 1 and the fraction 12500 becomes "2500", then "25" below,
        // which gives "-1.25".
        std::string decimals = std::to_string(magnitude % 10000 + 10000).substr(1);
        // When all four digits are zero, npos + 1 wraps to 0 and the whole string is erased, so
        // whole amounts print without a decimal point.
        decimals.erase(decimals.find_last_not_of('0') + 1);
        return decimals.empty() ? text : text + "." + decimals;
    }

    void ConvertBinary(int AIndent) {
        static const char hex[] = "0123456789ABCDEF";
        const std::uint32_t size = ReadCount(1);
        FText += '{';
        for (std::uint32_t i = 0; i < size; ++i) {
            // A new line starts before every 32nd byte, the first included, so the bytes sit one
            // level deeper than the '{'. Empty data gives "{}".
            if (i % BinaryBytesPerLine == 0) NewLine(AIndent + 2);
            const std::uint8_t b = ReadByte();
            FText += hex[b >> 4];
            FText += hex[b & 15];
        }
        FText += '}';
    }

    void ConvertSet() {
        FText += '[';
        bool first = true;
        for (std::string element = ReadIdent(); !element.empty(); element = ReadIdent()) {
            if (!first) FText += ", ";
            FText += element;
            first = false;
        }
        FText += ']';
    }

    void ConvertList(int AIndent) {
        FText += '(';
        // Items run until a vaNull tag, which NextIsNot consumes.
        while (NextIsNot(TValueType::vaNull)) {
            NewLine(AIndent + 2);
            ConvertValue(AIndent + 2, false);
        }
        FText += ')';
    }

    void ConvertCollection(int AIndent) {
        FText += '<';
        while (NextIsNot(TValueType::vaNull)) {
            // Each collection item must open with a vaList tag; its properties then end with an
            // empty name.
            if (static_cast<TValueType>(ReadByte()) != TValueType::vaList) InvalidStream();
            NewLine(AIndent + 2);
            FText += "item\r\n";
            ConvertProperties(AIndent + 4);
            FText.append(static_cast<std::size_t>(AIndent + 2), ' ');
            FText += "end";
        }
        FText += '>';
    }

    /// Peeks at the next tag; consumes it when it is AType.
    bool NextIsNot(TValueType AType) {
        if (static_cast<TValueType>(ReadByte()) == AType) return false;
        // Steps back over the byte just read, so the input must be able to seek backwards.
        FInput.Seek(-1, TSeekOrigin::soCurrent);
        return true;
    }

    TStream& FInput;
    std::string FText;
    bool FNonAscii = false;
};

} // namespace

void ObjectBinaryToText(TStream& AInput, TStream& AOutput) {
    // The text is built in memory in full first, so a malformed stream throws before AOutput gets
    // any bytes.
    const std::string text = TObjectTextConverter(AInput).Convert();
    AOutput.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

} // namespace vantrel
