/*
 * Tests of the formatting functions for floating values, currency, booleans and dates under a
 * settings fixture; the expected texts show a comma as decimal separator, a dot between thousands
 * and a euro sign after the amount. Tests change single fields of FormatSettings() to check that
 * each function reads those settings when it is called. Dates are counted in days, with the time
 * as the fraction of a day.
 */
#include <vantrel/platform/rtl/SysUtils.h>

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "SettingsFixture.h"

namespace vantrel {
namespace {

// One parameter of the FloatToStr test: a value and the exact text expected for it.
struct FloatCase {
    Extended Value;
    const char* Text;
};

class FloatToStrTest : public test::GermanSettingsTest,
                       public ::testing::WithParamInterface<FloatCase> {};

TEST_P(FloatToStrTest, GivesGeneralFormatWith15Digits) {
    // Switched to a dot so that one set of expected texts serves every value.
    FormatSettings().DecimalSeparator = ".";
    EXPECT_EQ(FloatToStr(GetParam().Value), GetParam().Text);
}

// Plain form reaches down to 0.0001 and up to 15 integer digits, while 1E-5 and 1E15 take exponent
// form. Values round to 15 significant digits, so 2/3 ends in 7, 1e15+5 keeps a last digit of 1,
// and 9.9999999999999999e15 becomes 1E16. Negative zero prints as "0", and NaN and the infinities
// print as words.
INSTANTIATE_TEST_SUITE_P(
    Values, FloatToStrTest,
    ::testing::Values(FloatCase{0.0001, "0.0001"}, FloatCase{0.00001, "1E-5"},
                      FloatCase{1e15, "1E15"}, FloatCase{999999999999999.0, "999999999999999"},
                      FloatCase{123456789012345.0, "123456789012345"},
                      FloatCase{2.0 / 3.0, "0.666666666666667"},
                      FloatCase{1.0 / 3.0, "0.333333333333333"}, FloatCase{-2.5, "-2.5"},
                      FloatCase{0.0, "0"}, FloatCase{-0.0, "0"}, FloatCase{1.0, "1"},
                      FloatCase{100.0, "100"}, FloatCase{1.5e-10, "1.5E-10"},
                      FloatCase{-1.25e20, "-1.25E20"}, FloatCase{9.9999999999999999e15L, "1E16"},
                      FloatCase{0.1, "0.1"}, FloatCase{1e15 + 5, "1.00000000000001E15"},
                      FloatCase{std::numeric_limits<Extended>::quiet_NaN(), "NAN"},
                      FloatCase{std::numeric_limits<Extended>::infinity(), "INF"},
                      FloatCase{-std::numeric_limits<Extended>::infinity(), "-INF"}));

TEST_F(FloatToStrTest, UsesTheDecimalSeparatorOfTheSettings) {
    // Without an override, the fixture's comma is used.
    EXPECT_EQ(FloatToStr(-2.5), "-2,5");
}

using CurrencyTest = test::GermanSettingsTest;

TEST_F(CurrencyTest, FollowsTheSettings) {
    struct Case {
        std::int64_t Scaled;
        const char* Text;
    };
    // The integers are the amount times 10000, so 12345000 is 1234.5. At two decimals 125 (0.0125)
    // and 135 (0.0135) fall to 0,01, the exact halves 150 and 250 go to the even cent, and 251
    // goes up. -49 rounds to zero and loses its sign. INT64_MIN, -922337203685477.5808, still
    // formats.
    const Case cases[] = {
        {12345000, "1.234,50 €"},
        {-5000, "-0,50 €"},
        {0, "0,00 €"},
        {1234567890123, "123.456.789,01 €"},
        {125, "0,01 €"},
        {135, "0,01 €"},
        {150, "0,02 €"}, // ties to even
        {250, "0,02 €"},
        {251, "0,03 €"},
        {-250, "-0,02 €"},
        {-49, "0,00 €"}, // rounds to zero: not negative
        {INT64_MIN, "-922.337.203.685.477,58 €"},
    };
    for (const Case& c : cases) EXPECT_EQ(CurrToStr(Currency{c.Scaled}), c.Text) << c.Scaled;
}

TEST_F(CurrencyTest, HonoursDecimalsAndAnEmptyThousandSeparator) {
    FormatSettings().ThousandSeparator = "";
    FormatSettings().CurrencyDecimals = 0;
    // With no decimals, 1234.5 rounds to the even 1234 while 1235.5 goes to 1236, and the empty
    // separator leaves the digits ungrouped.
    EXPECT_EQ(CurrToStr(Currency{12345000}), "1234 €");
    EXPECT_EQ(CurrToStr(Currency{12355000}), "1236 €");
    // Six decimals pad the four stored ones with zeros: 1234.5678 becomes "1234,567800".
    FormatSettings().CurrencyDecimals = 6;
    EXPECT_EQ(CurrToStr(Currency{12345678}), "1234,567800 €");
}

TEST_F(CurrencyTest, PlacesSymbolAndSignByTheModes) {
    FormatSettings().CurrencyString = "$";
    FormatSettings().DecimalSeparator = ".";
    const char* const positive[4] = {"$1.10", "1.10$", "$ 1.10", "1.10 $"};
    // CurrencyFormat 0 to 3 puts the symbol before or after the amount, with or without a space.
    for (std::uint8_t mode = 0; mode < 4; ++mode) {
        FormatSettings().CurrencyFormat = mode;
        EXPECT_EQ(CurrToStr(Currency{11000}), positive[mode]) << int(mode);
    }
    const char* const negative[16] = {
        "($1.10)", "-$1.10",  "$-1.10",  "$1.10-",  "(1.10$)", "-1.10$",  "1.10-$",   "1.10$-",
        "-1.10 $", "-$ 1.10", "1.10 $-", "$ 1.10-", "$ -1.10", "1.10- $", "($ 1.10)", "(1.10 $)"};
    // Each NegCurrFormat from 0 to 15 picks one place for the sign or parentheses, the symbol and
    // the space; the table is indexed by the mode.
    for (std::uint8_t mode = 0; mode < 16; ++mode) {
        FormatSettings().NegCurrFormat = mode;
        EXPECT_EQ(CurrToStr(Currency{-11000}), negative[mode]) << int(mode);
    }
}

TEST(BoolToStrTest, GivesTrueOrFalse) {
    EXPECT_EQ(BoolToStr(true), "True");
    EXPECT_EQ(BoolToStr(false), "False");
}

using DateTimeTest = test::GermanSettingsTest;

TEST_F(DateTimeTest, RendersTheSettingsPatterns) {
    // The whole part of the sum is the day and the fraction the time; the settings give
    // day.month.year and a 24-hour clock.
    const TDateTime afternoon = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
    EXPECT_EQ(DateToStr(afternoon), "05.03.2024");
    EXPECT_EQ(TimeToStr(afternoon), "14:07:09");
    EXPECT_EQ(DateTimeToStr(afternoon), "05.03.2024 14:07:09");
}

TEST_F(DateTimeTest, LeavesOutTheTimeAtExactlyMidnight) {
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5)), "05.03.2024");
    // Only an exactly zero fraction drops the time; one millisecond past midnight already prints
    // it, cut down to whole seconds.
    EXPECT_EQ(DateTimeToStr(EncodeDate(2024, 3, 5) + EncodeTime(0, 0, 0, 1)),
              "05.03.2024 00:00:00");
}

