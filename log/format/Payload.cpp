/*
 * Recognises what a message payload holds from its leading bytes and the message's subtype, and
 * builds the one-line summary a receiver shows for it. DescribePayload tries the picture headers
 * first, whatever the subtype, then the image-list header, then sends the binary subtypes straight
 * to a hex dump. Everything else goes through DecodeText, which tries byte-order marks, then
 * UTF-8, then a UTF-16LE guess, then ANSI for text subtypes only. INI payloads report a section
 * count and other text reports its first line. PayloadText reuses the same decoding without the
 * picture checks, and PayloadExtension maps a kind to a file extension; no state is shared between
 * calls.
 */
#include "log/format/Payload.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include <vantrel/log/core/KXRLogMessage.h>

namespace vantrel::receiver {
namespace {

// Text is recognised from this many leading bytes; the rest of a large payload is not read.
constexpr std::size_t SniffBytes = 4096;
// Characters of a text's first line shown in a summary.
constexpr std::size_t FirstLineChars = 60;

// Little-endian 16-bit read, e.g. bytes 10 00 give 16; the caller must have checked that at + 1 is
// inside b.
std::uint32_t U16(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
    // The top byte is widened before the shift because a promoted int shifted 24 places would
    // overflow for any byte of 0x80 or more; the lower bytes stay within int range.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
long I32(std::span<const std::uint8_t> b, std::size_t at) {
    // Reinterprets the 32-bit pattern as signed, e.g. FF FF FF F0 gives -16, for fields such as
    // BMP heights and EMF bounds that may be negative.
    return static_cast<std::int32_t>(U32(b, at));
}
long I16(std::span<const std::uint8_t> b, std::size_t at) {
    // The same for 16-bit fields: FE FF gives -2.
    return static_cast<std::int16_t>(U16(b, at));
}

std::string Dimensions(long width, long height) {
    // "32x16" for 32 and 16; callers add any prefix or third number.
    return std::to_string(width) + "x" + std::to_string(height);
}

std::uint32_t U32BE(std::span<const std::uint8_t> b, std::size_t at) {
    // Big-endian read, the order of PNG's header fields.
    return (static_cast<std::uint32_t>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) |
           b[at + 3];
}

// The size a JPEG's start-of-frame segment gives; empty when none is found.
std::string JpegDimensions(std::span<const std::uint8_t> b) {
    // Walks the segments from just after the FF D8 start marker. It stops when no 0xFF marker byte
    // is found where a segment should start, or when fewer than 9 bytes remain, since a frame's
    // height and width sit at at+5 to at+8.
    for (std::size_t at = 2; at + 9 <= b.size() && b[at] == 0xFF;) {
        const std::uint8_t marker = b[at + 1];
        // Start of frame: C0-CF but for C4 (tables), C8 (reserved) and CC (arithmetic).
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC)
            return " " + Dimensions(static_cast<long>((b[at + 7] << 8) | b[at + 8]),
                                    static_cast<long>((b[at + 5] << 8) | b[at + 6]));
        // Skips the two marker bytes plus the segment length, which counts its own two bytes: at 2
        // with length 0x0010 moves to 2 + 2 + 16 = 20.
        at += 2 + ((b[at + 2] << 8) | b[at + 3]);
    }
    // No frame segment among the readable bytes, so the summary is just "JPEG".
    return {};
}

// Returns a picture kind and summary, or none. The n checks before each test guard every offset
// read for that format.
std::optional<TPayloadInfo> Picture(std::span<const std::uint8_t> b) {
    const std::size_t n = b.size();
    // The eight-byte PNG signature, then the header chunk's width at 16 and height at 20, both
    // big-endian; 24 bytes cover both.
    if (n >= 24 && U32BE(b, 0) == 0x89504E47 && U32BE(b, 4) == 0x0D0A1A0A)
        return TPayloadInfo{TPayloadKind::Png,
                            "PNG " + Dimensions(static_cast<long>(U32BE(b, 16)),
                                                static_cast<long>(U32BE(b, 20)))};
    // The start marker plus the first byte of the next marker; dimensions come from JpegDimensions
    // when a frame segment is reachable.
    if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF)
        return TPayloadInfo{TPayloadKind::Jpeg, "JPEG" + JpegDimensions(b)};
    // GIF87a or GIF89a, with the logical screen width and height as little-endian 16-bit values at
    // 6 and 8.
    if (n >= 10 && b[0] == 'G' && b[1] == 'I' && b[2] == 'F' && b[3] == '8' &&
        (b[4] == '7' || b[4] == '9') && b[5] == 'a')
        return TPayloadInfo{TPayloadKind::Gif, "GIF " + Dimensions(static_cast<long>(U16(b, 6)),
                                                                   static_cast<long>(U16(b, 8)))};
    // The BMP info-header size at offset 14 picks the layout. Size 12 has 16-bit width, height and
    // bit count at 18, 20 and 24. Sizes of 40 or more have 32-bit signed width and height at 18
    // and 22, and the bit count at 28. Any other size falls through to the remaining checks.
    if (n >= 26 && b[0] == 'B' && b[1] == 'M') {
        const std::uint32_t header = U32(b, 14);
        if (header == 12)
            return TPayloadInfo{TPayloadKind::Bmp, "BMP " +
                                                       Dimensions(static_cast<long>(U16(b, 18)),
                                                                  static_cast<long>(U16(b, 20))) +
                                                       "x" + std::to_string(U16(b, 24))};
        // A negative height marks rows stored from the top down.
        if (header >= 40 && n >= 30)
            return TPayloadInfo{TPayloadKind::Bmp,
                                "BMP " + Dimensions(I32(b, 18), std::labs(I32(b, 22))) + "x" +
                                    std::to_string(U16(b, 28))};
    }
    // Icon directory: reserved 0, type 1, a non-zero count, and room for the 6-byte header plus a
    // 16-byte entry per image, e.g. 3 images need at least 54 bytes.
    if (n >= 6 && U16(b, 0) == 0 && U16(b, 2) == 1 && U16(b, 4) > 0 && n >= 6 + 16 * U16(b, 4)) {
        const std::uint32_t count = U16(b, 4);
        return TPayloadInfo{TPayloadKind::Ico,
                            "ICO, " + std::to_string(count) + (count == 1 ? " image" : " images")};
    }
    // EMF header record: type 1, the signature at 40, and an inclusive bounds rectangle at 8 to
    // 20, hence the +1. Left 0 and right 99 give width 100.
    if (n >= 88 && U32(b, 0) == 1 && U32(b, 40) == 0x464D4520) // " EMF"
        return TPayloadInfo{TPayloadKind::Emf, "EMF " + Dimensions(I32(b, 16) - I32(b, 8) + 1,
                                                                   I32(b, 20) - I32(b, 12) + 1)};
    // Placeable WMF: the bounding box is signed 16-bit left, top, right and bottom at 6 to 12,
    // taken as right minus left with no +1.
    if (n >= 22 && U32(b, 0) == 0x9AC6CDD7)
        return TPayloadInfo{TPayloadKind::Wmf,
                            "WMF (placeable) " +
                                Dimensions(I16(b, 10) - I16(b, 6), I16(b, 12) - I16(b, 8))};
    // A plain WMF header carries no size, so only the kind is reported.
    if (n >= 18 && (U16(b, 0) == 1 || U16(b, 0) == 2) && U16(b, 2) == 9 &&
        (U16(b, 4) == 0x100 || U16(b, 4) == 0x300))
        return TPayloadInfo{TPayloadKind::Wmf, "WMF"};
    // Not a recognised picture; DescribePayload goes on to the subtype and text checks.
    return std::nullopt;
}

// Whether b is well-formed UTF-8 without NUL; a sequence cut off at the end counts as fine
// when cutOff is true (b is the head of a longer payload).
bool IsUtf8Text(std::span<const std::uint8_t> b, bool cutOff) {
    // Empty input counts as text. Each pass checks one whole sequence and moves i past it.
    for (std::size_t i = 0; i < b.size();) {
        const std::uint8_t c = b[i];
        if (c == 0) return false;
        std::size_t len = 1;
        std::uint32_t cp = c;
        // Lead bytes: F0 to F4 start four bytes, E0 to EF three, C2 to DF two. F5 to FF fall into
        // the next branch with len 0, and continuation bytes and the overlong leads C0 and C1 are
        // rejected at once.
        if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 7;
        } else if (c >= 0xE0) {
            len = c <= 0xEF ? 3 : 0;
            cp = c & 15;
        } else if (c >= 0xC2) {
            len = 2;
            cp = c & 31;
        } else if (c >= 0x80)
            return false;
        if (len == 0) return false;
        // A sequence running past the end is accepted only when b was cut at the limit, e.g. a
        // 3-byte character split after 2 bytes at byte 4096.
        if (i + len > b.size()) return cutOff;
        for (std::size_t k = 1; k < len; ++k) {
            if ((b[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        // Rejects overlong forms, surrogates and values past U+10FFFF, e.g. E0 80 80 decodes to 0
        // (< 0x800) and ED A0 80 to U+D800.
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        i += len;
    }
    return true;
}

// UTF-16LE without a byte-order mark: most characters of Latin text have a zero high byte,
// and text holds no NUL character.
bool LooksUtf16(std::span<const std::uint8_t> b) {
    // An odd trailing byte is ignored. Any unit with both bytes zero is a NUL character and
    // rejects the guess.
    if (b.size() < 2) return false;
    std::size_t zeroHigh = 0;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) {
        if (b[i] == 0 && b[i + 1] == 0) return false;
        if (b[i + 1] == 0) ++zeroHigh;
    }
    // At least half the units must have a zero high byte: 10 bytes are 5 units, so 3 are needed (3
    // * 2 >= 5).
    return zeroHigh * 2 >= b.size() / 2;
}

// The first line of a text, at most FirstLineChars characters, in UTF-8.
std::string FirstLine(std::string_view utf8) {
    // Only lead bytes are counted as characters, so a multi-byte character is never split. The
    // line ends at the first CR or LF. When a 61st character starts, "..." replaces the rest: a
    // 61-character line shows 60 and "...", and a 60-character line shows all 60 with no "...".
    std::string line;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < utf8.size() && utf8[i] != '\r' && utf8[i] != '\n'; ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if ((c & 0xC0) != 0x80 && ++chars > FirstLineChars) {
            line += "...";
            break;
        }
        line += static_cast<char>(c);
    }
    return line;
}

// Encoding is always one of the literals "UTF-8", "UTF-16" or "ANSI" set in DecodeText.
struct TText {
    std::string_view Encoding;
    std::string Utf8; // the decoded head of the text
};

// Pairs bytes little-endian into code units, dropping an odd last byte, and converts the units
// through UnicodeString.
std::string FromUtf16(std::span<const std::uint8_t> b) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < b.size(); i += 2) units += static_cast<char16_t>(U16(b, i));
    return UnicodeString(units).ToUtf8();
}

