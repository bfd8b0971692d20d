#pragma once
// Test fixture: known format settings for the duration of a test, restored afterwards.
#include <gtest/gtest.h>

#include <vantrel/platform/rtl/SysUtils.h>

namespace vantrel::test {

/// German conventions: "," decimals, "." thousands, "1.234,50 €", "-0,50 €", dd.MM.yyyy HH:mm:ss.
class GermanSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSaved = FormatSettings();
        TFormatSettings& fs = FormatSettings();
        fs.DecimalSeparator = ",";
        fs.ThousandSeparator = ".";
        fs.CurrencyString = "€";
        fs.CurrencyFormat = 3;
        fs.NegCurrFormat = 8;
        fs.CurrencyDecimals = 2;
        fs.ShortDateFormat = "dd.MM.yyyy";
        fs.LongTimeFormat = "HH:mm:ss";
        fs.TimeAMString = "";
        fs.TimePMString = "";
    }
    void TearDown() override { FormatSettings() = FSaved; }

private:
    TFormatSettings FSaved;
};

/// "." decimals, the other settings as they are.
class PointDecimalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FSaved = FormatSettings();
        FormatSettings().DecimalSeparator = ".";
    }
    void TearDown() override { FormatSettings() = FSaved; }

private:
    TFormatSettings FSaved;
};

} // namespace vantrel::test
