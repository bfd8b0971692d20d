/*
 * Provides UTF-8 and UTF-16 encodings, in little- and big-endian order, as process-wide single
 * instances, and detects one from a byte-order mark. Each instance converts between UTF-16 text
 * and bytes and reports its preamble. GetBufferEncoding compares the buffer with the three
 * preambles in turn.
 */
#include <vantrel/platform/rtl/Encoding.h>

#include <algorithm>

#include <vantrel/platform/rtl/Exception.h>

namespace vantrel {
namespace {

class TUtf8Encoding : public TEncoding {
public:
    std::string GetBytes(std::u16string_view AText) const override {
        return UnicodeString(AText).ToUtf8();
    }
    std::u16string GetString(std::string_view ABytes) const override {
        return UnicodeString(ABytes).u16();
    }
    std::string_view GetPreamble() const override { return "\xEF\xBB\xBF"; }
};

class TUtf16Encoding : public TEncoding {
public:
    explicit TUtf16Encoding(bool ABigEndian) : FBigEndian(ABigEndian) {}

    std::string GetBytes(std::u16string_view AText) const override {
        std::string out;
        out.reserve(AText.size() * 2);
        for (const char16_t c : AText) {
            // Each code unit becomes two bytes, and surrogates pass through unit by unit. Example:
            // 'A' (0x0041) gives 41 00 in little-endian order and 00 41 in big-endian order.
            const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
            out += FBigEndian ? hi : lo;
            out += FBigEndian ? lo : hi;
        }
        return out;
    }

    std::u16string GetString(std::string_view ABytes) const override {
        std::u16string out;
        out.reserve(ABytes.size() / 2 + 1);
        for (std::size_t i = 0; i + 1 < ABytes.size(); i += 2) {
            const auto a = static_cast<unsigned char>(ABytes[i]),
                       b = static_cast<unsigned char>(ABytes[i + 1]);
            out += static_cast<char16_t>(FBigEndian ? (a << 8) | b : (b << 8) | a);
        }
        // A lone trailing byte becomes U+FFFD. Example: little-endian bytes 41 00 42 give "A" then
        // U+FFFD.
        if (ABytes.size() % 2 != 0) out += u'\xFFFD';
        return out;
    }

    std::string_view GetPreamble() const override { return FBigEndian ? "\xFE\xFF" : "\xFF\xFE"; }

private:
    bool FBigEndian;
};

} // namespace

const TEncoding* TEncoding::UTF8() {
    // Created once on the first call and never freed, so the returned pointer stays valid until
    // the program exits.
    static const TEncoding* const utf8 = new TUtf8Encoding();
    return utf8;
}

const TEncoding* TEncoding::Unicode() {
    static const TEncoding* const le = new TUtf16Encoding(false);
    return le;
}

const TEncoding* TEncoding::BigEndianUnicode() {
    static const TEncoding* const be = new TUtf16Encoding(true);
    return be;
}

const TEncoding* TEncoding::GetBufferEncoding(std::string_view ABytes,
                                              std::size_t& APreambleLength) {
    for (const TEncoding* e : {UTF8(), Unicode(), BigEndianUnicode()}) {
        if (ABytes.starts_with(e->GetPreamble())) {
            APreambleLength = e->GetPreamble().size();
            return e;
        }
    }
    // No known mark gives null and a preamble length of zero, leaving the caller to choose an
    // encoding.
    APreambleLength = 0;
    return nullptr;
}

} // namespace vantrel