// Decodes the first `limit` bytes of a text payload; none when it is not text. ANSI text
// (any bytes without NUL) is accepted only when the subtype says the payload is text.
std::optional<TText> DecodeText(std::span<const std::uint8_t> all, bool textSubtype,
                                std::size_t limit) {
    // Everything below sees only the first limit bytes; all is kept just to tell whether the text
    // was cut.
    const auto b = all.first(std::min(all.size(), limit));
    const std::string_view chars(reinterpret_cast<const char*>(b.data()), b.size());
    // After a UTF-8 mark the rest is converted without the IsUtf8Text check.
    if (b.size() >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        return TText{"UTF-8", UnicodeString(chars.substr(3)).ToUtf8()};
    if (b.size() >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        return TText{"UTF-16", FromUtf16(b.subspan(2))};
    // UTF-8 is tried before the UTF-16 guess: ASCII text is valid UTF-8, and UTF-16 Latin text
    // holds zero bytes, which IsUtf8Text rejects.
    if (IsUtf8Text(b, all.size() > limit)) return TText{"UTF-8", std::string(chars)};
    if (LooksUtf16(b)) return TText{"UTF-16", FromUtf16(b)};
    // ANSI is the last resort, and only for subtypes IsTextSubtype names and only without NUL
    // bytes.
    if (!textSubtype || chars.find('\0') != std::string_view::npos) return std::nullopt;
    std::string ansi(chars);
    // With the code page unknown, every byte of 0x80 or more becomes '?', so the result is plain
    // ASCII and valid UTF-8.
    std::replace_if(
        ansi.begin(), ansi.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; },
        '?');
    return TText{"ANSI", std::move(ansi)};
}

// Counts lines that, trimmed of bytes up to space, start with '[' and end with ']'; "[]" counts
// too. For "[a]\r\nx=1\r\n[b]" the result is 2; the empty piece between CR and LF counts as
// nothing.
std::size_t CountSections(std::string_view text) {
    std::size_t sections = 0;
    for (std::size_t at = 0; at < text.size();) {
        // Not find_first_of: it looks up each character in the set by a call of its own.
        std::size_t end = at;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
        std::string_view line = text.substr(at, end - at);
        while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ')
            line.remove_prefix(1);
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ')
            line.remove_suffix(1);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') ++sections;
        // Skips exactly one break character; a CR LF pair yields an extra empty line, which is
        // never a section.
        at = end + 1;
    }
    return sections;
}

// "binary:" followed by at most 16 bytes as lowercase hex, e.g. 01 AB gives "binary: 01 ab", with
// " ..." added when more bytes follow.
std::string HexHead(std::span<const std::uint8_t> b) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string s = "binary:";
    for (std::size_t i = 0; i < std::min<std::size_t>(b.size(), 16); ++i) {
        s += ' ';
        s += Hex[b[i] >> 4];
        s += Hex[b[i] & 15];
    }
    if (b.size() > 16) s += " ...";
    return s;
}

