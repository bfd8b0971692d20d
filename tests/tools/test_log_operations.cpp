/*
 * Tests the log tool's argument parsers, each of which throws EUsageError on any text it does not
 * accept whole. Also checks the operation table: unique names, lookup by name returning the
 * table's own entry, and argument counts in order. Date parsing runs in a fixed time zone set by
 * the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <set>

#include "tools/log/LogOperations.h"

using namespace vantrel;
using namespace vantrel::logtool;

TEST(LogArguments, Integers) {
    // Hex is read as 32 bits and reinterpreted, so 0xFFFFFFFF is -1. The minimum is written as
    // -2147483647 - 1 because the literal 2147483648 alone does not fit an int.
    const std::pair<const char*, std::int32_t> good[] = {
        {"42", 42},
        {"-7", -7},
        {"0", 0},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"0x10", 16},
        {"0XfF", 255},
        {"0xFFFFFFFF", -1},
    };
    for (const auto& [text, value] : good) EXPECT_EQ(ParseInteger(text), value) << text;
    for (const char* text :
         {"", "4.5", "2147483648", "+1", "0x", "12a", "0x100000000", " 1", "1,000", "-0x1"})
        EXPECT_THROW(ParseInteger(text), EUsageError) << text;
}

TEST(LogArguments, Cardinals) {
    // Covers the whole unsigned 32-bit range, decimal or hex, with no sign allowed.
    EXPECT_EQ(ParseCardinal("4294967295"), 4294967295u);
    EXPECT_EQ(ParseCardinal("0xdeadBEEF"), 0xDEADBEEFu);
    EXPECT_EQ(ParseCardinal("0"), 0u);
    for (const char* text : {"-1", "4294967296", "0x1FFFFFFFF", "x10", ""})
        EXPECT_THROW(ParseCardinal(text), EUsageError) << text;
}

TEST(LogArguments, FloatsUseTheDotInEveryLocale) {
    EXPECT_EQ(ParseFloat("0.5"), 0.5);
    EXPECT_EQ(ParseFloat("-2.5e3"), -2500.0);
    EXPECT_EQ(ParseFloat("1E-5"), 1e-5);
    EXPECT_EQ(ParseFloat("7"), 7.0);
    EXPECT_TRUE(std::isinf(ParseFloat("inf")));
    for (const char* text : {"1,5", "abc", "", "0x1p3", "1.5x", "+1"})
        EXPECT_THROW(ParseFloat(text), EUsageError) << text;
}

TEST(LogArguments, CurrencyAmountsAreExact) {
    // Scaled holds the amount times 10000, so at most four decimals are allowed: 0.0001 is 1.
    // 922337203685477 times 10000 still fits an int64, while 922337203685478 would reach
    // 9223372036854780000 and overflow.
    const std::pair<const char*, std::int64_t> good[] = {
        {"12.34", 123400}, {"-0.5", -5000},           {"7", 70000},
        {"0.0001", 1},     {"-1234.5678", -12345678}, {"922337203685477", 9223372036854770000},
    };
    for (const auto& [text, scaled] : good) EXPECT_EQ(ParseCurrency(text).Scaled, scaled) << text;
    for (const char* text :
         {"1.23456", "1.", ".5", "1,5", "--1", "-", "", "1.-5", "922337203685478", "1e3", "+1"})
        EXPECT_THROW(ParseCurrency(text), EUsageError) << text;
}

TEST(LogArguments, Booleans) {
    EXPECT_TRUE(ParseBoolean("true"));
    EXPECT_TRUE(ParseBoolean("TRUE"));
    EXPECT_FALSE(ParseBoolean("False"));
    for (const char* text : {"yes", "1", "", "truth"})
        EXPECT_THROW(ParseBoolean(text), EUsageError) << text;
}

class LogDateTimes : public testing::Test {
protected:
    // A fixed zone one hour east of UTC, without daylight saving.
    void SetUp() override {
        // The previous TZ is kept so TearDown can restore it. "CET-1" is the POSIX form for one
        // hour east with no daylight rule, and tzset applies it.
        if (const char* tz = std::getenv("TZ")) FOldTz = tz;
        ::setenv("TZ", "CET-1", 1);
        ::tzset();
    }
    void TearDown() override {
        if (FOldTz)
            ::setenv("TZ", FOldTz->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    std::optional<std::string> FOldTz;
};

TEST_F(LogDateTimes, Iso8601) {
    const double hour = 1.0 / 24;
    // Days since 1899-12-30, with the time as a fraction. Text without a zone is local time. Z is
    // UTC, so 12:00Z is 13:00 here, one hour more; -0130 puts 12:00 at 13:30 UTC, which is 14:30
    // local. Fractions keep milliseconds only, so .1239 gives .123. Before day 0 the time counts
    // away from zero: 06:00 on day -1 is -1.25.
    const std::pair<const char*, double> good[] = {
        {"2025-01-01", 45658.0},
        {"2025-01-01T12:00:00", 45658.5},
        {"2025-01-01 12:00", 45658.5},
        {"2025-01-01T12:00:00.250", 45658.5 + 0.25 / 86400},
        {"2025-01-01T12:00:00,5", 45658.5 + 0.5 / 86400},
        {"2025-01-01T12:00:00.1239", 45658.5 + 0.123 / 86400},
        {"2024-02-29", 45351.0},
        {"1899-12-30", 0.0},
        {"1899-12-29T06:00", -1.25},
        {"2025-01-01T12:00:00Z", 45658.5 + hour},
        {"2025-01-01T12:00:00+01:00", 45658.5},
        {"2025-01-01T12:00:00-0130", 45658.5 + 2.5 * hour},
        {"2025-01-01T23:30+00", 45659.0 + 0.5 * hour},
    };
    for (const auto& [text, value] : good) EXPECT_NEAR(ParseDateTime(text), value, 1e-9) << text;
    for (const char* text :
         {"2025-13-01", "2025-02-30", "2023-02-29", "2025-01-01T24:00", "2025/01/01",
          "2025-01-01T12", "2025-01-01T12:00:60", "2025-1-01", "25-01-01", "2025-01-01T12:00:00.",
          "2025-01-01X12:00", "2025-01-01T12:00:00+1", "2025-01-01T12:00:00+01:60", "2025-01-01Z",
          "2025-01-01T12:00 ", "", "0000-01-01"})
        EXPECT_THROW(ParseDateTime(text), EUsageError) << text;
}

TEST(LogOperationTable, NamesAreUniqueAndFound) {
    std::set<std::string_view> names;
    for (const auto& op : LogOperations()) {
        EXPECT_TRUE(names.insert(op.Name).second) << op.Name;
        EXPECT_EQ(FindLogOperation(op.Name), &op);
        // A negative MaxArgs is exempt from the order check.
        EXPECT_TRUE(op.MaxArgs < 0 || op.MinArgs <= op.MaxArgs) << op.Name;
        EXPECT_FALSE(op.Function.empty()) << op.Name;
    }
    EXPECT_EQ(FindLogOperation("no-such-operation"), nullptr);
}
