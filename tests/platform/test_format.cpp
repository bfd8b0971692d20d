/*
 * Checks Format, the printf-like formatter over TVarRec argument lists, under the German settings
 * fixture; this is why decimals print with a comma, thousands with a dot and money with a trailing
 * euro sign. Table cases cover each specifier, explicit argument indexes, star widths and the
 * errors raised as EConvertError.
 */
#include <vantrel/platform/rtl/Format.h>

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "SettingsFixture.h"

namespace vantrel {
namespace {

using FormatTest = test::GermanSettingsTest;

struct FormatCase {
    const char* Format;
    std::vector<TVarRec> Args;
    const char* Text;
};

// %u and %x take their size from the argument type, so -1 prints as 32 bits and -1LL as 64; %g and
// %f switch to a three-digit E exponent for 1e20.
TEST_F(FormatTest, ReplacesSpecifiers) {
    const std::string utf8 = "grün";
    const UnicodeString utf16 = u"blau";
    // In "%1:s %0:s %s" the plain %s takes the argument after the last index used, giving b a b;
    // "%2:*d" reads its width 3 from index 2 and the value 9 from the next argument, giving "  9".
    const std::vector<FormatCase> cases = {
        {"%d.%d.%d.%d", {192, 168, 0, 1}, "192.168.0.1"},
        {"100%% sure", {}, "100% sure"},
        {"[%5d][%-5d]", {42, 42}, "[   42][42   ]"},
        {"%.4d|%.4d", {42, -42}, "0042|-0042"},
        {"%D|%d", {-2147483647 - 1, 1234567890123LL}, "-2147483648|1234567890123"},
        {"%u|%u", {-1, -1LL}, "4294967295|18446744073709551615"},
        {"%x|%X|%.4x|%x", {255, -1, 10, -1LL}, "FF|FFFFFFFF|000A|FFFFFFFFFFFFFFFF"},
        {"%1:s %0:s %s", {"a", "b", "c"}, "b a b"},
        {"%*d|%-*d|%.*f", {4, 7, 3, 8, 1, 2.25}, "   7|8  |2,3"},
        {"%2:*d", {0, 0, 3, 9}, "  9"},
        {"%g|%g|%G|%g", {0.5, 1e20, 1e-5, -2.5}, "0,5|1E020|1E-005|-2,5"},
        {"%.3g|%g", {3.14159, 1.0 / 3.0}, "3,14|0,333333333333333"},
        {"%e|%.3e|%E",
         {1234.5, 1234.5, -0.00012},
         "1,23450000000000E+003|1,23E+003|-1,20000000000000E-004"},
        {"%f|%.0f|%.3f|%f", {3.14159, 2.5, -0.0004, 1e20}, "3,14|3|0,000|1E020"},
        {"%n|%.1n|%n", {1234567.891, -1234.56, 0.5}, "1.234.567,89|-1.234,6|0,50"},
        {"%m|%m|%.0m", {1234.5, Currency{-5000}, Currency{25000}}, "1.234,50 €|-0,50 €|2 €"},
        {"%f|%g", {Currency{12345}, Currency{-12345678}}, "1,23|-1234,5678"},
        {"%g|%f|%e", {NAN, INFINITY, -INFINITY}, "NAN|INF|-INF"},
        {"%s|%.2s|%s|%s|%s|%s",
         {utf8, "abc", 'x', u'ä', utf16, u"wörter"},
         "grün|ab|x|ä|blau|wörter"},
        {"[%6s][%-6s]", {"ab", "ab"}, "[    ab][ab    ]"},
        {"%p|%p", {reinterpret_cast<const void*>(0x12AB), nullptr}, "000012AB|00000000"},
    };
    for (const FormatCase& c : cases) { EXPECT_EQ(Format(c.Format, c.Args), c.Text) << c.Format; }
}

TEST_F(FormatTest, ReadsBraceListsOfMixedArguments) {
    EXPECT_EQ(Format("%s=%d (%g)", {"n", 3, 0.25}), "n=3 (0,25)");
}

struct FormatErrorCase {
    const char* Format;
    std::vector<TVarRec> Args;
    const char* Message;
};

TEST_F(FormatTest, RaisesConvertErrors) {
    // The specifier is checked before arguments are counted, so %k with no arguments is reported
    // invalid and not as missing; the missing-argument message quotes only the first 31 characters
    // of a long format.
    const std::vector<FormatErrorCase> cases = {
        {"%d", {"x"}, "Format '%d' invalid or incompatible with argument"},
        {"%s", {1}, "Format '%s' invalid or incompatible with argument"},
        {"%d", {1.5}, "Format '%d' invalid or incompatible with argument"},
        {"%f", {1}, "Format '%f' invalid or incompatible with argument"},
        {"%p", {1}, "Format '%p' invalid or incompatible with argument"},
        {"%d", {true}, "Format '%d' invalid or incompatible with argument"},
        {"%k", {1}, "Format '%k' invalid or incompatible with argument"},
        {"%k", {}, "Format '%k' invalid or incompatible with argument"},
        {"abc%", {1}, "Format 'abc%' invalid or incompatible with argument"},
        {"%5", {1}, "Format '%5' invalid or incompatible with argument"},
        {"%.d", {1}, "Format '%.d' invalid or incompatible with argument"},
        {"%*d", {"x", 1}, "Format '%*d' invalid or incompatible with argument"},
        {"%99999999999d", {1}, "Format '%99999999999d' has a width or precision over 65535"},
        {"%2147483647d", {1}, "Format '%2147483647d' has a width or precision over 65535"},
        {"%65536s", {"x"}, "Format '%65536s' has a width or precision over 65535"},
        {"%.65536f", {1.5}, "Format '%.65536f' has a width or precision over 65535"},
        {"%*d", {65536, 1}, "Format '%*d' has a width or precision over 65535"},
        {"%.*d", {2147483647, 1}, "Format '%.*d' has a width or precision over 65535"},
        {"%d %d", {1}, "No argument for format '%d %d'"},
        {"%*d", {}, "No argument for format '%*d'"},
        {"%3:d", {1, 2, 3}, "No argument for format '%3:d'"},
        {"The quick brown fox jumps over the lazy dog %d",
         {},
         "No argument for format 'The quick brown fox jumps over '"},
    };
    for (const FormatErrorCase& c : cases) {
        try {
            Format(c.Format, c.Args);
            ADD_FAILURE() << c.Format << " raised nothing";
        } catch (const EConvertError& e) { EXPECT_EQ(e.Message(), c.Message); }
    }
}

// 65535 is the largest width or precision accepted, and each yields a result exactly that many
// UTF-16 units long.
TEST_F(FormatTest, TheLargestWidthAndPrecisionAreStillTaken) {
    EXPECT_EQ(Format("%65535d", {1}).u16().size(), 65535u);
    EXPECT_EQ(Format("%.65535d", {1}).u16().size(), 65535u);
}

} // namespace
} // namespace vantrel