// Subtypes whose payload is text even when it is neither UTF-8 nor UTF-16.
bool IsTextSubtype(const TGUID& subtype) {
    // These subtypes allow DecodeText's ANSI fallback.
    return subtype == stIniProperties || subtype == stSystemInformation || subtype == stHtml ||
           subtype == stComponent || subtype == stSourceCode || subtype == stStringList;
}

} // namespace

TPayloadInfo DescribePayload(const TGUID& subtype, std::span<const std::uint8_t> bytes) {
    // An empty payload gives kind Empty and an empty summary, whatever the subtype.
    if (bytes.empty()) return {};
    if (auto picture = Picture(bytes)) return *picture;
    // The image-list header needs 23 bytes: width at 8, height at 12 and the image count at 19. A
    // shorter image list falls into the hex dump below.
    if (subtype == stImageList && bytes.size() >= 23)
        return {TPayloadKind::ImageList, "image list " + Dimensions(I32(bytes, 8), I32(bytes, 12)) +
                                             ", " + std::to_string(I32(bytes, 19)) + " images"};
    // Binary subtypes are never decoded as text.
    if (subtype == stBinary || subtype == stImage || subtype == stImageList)
        return {TPayloadKind::Binary, HexHead(bytes)};
    // System information is summarised like INI properties.
    const bool ini = subtype == stIniProperties || subtype == stSystemInformation;
    TPayloadKind kind = TPayloadKind::Text;
    std::string_view label;
    if (ini)
        kind = TPayloadKind::Ini;
    else if (subtype == stHtml) {
        kind = TPayloadKind::Html;
        label = "HTML, ";
    } else if (subtype == stComponent) {
        kind = TPayloadKind::Component;
        label = "component, ";
    }
    // Sections are counted in the whole text, not only in its head.
    const auto text = DecodeText(bytes, IsTextSubtype(subtype), ini ? bytes.size() : SniffBytes);
    // Bytes that decode as no text get the hex dump, even under a text subtype.
    if (!text) return {TPayloadKind::Binary, HexHead(bytes)};
    if (ini) {
        const std::size_t n = CountSections(text->Utf8);
        // "INI, 1 section" or "INI, 3 sections".
        return {kind, "INI, " + std::to_string(n) + (n == 1 ? " section" : " sections")};
    }
    // E.g. "HTML, UTF-8 text: <html>" or, with no label, "UTF-16 text: first line".
    return {kind,
            std::string(label) + std::string(text->Encoding) + " text: " + FirstLine(text->Utf8)};
}

// Unlike DescribePayload, no picture or binary check is made, so every payload goes through
// DecodeText. An empty payload yields an empty UTF-8 string, not none.
std::optional<std::string> PayloadText(const TGUID& subtype, std::span<const std::uint8_t> bytes,
                                       std::size_t limit) {
    auto text = DecodeText(bytes, IsTextSubtype(subtype), limit);
    if (!text) return std::nullopt;
    return std::move(text->Utf8);
}

// Empty, ImageList and Binary fall to the default ".bin".
std::string_view PayloadExtension(TPayloadKind kind) {
    switch (kind) {
    case TPayloadKind::Bmp: return ".bmp";
    case TPayloadKind::Ico: return ".ico";
    case TPayloadKind::Emf: return ".emf";
    case TPayloadKind::Wmf: return ".wmf";
    case TPayloadKind::Png: return ".png";
    case TPayloadKind::Jpeg: return ".jpg";
    case TPayloadKind::Gif: return ".gif";
    case TPayloadKind::Ini: return ".ini";
    case TPayloadKind::Html: return ".html";
    case TPayloadKind::Component: return ".dfm";
    case TPayloadKind::Text: return ".txt";
    default: return ".bin";
    }
}

} // namespace vantrel::receiver
