/*
 * Checks FloatToStr against a table of values under the German settings fixture, then checks that
 * the settings' decimal separator is used. The table covers rounding to 15 significant digits, the
 * switch to exponent form for small and large magnitudes, negative zero, NaN and the infinities.
 */
#include "platform/rtl/SysUtils.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "SettingsFixture.h"

namespace vantrel {
namespace {

struct FloatCase {
    Extended Value;
    const char* Text;
};

class FloatToStrTest : public test::GermanSettingsTest, public ::testing::WithParamInterface<FloatCase> {};

TEST_P(FloatToStrTest, GivesGeneralFormatWith15Digits) {
    // The fixture sets ",", so the point is forced here so the table texts can use "."; TearDown
    // restores the saved settings afterwards.
    FormatSettings().DecimalSeparator = ".";
    EXPECT_EQ(FloatToStr(GetParam().Value), GetParam().Text);
}

// For example, 1e15 + 5 has 16 digits and rounds at the fifteenth to 1.00000000000001E15, while
// 0.0001 stays fixed but 0.00001 becomes 1E-5.
INSTANTIATE_TEST_SUITE_P(
    Values, FloatToStrTest,
    ::testing::Values(FloatCase{0.0001, "0.0001"}, FloatCase{0.00001, "1E-5"}, FloatCase{1e15, "1E15"},
                      FloatCase{999999999999999.0, "999999999999999"},
                      FloatCase{123456789012345.0, "123456789012345"},
                      FloatCase{2.0 / 3.0, "0.666666666666667"}, FloatCase{1.0 / 3.0, "0.333333333333333"},
                      FloatCase{-2.5, "-2.5"}, FloatCase{0.0, "0"}, FloatCase{-0.0, "0"}, FloatCase{1.0, "1"},
                      FloatCase{100.0, "100"}, FloatCase{1.5e-10, "1.5E-10"}, FloatCase{-1.25e20, "-1.25E20"},
                      FloatCase{9.9999999999999999e15L, "1E16"}, FloatCase{0.1, "0.1"},
                      FloatCase{1e15 + 5, "1.00000000000001E15"},
                      FloatCase{std::numeric_limits<Extended>::quiet_NaN(), "NAN"},
                      FloatCase{std::numeric_limits<Extended>::infinity(), "INF"},
                      FloatCase{-std::numeric_limits<Extended>::infinity(), "-INF"}));

// No override here, so the fixture's "," applies.
TEST_F(FloatToStrTest, UsesTheDecimalSeparatorOfTheSettings) { EXPECT_EQ(FloatToStr(-2.5), "-2,5"); }

} // namespace
} // namespace vantrel