TEST_F(DateTimeTest, EncodesDaysSince18991230) {
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(1970, 1, 1), UnixDateDelta);
    // 29 February 2000 is day 36585, and six hours are a quarter of a day.
    EXPECT_EQ(EncodeDate(2000, 2, 29), 36585.0);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
}

TEST_F(DateTimeTest, RendersEveryToken) {
    TFormatSettings& fs = FormatSettings();
    for (int i = 0; i < 12; ++i) {
        fs.ShortMonthNames[i] = "m" + std::to_string(i + 1);
        fs.LongMonthNames[i] = "month" + std::to_string(i + 1);
    }
    for (int i = 0; i < 7; ++i) {
        fs.ShortDayNames[i] = "d" + std::to_string(i);
        fs.LongDayNames[i] = "day" + std::to_string(i);
    }
    fs.TimeAMString = "AM";
    fs.TimePMString = "PM";
    // Day names are indexed from 0 for Sunday, so this Sunday gives "d0"; the Wednesday below
    // gives "day3". Month names start at 0 for January.
    const TDateTime morning = EncodeDate(2009, 1, 4) + EncodeTime(0, 5, 7, 0); // a Sunday
    const TDateTime evening = EncodeDate(2024, 11, 27) + EncodeTime(23, 59, 59, 999);
    struct Case {
        const char* Pattern;
        TDateTime Value;
        const char* Text;
    };
    // Single y gives the last digit of the year; h is 12-hour, so 0 shows as 12; t is the first
    // letter of the AM/PM string. Quoted text is copied as is, '' gives one quote inside or
    // outside quotes, and an unclosed quote runs to the end. 23:59:59.999 shows that seconds are
    // cut, not rounded up.
    const Case cases[] = {
        {"d dd ddd dddd", morning, "4 04 d0 day0"},
        {"M MM MMM MMMM", morning, "1 01 m1 month1"},
        {"y yy yyyy", morning, "9 09 2009"},
        {"h hh H HH m mm s ss t tt", morning, "12 12 0 00 5 05 7 07 A AM"},
        {"h:mm tt|HH:mm:ss", evening, "11:59 PM|23:59:59"},
        {"dddd, d. MMMM yyyy", evening, "day3, 27. month11 2024"},
        {"'d' dd 'o''clock' '' x", evening, "d 27 o'clock ' x"},
        {"'unterminated", evening, "unterminated"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.Pattern, c.Value), c.Text) << c.Pattern;
}

TEST_F(DateTimeTest, CountsDaysBefore1899Backwards) {
    // For a negative value the whole part counts days back while the fraction still adds time
    // forward: -1.25 is 29.12.1899 at 06:00, not 18:00 the day before.
    EXPECT_EQ(DateTimeToStr(-1.25), "29.12.1899 06:00:00");
    // A date long before 1899 comes back unchanged through EncodeDate and DateToStr.
    EXPECT_EQ(DateToStr(EncodeDate(1601, 1, 1)), "01.01.1601");
}

} // namespace
} // namespace vantrel
