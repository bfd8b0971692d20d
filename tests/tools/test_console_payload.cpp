/*
 * Checks that DescribePayload turns a message payload into a kind and a one-line summary, and that
 * PayloadExtension maps each kind to a file extension. Builders lay down only the header fields
 * the recogniser reads, little-endian through Put16 and Put32. A table pairs each payload and
 * subtype with the expected result. Picture bytes are recognised even under a non-image subtype.
 */
#include <gtest/gtest.h>

#include <vantrel/log/core/KXRLogMessage.h>
#include "log/format/Payload.h"

using namespace vantrel;
using namespace vantrel::receiver;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits little-endian. The buffer first grows with zeros, so fields may be
// written in any order and any gaps stay zero.
void Put16(Bytes& b, std::size_t at, std::uint32_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    Put16(b, at, v & 0xFFFF);
    Put16(b, at + 2, v >> 16);
}

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

Bytes Utf16(std::u16string_view s) {
    Bytes b;
    for (char16_t c : s) {
        b.push_back(static_cast<std::uint8_t>(c));
        b.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return b;
}

// A file header ("BM", with size and pixel offset both 54) plus a 40-byte info header, and no
// pixel data after it. A negative height marks a top-down bitmap, and the summary shows it
// unsigned: Bmp(4, -3, 32) gives "BMP 4x3x32".
Bytes Bmp(std::int32_t width, std::int32_t height, std::uint16_t bits) {
    Bytes b = Text("BM");
    Put32(b, 2, 54);
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<std::uint32_t>(width));
    Put32(b, 22, static_cast<std::uint32_t>(height));
    Put16(b, 26, 1);
    Put16(b, 28, bits);
    b.resize(54);
    return b;
}

// The 12-byte core header, whose width, height, planes and bit count are 16-bit fields; the case
// expects "BMP 7x9x8".
Bytes CoreBmp() {
    Bytes b = Text("BM");
    Put32(b, 14, 12);
    Put16(b, 18, 7);
    Put16(b, 20, 9);
    Put16(b, 22, 1);
    Put16(b, 24, 8);
    b.resize(26);
    return b;
}

// A header with the image count, then zeroed 16-byte entries. The summary says "image" for a count
// of 1.
Bytes Ico(int count) {
    Bytes b;
    Put16(b, 0, 0);
    Put16(b, 2, 1);
    Put16(b, 4, static_cast<std::uint32_t>(count));
    b.resize(6 + 16 * static_cast<std::size_t>(count));
    return b;
}

Bytes Png() {
    // The explicit length keeps the embedded zero bytes, where a C string would end.
    Bytes b = Text(std::string_view("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
    // IHDR width and height, big-endian: 0x280 = 640 and 0x1E0 = 480.
    for (const std::uint8_t v : {0, 0, 2, 128, 0, 0, 1, 224}) b.push_back(v);
    return b;
}

// An APP0 segment, then the start of frame.
Bytes Jpeg() {
    // APP0's length of 4 puts the SOF0 marker at offset 8. SOF0 holds precision, then height
    // 0x00C8 = 200 before width 0x0140 = 320, hence "JPEG 320x200".
    return Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xC0, 0x00, 0x11,
                 0x08, 0x00, 0xC8, 0x01, 0x40, 0x03};
}

// The bounds 0,0 to 9,19 are inclusive, so each size is one more than the difference: "EMF 10x20".
Bytes Emf() {
    Bytes b;
    Put32(b, 0, 1);
    Put32(b, 4, 108);
    Put32(b, 8, 0); // bounds, inclusive
    Put32(b, 12, 0);
    Put32(b, 16, 9);
    Put32(b, 20, 19);
    Put32(b, 40, 0x464D4520);
    b.resize(108);
    return b;
}

// The box 0,0 to 100,50 is taken as it stands, without the EMF's plus one: "WMF (placeable)
// 100x50".
Bytes PlaceableWmf() {
    Bytes b;
    Put32(b, 0, 0x9AC6CDD7);
    Put16(b, 6, 0);
    Put16(b, 8, 0);
    Put16(b, 10, 100);
    Put16(b, 12, 50);
    b.resize(40);
    return b;
}

// A bare header carries no size, so the summary is just "WMF".
Bytes PlainWmf() {
    Bytes b;
    Put16(b, 0, 1);
    Put16(b, 2, 9);
    Put16(b, 4, 0x300);
    b.resize(18);
    return b;
}

// A prefix with 16, 16 and 5 at offsets 8, 12 and 19, then a 16x16 bitmap; the count of 5 exists
// only in the prefix.
Bytes ImageList() {
    Bytes b(23);
    Put32(b, 8, 16);
    Put32(b, 12, 16);
    Put32(b, 19, 5);
    const Bytes image = Bmp(16, 16, 24);
    b.insert(b.end(), image.begin(), image.end());
    return b;
}

struct Case {
    const char* What;
    TGUID Subtype;
    Bytes Payload;
    TPayloadKind Kind;
    std::string Summary;
};

} // namespace

