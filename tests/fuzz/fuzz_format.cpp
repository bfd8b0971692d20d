// Format with a format text and arguments taken from the input.
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTargets.h"
#include <vantrel/platform/rtl/Format.h>

namespace vantrel::fuzz {
namespace {

// Reads the input front to back; reads past its end give zeros.
struct TReader {
    const std::uint8_t* Data;
    std::size_t Size;
    std::size_t At = 0;
    std::uint8_t Byte() { return At < Size ? Data[At++] : 0; }
    std::uint64_t Bits64() {
        std::uint64_t v = 0;
        for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(Byte()) << (8 * i);
        return v;
    }
};

// Widths and precisions are honoured as asked: a width of a billion is a billion characters.
// Such texts say nothing about the parser and are left out.
bool AsksForHugeText(const UnicodeString& AFormat) {
    int digits = 0;
    for (const char16_t c : AFormat.u16()) {
        digits = c >= u'0' && c <= u'9' ? digits + 1 : 0;
        if (digits > 6) return true;
    }
    return false;
}

} // namespace

// Input: the argument count (low 4 bits of the first byte), per argument a kind byte and its
// value (8 bytes, or a length byte and that many bytes for texts), then the format text.
int FuzzFormat(const std::uint8_t* AData, std::size_t ASize) {
    TReader in{AData, ASize};
    const int count = in.Byte() & 15;
    std::deque<std::string> utf8; // texts live as long as the arguments refer to them
    std::deque<std::u16string> utf16;
    std::vector<TVarRec> args;
    for (int i = 0; i < count; ++i) {
        const std::uint8_t kind = in.Byte() % 9;
        if (kind == vtString || kind == vtUtf8String) {
            const std::size_t n =
                std::min<std::size_t>(in.Byte(), in.Size - std::min(in.At, in.Size));
            std::string bytes(reinterpret_cast<const char*>(in.Data + in.At), n);
            in.At += n;
            if (kind == vtUtf8String) {
                args.emplace_back(std::string_view(utf8.emplace_back(std::move(bytes))));
            } else {
                std::u16string text;
                for (std::size_t k = 0; k + 1 < bytes.size(); k += 2)
                    text += static_cast<char16_t>(static_cast<std::uint8_t>(bytes[k]) |
                                                  (static_cast<std::uint8_t>(bytes[k + 1]) << 8));
                args.emplace_back(std::u16string_view(utf16.emplace_back(std::move(text))));
            }
            continue;
        }
        const std::uint64_t bits = in.Bits64();
        double real;
        std::memcpy(&real, &bits, sizeof real);
        switch (kind) {
        case vtInteger: args.emplace_back(static_cast<int>(bits)); break;
        case vtInt64: args.emplace_back(static_cast<long long>(bits)); break;
        case vtExtended: args.emplace_back(real); break;
        case vtCurrency: args.emplace_back(Currency{static_cast<std::int64_t>(bits)}); break;
        case vtBoolean: args.emplace_back((bits & 1) != 0); break;
        case vtChar: args.emplace_back(static_cast<char16_t>(bits)); break;
        default:
            args.emplace_back(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(bits)));
            break;
        }
    }
    const UnicodeString format =
        TextOf(AData + std::min(in.At, ASize), ASize - std::min(in.At, ASize));
    if (AsksForHugeText(format)) return 0;
    // A width or precision of "*" takes an integer argument; keep those small for the same reason.
    if (format.Pos(u'*') >= 0)
        for (auto& arg : args)
            if (arg.Kind() == vtInteger) arg = TVarRec(arg.AsInteger() % 1000000);
    try {
        Format(format, args);
    } catch (const EConvertError& e) {
        const UnicodeString& m = e.Message();
        Check(m.u16().starts_with(u"Format '") || m.u16().starts_with(u"No argument for format '"),
              "Format raises only its two errors");
    }
    return 0;
}

} // namespace vantrel::fuzz
