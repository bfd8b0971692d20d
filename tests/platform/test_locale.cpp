/*
 * Tests GetLocaleFormatSettings, which builds TFormatSettings from a named POSIX locale. The
 * settings for a few installed locales are compared with a fixed table. DateToStr, TimeToStr and
 * CurrToStr under those settings are compared with what strftime_l and strfmon_l give for the same
 * locale. Each parameterised test saves the global FormatSettings in SetUp and restores it in
 * TearDown, because the rendering tests overwrite it.
 */
#include <vantrel/platform/rtl/Locale.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <monetary.h>

#include <gtest/gtest.h>

#include <vantrel/platform/rtl/SysUtils.h>

namespace vantrel {
namespace {

struct LocaleCase {
    const char* Name;
    const char* DecimalSeparator;
    const char* ThousandSeparator;
    const char* CurrencyString;
    int CurrencyFormat;
    int NegCurrFormat;
    const char* ShortDateFormat;
    const char* LongTimeFormat;
};

// The locales the test machine generates.
const LocaleCase LocaleCases[] = {
    {"de_DE.UTF-8", ",", ".", "€", 3, 8, "dd.MM.yyyy", "HH:mm:ss"},
    {"en_US.UTF-8", ".", ",", "$", 0, 1, "MM/dd/yyyy", "hh:mm:ss tt"},
    {"fr_FR.UTF-8", ",", "\u202F", "€", 3, 8, "dd/MM/yyyy", "HH:mm:ss"},
    {"C", ".", "", "", 0, 1, "MM/dd/yy", "HH:mm:ss"},
};

class LocaleTest : public ::testing::TestWithParam<LocaleCase> {
protected:
    void SetUp() override { FSaved = FormatSettings(); }
    void TearDown() override { FormatSettings() = FSaved; }

private:
    TFormatSettings FSaved;
};

TEST_P(LocaleTest, TakesTheSettingsFromTheLocale) {
    const LocaleCase& c = GetParam();
    const TFormatSettings s = GetLocaleFormatSettings(c.Name);
    EXPECT_EQ(s.DecimalSeparator, c.DecimalSeparator);
    EXPECT_EQ(s.ThousandSeparator, c.ThousandSeparator);
    EXPECT_EQ(s.CurrencyString, c.CurrencyString);
    EXPECT_EQ(s.CurrencyFormat, c.CurrencyFormat);
    EXPECT_EQ(s.NegCurrFormat, c.NegCurrFormat);
    EXPECT_EQ(s.CurrencyDecimals, 2);
    EXPECT_EQ(s.ShortDateFormat, c.ShortDateFormat);
    EXPECT_EQ(s.LongTimeFormat, c.LongTimeFormat);
}

// The rendered patterns give the text the C library gives for the locale's own formats.
TEST_P(LocaleTest, RendersDatesAsTheLocaleDoes) {
    // newlocale returns a null locale_t when the locale is not generated on the machine, so the
    // test stops there.
    const locale_t locale = newlocale(LC_ALL_MASK, GetParam().Name, locale_t(nullptr));
    ASSERT_NE(locale, locale_t(nullptr)) << "locale not installed";
    FormatSettings() = GetLocaleFormatSettings(GetParam().Name);
    // The aggregate fills seconds, minutes, hours, day of month, zero-based month and years since
    // 1900, in that order. That is why year and month are shifted before EncodeDate.
    const std::tm times[] = {{9, 7, 14, 5, 2, 124, 2, 0, 0, 0, nullptr},
                             {0, 0, 0, 31, 11, 99, 5, 0, 0, 0, nullptr}};
    for (const std::tm& t : times) {
        const TDateTime value = EncodeDate(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday) +
                                EncodeTime(t.tm_hour, t.tm_min, t.tm_sec, 0);
        char expected[64];
        // %x and %X are the locale's own date and time formats, which DateToStr and TimeToStr must
        // reproduce.
        strftime_l(expected, sizeof expected, "%x", &t, locale);
        EXPECT_EQ(DateToStr(value), expected);
        strftime_l(expected, sizeof expected, "%X", &t, locale);
        EXPECT_EQ(TimeToStr(value), expected);
    }
    freelocale(locale);
}

TEST_P(LocaleTest, RendersAmountsAsTheLocaleDoes) {
    const locale_t locale = newlocale(LC_ALL_MASK, GetParam().Name, locale_t(nullptr));
    ASSERT_NE(locale, locale_t(nullptr)) << "locale not installed";
    FormatSettings() = GetLocaleFormatSettings(GetParam().Name);
    for (const double amount : {1234.5, -1234.5, 0.25, -987654.32}) {
        char expected[64];
        strfmon_l(expected, sizeof expected, locale, "%n", amount);
        // Currency holds four implied decimal places, so 1234.5 becomes llround(12345000.0) =
        // 12345000. "%n" is the locale's national currency format.
        EXPECT_EQ(CurrToStr(Currency{std::llround(amount * 10000)}), expected) << amount;
    }
    freelocale(locale);
}

// Names each instance by the first two characters of the locale, so "C" stays "C".
INSTANTIATE_TEST_SUITE_P(Locales, LocaleTest, ::testing::ValuesIn(LocaleCases),
                         [](const auto& info) {
                             return std::string(info.param.Name).substr(0, 2);
                         });

// A locale that is not installed falls back to the C locale's settings.
TEST(LocaleSettingsTest, UseTheCLocaleForALocaleThatIsNotInstalled) {
    const TFormatSettings s = GetLocaleFormatSettings("xx_XX.UTF-8");
    EXPECT_EQ(s.ShortDateFormat, "MM/dd/yy");
    EXPECT_EQ(s.DecimalSeparator, ".");
}

// An empty name takes the user's locale from the environment. LC_ALL is set only for the call and
// restored before any expectation, since a failing expectation could otherwise leave it changed.
// LongMonthNames is indexed from 0, so [2] is the third month.
TEST(LocaleSettingsTest, FollowTheEnvironmentForTheUsersLocale) {
    const char* saved = std::getenv("LC_ALL");
    const std::string restore = saved ? saved : "";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    const TFormatSettings s = GetLocaleFormatSettings("");
    if (saved)
        setenv("LC_ALL", restore.c_str(), 1);
    else
        unsetenv("LC_ALL");
    EXPECT_EQ(s.CurrencyString, "€");
    EXPECT_EQ(s.ShortDateFormat, "dd.MM.yyyy");
    EXPECT_EQ(s.LongMonthNames[2], "März");
}

} // namespace
} // namespace vantrel
