/*
 * Checks the text encodings: turning UTF-16 text into bytes for UTF-8, both UTF-16 byte orders and
 * named code sets, their byte order marks, decoding with U+FFFD for ill-formed input, detecting a
 * byte order mark, and which code set ANSI uses. The encode cases run as one parameterised test
 * with one instance per case.
 */
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <langinfo.h>
#include <locale.h>
#endif

#include <vantrel/platform/rtl/Encoding.h>
#include <vantrel/platform/rtl/Exception.h>
#include "support/Bytes.h"

namespace vantrel {
namespace {

using test::Bytes;

struct EncodeCase {
    const char* Name;
    const TEncoding* Encoding;
    std::u16string Text;
    std::string Expected;
};

class EncodeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTest, GivesTheBytes) {
    const EncodeCase& c = GetParam();
    EXPECT_EQ(c.Encoding->GetBytes(c.Text), c.Expected);
}

// Function-local statics are built on first call and live until the program ends, so the pointers
// stored in the test parameters stay valid.
const TEncoding* Latin1() {
    static const TCodeSetEncoding e("ISO-8859-1");
    return &e;
}
const TEncoding* Ascii() {
    static const TCodeSetEncoding e("ASCII");
    return &e;
}
const TEncoding* Utf8CodeSet() {
    static const TCodeSetEncoding e("utf8");
    return &e;
}

// The lambda names each instance after EncodeCase::Name. A lone surrogate gives the UTF-8
// replacement bytes EF BF BD but '?' in the code-set encodings, and the surrogate pair in
// AsciiPairIsOneCharacter becomes a single '?'.
INSTANTIATE_TEST_SUITE_P(
    Encodings, EncodeTest,
    testing::Values(
        EncodeCase{"Utf8", TEncoding::UTF8(), u"\u00E9", Bytes({0xC3, 0xA9})},
        EncodeCase{"Utf8Pair", TEncoding::UTF8(), u"\U0001F600", Bytes({0xF0, 0x9F, 0x98, 0x80})},
        EncodeCase{"Utf8Unpaired", TEncoding::UTF8(), std::u16string(u"a") + char16_t(0xD800),
                   Bytes({'a', 0xEF, 0xBF, 0xBD})},
        EncodeCase{"Utf16Le", TEncoding::Unicode(), u"<b>", Bytes({0x3C, 0, 0x62, 0, 0x3E, 0})},
        EncodeCase{"Utf16Be", TEncoding::BigEndianUnicode(), u"<\u00E9", Bytes({0, 0x3C, 0, 0xE9})},
        EncodeCase{"Latin1", Latin1(), u"a\u00E9\u20AC", Bytes({'a', 0xE9, '?'})},
        EncodeCase{"Latin1Unpaired", Latin1(), std::u16string(u"a") + char16_t(0xDC00) + u"b",
                   "a?b"},
        EncodeCase{"AsciiPairIsOneCharacter", Ascii(), u"x\U0001F600y", "x?y"},
        EncodeCase{"Utf8CodeSet", Utf8CodeSet(), u"\u00E9", Bytes({0xC3, 0xA9})},
        EncodeCase{"Utf8CodeSetUnpaired", Utf8CodeSet(), std::u16string(u"a") + char16_t(0xD800),
                   "a?"},
        EncodeCase{"Empty", Latin1(), u"", ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(EncodingTest, Preambles) {
    EXPECT_EQ(TEncoding::UTF8()->GetPreamble(), Bytes({0xEF, 0xBB, 0xBF}));
    EXPECT_EQ(TEncoding::Unicode()->GetPreamble(), Bytes({0xFF, 0xFE}));
    EXPECT_EQ(TEncoding::BigEndianUnicode()->GetPreamble(), Bytes({0xFE, 0xFF}));
    EXPECT_EQ(TEncoding::ANSI()->GetPreamble(), "");
    EXPECT_EQ(Latin1()->GetPreamble(), "");
}

// Invalid or cut input decodes to U+FFFD: 0xFF in UTF-8, the odd third byte in UTF-16LE and 0xE9
// in ASCII. The big-endian pair D83D DE00 joins into one code point.
TEST(EncodingTest, DecodesAndReplacesIllFormedInput) {
    EXPECT_EQ(TEncoding::UTF8()->GetString(Bytes({'a', 0xC3, 0xA9, 0xFF})), u"a\u00E9\uFFFD");
    EXPECT_EQ(TEncoding::Unicode()->GetString(Bytes({0x41, 0, 0x42})), u"A\uFFFD");
    EXPECT_EQ(TEncoding::BigEndianUnicode()->GetString(Bytes({0, 0x41, 0xD8, 0x3D, 0xDE, 0x00})),
              u"A\U0001F600");
    EXPECT_EQ(Latin1()->GetString(Bytes({'a', 0xE9})), u"a\u00E9");
    EXPECT_EQ(Ascii()->GetString(Bytes({'a', 0xE9, 'b'})), u"a\uFFFDb");
}

TEST(EncodingTest, DetectsTheByteOrderMark) {
    struct Case {
        std::string Bytes;
        const TEncoding* Encoding;
        std::size_t Length;
    };
    const Case cases[] = {
        {Bytes({0xEF, 0xBB, 0xBF, 'x'}), TEncoding::UTF8(), 3},
        {Bytes({0xFF, 0xFE, 'x', 0}), TEncoding::Unicode(), 2},
        {Bytes({0xFE, 0xFF}), TEncoding::BigEndianUnicode(), 2},
        {"abc", nullptr, 0},
        {Bytes({0xEF, 0xBB}), nullptr, 0},
        {"", nullptr, 0},
    };
    for (const Case& c : cases) {
        // Set to 99 first, so the test can see it reset to 0 when no mark is found; two of the
        // three UTF-8 mark bytes are not enough.
        std::size_t length = 99;
        EXPECT_EQ(TEncoding::GetBufferEncoding(c.Bytes, length), c.Encoding);
        EXPECT_EQ(length, c.Length);
    }
}

#if !defined(_WIN32) // Windows: tests/platform/win32
TEST(EncodingTest, AnsiIsTheCodeSetOfTheUsersLocale) {
    // Falls back to the C locale when the locale named by the environment cannot be created.
    locale_t loc = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (!loc) loc = ::newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string expected = ::nl_langinfo_l(CODESET, loc);
    ::freelocale(loc);
    const auto* ansi = dynamic_cast<const TCodeSetEncoding*>(TEncoding::ANSI());
    ASSERT_NE(ansi, nullptr);
    EXPECT_EQ(ansi->CodeSet(), expected);
    // ANSI hands back one shared object, so repeated calls compare equal.
    EXPECT_EQ(TEncoding::ANSI(), TEncoding::ANSI());
}
#endif

TEST(EncodingTest, UnknownCodeSetRaises) {
    try {
        // The constructor itself raises for a code set name the system does not know.
        TCodeSetEncoding("NO-SUCH-CODE-SET");
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "Unknown code set NO-SUCH-CODE-SET");
    }
}

} // namespace
} // namespace vantrel
