/*
 * Applying a TLocale swaps the separators that number formatting and parsing use, and restoring
 * brings the earlier ones back. The locale picks up the current separators when constructed, so it
 * must be created after the fixture's SetUp and before Apply.
 */
#include "kernel/Locale.h"
#include "kernel/Number.h"
#include "kernel/Parameter.h"

#include <gtest/gtest.h>

namespace {

// A user locale with "," as decimal separator, put back after each test.
class CommaLocale : public ::testing::Test {
protected:
    void SetUp() override { CurrentNumberFormat() = {',', '.'}; }
    void TearDown() override { CurrentNumberFormat() = {}; }
};

} // namespace

TEST_F(CommaLocale, ApplySwitchesToPointAndRestoreSwitchesBack) {
    TLocale locale;
    EXPECT_EQ(locale.SavedDecimal, ',');
    EXPECT_EQ(locale.SavedThousand, '.');
    EXPECT_EQ(FloatToText(2.5), "2,5");

    TParameter p;
    p.Unit = "V";
    p.SetBase(1.5);
    locale.Apply();
    EXPECT_EQ(FloatToText(2.5), "2.5");
    // The value was set before Apply, yet the text follows the separator in force at this call.
    EXPECT_EQ(p.ToText(), "1.5 V");
    double value = 0;
    EXPECT_TRUE(ParseFloatText("0.25", value));
    EXPECT_EQ(CurrentNumberFormat().Thousand, ',');
    locale.Restore();
    EXPECT_EQ(FloatToText(2.5), "2,5");
    EXPECT_EQ(p.ToText(), "1,5 V");
    EXPECT_EQ(CurrentNumberFormat().Thousand, '.');
}

TEST_F(CommaLocale, OwnSeparators) {
    TComponent owner;
    TLocale* locale = Make<TLocale>(&owner);
    // A semicolon is neither the comma in force nor the point, so "0;5" proves that the locale's
    // own separator was used.
    locale->SetDecimal(';');
    locale->SetThousand(' ');
    locale->Apply();
    EXPECT_EQ(FloatToText(0.5), "0;5");
    locale->Restore();
    EXPECT_EQ(FloatToText(0.5), "0,5");
}
