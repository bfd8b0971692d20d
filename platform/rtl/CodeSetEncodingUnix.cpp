/*
 * Implements TCodeSetEncoding with iconv for any code set the locale or the caller names, and with
 * UnicodeString's UTF-8 routines when the name spells UTF-8. Text goes to iconv as UTF-32LE and
 * comes back as UTF-16LE. Both directions run through Convert, which puts a replacement in place
 * of each sequence it cannot convert instead of failing.
 */
#include <vantrel/platform/rtl/Encoding.h>

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <vantrel/platform/rtl/Exception.h>
#include "platform/rtl/Surrogates.h"

namespace vantrel {
namespace {


bool IsUtf8Name(std::string_view name) {
    std::string n;
    for (const char c : name) {
        if (c == '-' || c == '_') continue;
        // Case and separators are ignored, so "utf-8", "UTF_8" and "Utf8" all match.
        n += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    }
    return n == "UTF8";
}

// The code set of the locale the environment selects, without touching the process's locale.
std::string LocaleCodeSet() {
    // The empty name takes LC_CTYPE from the environment. If that locale cannot be made, the C
    // locale is tried, and without either a fixed default name is returned.
    locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr))
        loc = ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    const char* cs = loc ? ::nl_langinfo_l(CODESET, loc) : nullptr;
    std::string result = cs && *cs ? cs : "ANSI_X3.4-1968";
    if (loc) ::freelocale(loc);
    return result;
}

// One iconv conversion, closed on every path.
class TIconv {
public:
    TIconv(const char* to, const char* from) : FHandle(::iconv_open(to, from)) {}
    ~TIconv() {
        if (Valid()) ::iconv_close(FHandle);
    }
    TIconv(const TIconv&) = delete;
    TIconv& operator=(const TIconv&) = delete;
    bool Valid() const { return FHandle != reinterpret_cast<iconv_t>(-1); }
    iconv_t Handle() const { return FHandle; }

private:
    iconv_t FHandle;
};

// Runs the conversion over the whole input. On a sequence it cannot convert it appends
// AReplacement and skips ASkip input bytes; a cut-off sequence at the end is replaced too.
std::string Convert(const TIconv& cd, std::string_view in, std::string_view AReplacement,
                    std::size_t ASkip) {
    // A first guess at the output size; E2BIG doubles it as often as needed.
    std::string out(in.size() * 2 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    std::size_t used = 0;
    for (;;) {
        char* dst = out.data() + used;
        std::size_t dstLeft = out.size() - used;
        // Once the input is used up, one call with no input lets iconv write any closing shift
        // sequence before the loop ends.
        const bool flush = srcLeft == 0;
        const std::size_t rc = flush ? ::iconv(cd.Handle(), nullptr, nullptr, &dst, &dstLeft)
                                     : ::iconv(cd.Handle(), &src, &srcLeft, &dst, &dstLeft);
        // Recounted from dstLeft on each pass, so bytes already converted survive the resizes.
        used = out.size() - dstLeft;
        if (rc != static_cast<std::size_t>(-1)) {
            if (flush) break;
        } else if (errno == E2BIG) {
            out.resize(out.size() * 2);
        } else if (errno == EILSEQ || errno == EINVAL) {
            if (out.size() - used < AReplacement.size()) out.resize(out.size() * 2);
            out.replace(used, AReplacement.size(), AReplacement);
            used += AReplacement.size();
            // A skip never goes past the end of the input. Any error other than these ends the
            // conversion, keeping what was converted so far.
            const std::size_t skip = std::min(ASkip, srcLeft);
            src += skip;
            srcLeft -= skip;
        } else {
            break;
        }
    }
    out.resize(used);
    return out;
}

} // namespace

const TEncoding* TEncoding::ANSI() {
    // Made once on first use and never deleted, so the returned pointer stays valid.
    static const TEncoding* const ansi = new TCodeSetEncoding(LocaleCodeSet());
    return ansi;
}

TCodeSetEncoding::TCodeSetEncoding(std::string ACodeSet)
    : FCodeSet(std::move(ACodeSet)), FUtf8(IsUtf8Name(FCodeSet)) {
    // An unusable name throws here instead of failing at each conversion.
    if (!FUtf8 && !TIconv(FCodeSet.c_str(), "UTF-32LE").Valid())
        throw EConvertError(FormatMessageText("Unknown code set %s", {UnicodeString(FCodeSet)}));
}

std::string TCodeSetEncoding::GetBytes(std::u16string_view AText) const {
    // Unpaired surrogates stand for no character; they become the default character too.
    std::u16string clean = WithoutUnpairedSurrogates(AText);
    if (FUtf8) return UnicodeString(std::move(clean)).ToUtf8();
    // Whole characters of four bytes each, so that one unmappable character gives one "?".
    std::string in;
    in.reserve(clean.size() * 4);
    for (std::size_t i = 0; i < clean.size(); ++i) {
        char32_t cp = clean[i];
        // A surrogate pair becomes one code point: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
        // = 0x1F600.
        if (IsHighSurrogate(clean[i])) cp = 0x10000 + ((cp - 0xD800) << 10) + (clean[++i] - 0xDC00);
        for (int k = 0; k < 4; ++k) in += static_cast<char>((cp >> (8 * k)) & 0xFF);
    }
    const TIconv cd(FCodeSet.c_str(), "UTF-32LE");
    return Convert(cd, in, "?", 4);
}

std::u16string TCodeSetEncoding::GetString(std::string_view ABytes) const {
    if (FUtf8) return UnicodeString(ABytes).u16();
    const TIconv cd("UTF-16LE", FCodeSet.c_str());
    // The replacement is one UTF-16LE unit written as its two bytes, and a skip of 1 retries from
    // the next byte.
    const std::string units = Convert(cd, ABytes, std::string_view("\xFD\xFF", 2), 1);
    std::u16string out;
    out.reserve(units.size() / 2);
    // Bytes are paired low byte first, and an odd trailing byte is dropped.
    for (std::size_t i = 0; i + 1 < units.size(); i += 2)
        out += static_cast<char16_t>(static_cast<unsigned char>(units[i]) |
                                     (static_cast<unsigned char>(units[i + 1]) << 8));
    return out;
}

} // namespace vantrel
