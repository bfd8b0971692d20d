/*
 * Checks the UTF-16 and UTF-8 conversions. The strict converters are driven by tables of labelled
 * cases and must return the text up to the first unpaired surrogate or ill-formed byte sequence,
 * dropping the rest. UnicodeString converts from either encoding and replaces bad bytes with
 * U+FFFD, and SameText compares with ASCII case ignored. Each table's label becomes the test's
 * name through the lambda passed to INSTANTIATE_TEST_SUITE_P.
 */
#include <gtest/gtest.h>

#include <vantrel/platform/rtl/UnicodeString.h>

using namespace vantrel;

// One conversion pair: each table converts from one side and compares with the other, and label
// must be a valid test name made of letters, digits and underscores.
struct StrictCase {
    const char* label;
    std::u16string utf16;
    std::string utf8;
};

class Utf16ToUtf8 : public testing::TestWithParam<StrictCase> {};

TEST_P(Utf16ToUtf8, StopsAtFirstUnpairedSurrogate) {
    EXPECT_EQ(Utf16ToUtf8Strict(GetParam().utf16), GetParam().utf8);
}

// The literals are split before a following e or b because a \x escape takes every hex digit after
// it, and written as one literal the letter would join the escape. The three surrogate cases
// expect only the text before the bad unit, whether that is a lone low surrogate, a high one
// followed by a letter, or a high one at the very end.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf16ToUtf8,
    testing::Values(StrictCase{"ascii", u"Count=42", "Count=42"},
                    StrictCase{"two_byte", u"Gr\u00f6\u00dfe",
                               "Gr\xc3\xb6\xc3\x9f"
                               "e"},
                    StrictCase{"three_byte", u"\u20ac", "\xe2\x82\xac"},
                    StrictCase{"pair", u"a\U0001F600b",
                               "a\xf0\x9f\x98\x80"
                               "b"},
                    StrictCase{"lone_low", std::u16string(u"ab") + char16_t(0xDC00) + u"cd", "ab"},
                    StrictCase{"high_then_letter", std::u16string(u"ab") + char16_t(0xD800) + u"c",
                               "ab"},
                    StrictCase{"trailing_high", std::u16string(u"xy") + char16_t(0xD83D), "xy"},
                    StrictCase{"empty", u"", ""}),
    [](const auto& info) { return std::string(info.param.label); });

class Utf8ToUtf16 : public testing::TestWithParam<StrictCase> {};

TEST_P(Utf8ToUtf16, StopsAtFirstIllFormedSequence) {
    EXPECT_EQ(Utf8ToUtf16Strict(GetParam().utf8), GetParam().utf16);
}

// Each ill-formed case expects the units decoded before the bad sequence and nothing after it, so
// a bad sequence at the start, as in overlong and above_max, gives an empty string.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8ToUtf16,
                         testing::Values(StrictCase{"ascii", u"abc", "abc"},
                                         StrictCase{"pair", u"a\U0001F600", "a\xf0\x9f\x98\x80"},
                                         StrictCase{"cut_off", u"ab", "ab\xe2\x82"},
                                         StrictCase{"bad_continuation", u"a", "a\xc3(b"},
                                         StrictCase{"encoded_surrogate", u"ok", "ok\xed\xa0\x80z"},
                                         StrictCase{"overlong", u"", "\xc0\xaf"},
                                         StrictCase{"stray_continuation", u"x", "x\x80y"},
                                         StrictCase{"above_max", u"", "\xf4\x90\x80\x80"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(UnicodeString, ConvertsImplicitlyFromUtf8AndUtf16Alike) {
    const UnicodeString a = "Gr\xc3\xb6\xc3\x9f"
                            "e";
    const UnicodeString b = u"Gr\u00f6\u00dfe";
    EXPECT_EQ(a, b);
    // Length counts UTF-16 units: G, r, two one-unit letters and e make 5, although the UTF-8 form
    // has 7 bytes.
    EXPECT_EQ(a.Length(), 5);
    EXPECT_EQ(b.ToUtf8(), "Gr\xc3\xb6\xc3\x9f"
                          "e");
}

TEST(UnicodeString, LenientDecodingReplacesBadBytes) {
    EXPECT_EQ(UnicodeString("a\xff"
                            "b"),
              UnicodeString(u"a\uFFFDb"));
}

TEST(UnicodeString, SameTextIgnoresAsciiCase) {
    EXPECT_TRUE(SameText("WindowClass", "windowclass"));
    // Differing lengths still compare unequal; only case is ignored.
    EXPECT_FALSE(SameText("WindowClass", "WindowClas"));
}