TEST(ConsolePayload, DescribesEveryKind) {
    const std::string longLine(70, 'x');
    // The rows fix these rules. Binary summaries show at most 16 hex bytes, then "...". Text
    // summaries show the first line, cut to 60 characters plus "...". BOMs are dropped. A
    // non-UTF-8 byte such as 0xE9 makes the text ANSI and prints as '?'. INI summaries count
    // bracketed headers. GIF sizes are little-endian, so 0x0120 = 288.
    const Case cases[] = {
        {"empty", stString, {}, TPayloadKind::Empty, ""},
        {"bitmap", stImage, Bmp(32, 16, 24), TPayloadKind::Bmp, "BMP 32x16x24"},
        {"top-down bitmap", stImage, Bmp(4, -3, 32), TPayloadKind::Bmp, "BMP 4x3x32"},
        {"old bitmap header", stImage, CoreBmp(), TPayloadKind::Bmp, "BMP 7x9x8"},
        {"bitmap under another subtype", stBinary, Bmp(1, 1, 1), TPayloadKind::Bmp, "BMP 1x1x1"},
        {"icon", stImage, Ico(2), TPayloadKind::Ico, "ICO, 2 images"},
        {"one icon", stImage, Ico(1), TPayloadKind::Ico, "ICO, 1 image"},
        {"png", stImage, Png(), TPayloadKind::Png, "PNG 640x480"},
        {"jpeg", stImage, Jpeg(), TPayloadKind::Jpeg, "JPEG 320x200"},
        {"jpeg without a frame header", stBinary, Bytes{0xFF, 0xD8, 0xFF, 0xE0},
         TPayloadKind::Jpeg, "JPEG"},
        {"gif", stImage, Text(std::string_view("GIF89a\x20\x01\x10\x00", 10)), TPayloadKind::Gif, "GIF 288x16"},
        {"enhanced metafile", stImage, Emf(), TPayloadKind::Emf, "EMF 10x20"},
        {"placeable metafile", stImage, PlaceableWmf(), TPayloadKind::Wmf,
         "WMF (placeable) 100x50"},
        {"plain metafile", stImage, PlainWmf(), TPayloadKind::Wmf, "WMF"},
        {"image list", stImageList, ImageList(), TPayloadKind::ImageList,
         "image list 16x16, 5 images"},
        {"image that is none", stImage, Text("not a picture"), TPayloadKind::Binary,
         "binary: 6e 6f 74 20 61 20 70 69 63 74 75 72 65"},
        {"ini", stIniProperties, Text("[Heap Status]\r\nTotalFree=10\r\n\r\n[B]\r\n\r\n"),
         TPayloadKind::Ini, "INI, 2 sections"},
        {"system information", stSystemInformation, Text("[OS Information]\r\nPlatform=\r\n\r\n"),
         TPayloadKind::Ini, "INI, 1 section"},
        {"html as UTF-16", stHtml, Utf16(u"<b>bold</b>\r\nmore"), TPayloadKind::Html,
         "HTML, UTF-16 text: <b>bold</b>"},
        {"html file in UTF-8", stHtml, Text("<html>\n"), TPayloadKind::Html,
         "HTML, UTF-8 text: <html>"},
        {"source with BOM", stSourceCode, Text("\xEF\xBB\xBFselect 1\r\nfrom t"),
         TPayloadKind::Text, "UTF-8 text: select 1"},
        {"string list", stStringList, Text("a\r\nb\r\n"), TPayloadKind::Text, "UTF-8 text: a"},
        {"string list in ANSI", stStringList, Text("caf\xe9\r\n"), TPayloadKind::Text,
         "ANSI text: caf?"},
        {"UTF-16 with BOM", stStringList, Utf16(u"\xFEFFzw\x00F6lf"), TPayloadKind::Text,
         "UTF-16 text: zwölf"},
        {"component", stComponent, Text("object Form9: TForm9\r\n  Left = 0\r\nend\r\n"),
         TPayloadKind::Component, "component, UTF-8 text: object Form9: TForm9"},
        {"long first line", stSourceCode, Text(longLine + "\n"), TPayloadKind::Text,
         "UTF-8 text: " + std::string(60, 'x') + "..."},
        {"binary data", stBinary, Text("hello"), TPayloadKind::Binary, "binary: 68 65 6c 6c 6f"},
        {"long binary data", stBinary, Bytes(20, 0xAB), TPayloadKind::Binary,
         "binary: ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ab ..."},
        {"bytes under another subtype", stString, Bytes{0x00, 0x00, 0xFF, 0x10},
         TPayloadKind::Binary, "binary: 00 00 ff 10"},
    };
    for (const auto& c : cases) {
        const TPayloadInfo info = DescribePayload(c.Subtype, c.Payload);
        EXPECT_EQ(info.Kind, c.Kind) << c.What;
        EXPECT_EQ(info.Summary, c.Summary) << c.What;
    }
}

// The é's two bytes sit at offsets 4095 and 4096, so a 4096-byte head splits them. The kind must
// still be Text rather than Binary.
TEST(ConsolePayload, TextIsRecognisedFromItsHeadOnly) {
    // A large text whose head cuts a multi-byte character still reads as UTF-8 text.
    Bytes big(4095, 'a');
    const Bytes tail = Text("\xC3\xA9 and more");
    big.insert(big.end(), tail.begin(), tail.end());
    EXPECT_EQ(DescribePayload(stSourceCode, big).Kind, TPayloadKind::Text);
}

// ImageList shares .bin with Binary, and Empty has no entry.
TEST(ConsolePayload, ExtensionsFitTheKinds) {
    const std::pair<TPayloadKind, const char*> cases[] = {
        {TPayloadKind::Bmp, ".bmp"},       {TPayloadKind::Ico, ".ico"},
        {TPayloadKind::Png, ".png"},       {TPayloadKind::Jpeg, ".jpg"},
        {TPayloadKind::Gif, ".gif"},
        {TPayloadKind::Emf, ".emf"},       {TPayloadKind::Wmf, ".wmf"},
        {TPayloadKind::Ini, ".ini"},       {TPayloadKind::Html, ".html"},
        {TPayloadKind::Text, ".txt"},      {TPayloadKind::Component, ".dfm"},
        {TPayloadKind::ImageList, ".bin"}, {TPayloadKind::Binary, ".bin"},
    };
    for (const auto& [kind, ext] : cases) EXPECT_EQ(PayloadExtension(kind), ext);
}
