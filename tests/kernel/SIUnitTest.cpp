/*
 * Checks how numeric variables clamp, scale and print a value with an SI prefix. A prefix is an
 * index from 0 to 8 standing for 10^(3 * prefix - 12), so 4 is the bare unit and 3 is milli. The
 * variants keep the value as a double, as an integer count of prefix units, or as an entry of a
 * table that a free value can replace. Range, scale and index act on one another, so many cases
 * change one and then read the others.
 */
#include "kernel/SIUnit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double Inf = std::numeric_limits<double>::infinity();
const double NaN = std::nan("");

} // namespace

TEST(SIVar, RangeAndPrefix) {
    TSIVar v;
    v.SetMinimum(5);
    // A maximum below the minimum is raised to it, so 2 becomes 5.
    v.SetMaximum(2);
    EXPECT_EQ(v.Maximum, 5);
    v.ResetRange();
    EXPECT_EQ(v.Minimum, -3.4e38);
    EXPECT_EQ(v.Maximum, 3.4e38);
    // The step to the next prefix comes just below 1000: 999.7 keeps prefix 4 and 999.8 takes 5.
    // Zero, NaN and tiny values end at 0, huge ones and infinity at 8.
    const std::pair<double, int> prefixes[] = {{0, 0},     {1e20, 8}, {1e-20, 0}, {999.7, 4},
                                               {999.8, 5}, {1000, 5}, {Inf, 8},   {NaN, 0}};
    for (const auto& [value, prefix] : prefixes) {
        v.SetValue(value);
        EXPECT_EQ(v.GetPrefix(), prefix) << value;
    }
}

TEST(SIVarLabel, Text) {
    struct Case {
        double Value;
        int Digits;
        const char* Unit;
        bool Ratio;
        const char* Text;
    };
    // A ratio below one is printed inverted, so 0.25 gives 1:4. The digits are significant ones,
    // and trailing zeros are dropped: 999.8 Hz moves to kilo as 0.9998 and rounds to 1 kHz. Beyond
    // the last prefix the number itself grows, so 1e20 Hz is 1e8 THz.
    const Case cases[] = {
        {2500, 2, "B/s", false, "2.5 kB/s"},
        {0, 3, "V", false, "0 V"},
        {0.25, 3, "", true, "1:4"},
        {4, 3, "", true, "4:1"},
        {12345, 3, "", true, "12300:1"}, // negative decimals round to hundreds
        {0.0123, 3, "V", false, "12.3 mV"},
        {1500, 3, "V", false, "1.5 kV"},
        {999.8, 3, "Hz", false, "1 kHz"},
        {1e20, 3, "Hz", false, "100000000 THz"},
        {1.5e-22, 3, "F", false, "1.5E-10 pF"}, // the exponent keeps its digits
        {-0.00025, 2, "A", false, "-250 uA"},
        {1234.5678, 10, "Hz", false, "1.2345678 kHz"},
        {Inf, 3, "Hz", false, "INF THz"},
        {NaN, 3, "Hz", false, "NAN pHz"},
    };
    for (const auto& c : cases) {
        TSIVarLabel label(c.Unit);
        label.SetDigits(c.Digits);
        label.Ratio = c.Ratio;
        label.SetValue(c.Value);
        EXPECT_EQ(label.GetText(), c.Text) << c.Value;
    }
}

TEST(SIVarLabel, BlankLeadingTextAndDigits) {
    // Until a value is set, the label shows its blank text, without number or unit.
    TSIVarLabel label("B/s", "-");
    label.SetDigits(2);
    EXPECT_EQ(label.GetText(), "-");
    label.LeadingText = "v1.0 ";
    label.Separator = "";
    label.SetValue(100);
    EXPECT_EQ(label.GetText(), "v1.0 100B/s");
    // SetDigits clamps to 1..15, but a direct write to the field does not, so GetText has to cope
    // with any number there.
    label.SetDigits(0);
    EXPECT_EQ(label.Digits, 1);
    label.SetDigits(40);
    EXPECT_EQ(label.Digits, 15);
    label.Digits = -7; // a stray field value still gives a text
    EXPECT_FALSE(label.GetText().empty());
}

TEST(SIVarScale, ValueIsScaled) {
    TSIVarScale s("s/Div");
    s.Scale = 0.1;
    // Scale multiplies the value on the way in: 0.02 * 0.1 = 0.002, shown as 2 ms.
    s.SetValue(0.02);
    EXPECT_DOUBLE_EQ(s.GetValue(), 0.002);
    EXPECT_EQ(s.GetText(), "2 ms/Div");
}

TEST(SIVarIndex, IndexInUnitsOfThePrefix) {
    TSIVarIndex v(3, 1.0, "s");
    for (int i = 0; i < SIPrefixCount; ++i)
        EXPECT_EQ(v.Powers[i], std::pow(10.0, 3 * i - 12));
    EXPECT_EQ(v.GetPrefix(), 3); // the fixed prefix for 0
    EXPECT_EQ(v.GetText(), "0 s");
    // Index counts units of the prefix, here 1e-3: 0.0025 is 2.5 units and rounds to 2, while
    // 0.0035 is 3.5 and rounds to 4.
    v.SetValue(0.0025);
    EXPECT_EQ(v.Index, 2); // halves to even
    EXPECT_DOUBLE_EQ(v.GetValue(), 0.002);
    v.SetValue(0.0035);
    EXPECT_EQ(v.Index, 4);
    // Values beyond int32_t saturate and NaN becomes 0, since converting them straight to an
    // integer would be undefined behaviour.
    v.SetValue(1e30);
    EXPECT_EQ(v.Index, std::numeric_limits<int32_t>::max());
    v.SetValue(-Inf);
    EXPECT_EQ(v.Index, std::numeric_limits<int32_t>::min());
    v.SetValue(NaN);
    EXPECT_EQ(v.Index, 0);

    // The range is given in the variable's unit but limits the index too: 0.01 / 1e-3 = 10 and
    // -0.005 / 1e-3 = -5.
    v.SetMaximum(0.01);
    v.SetMinimum(-0.005);
    v.SetIndex(50);
    EXPECT_EQ(v.Index, 10);
    v.SetIndex(-50);
    EXPECT_EQ(v.Index, -5);
    v.SetIndex(7);
    EXPECT_EQ(v.Index, 7);
}

TEST(SIVarIndex, PrefixIsKeptToTheTable) {
    TSIVarIndex v(12);
    EXPECT_EQ(v.Prefix, 8);
    v.SetPrefix(-3);
    EXPECT_EQ(v.Prefix, 0);
    // A direct write skips the clamp of SetPrefix, so the readers limit the prefix themselves:
    // index 1 at prefix 8 reads 1e12.
    v.Prefix = 200;
    v.Index = 1;
    EXPECT_EQ(v.GetValue(), 1e12);
    v.Index = 0;
    EXPECT_EQ(v.GetPrefix(), 8);
}

TEST(SIVarTable, Steps) {
    // Step k is 1, 2 or 5 (by k % 3) times 10^(k / 3), so steps 0 to 6 run from 1 to 100.
    TSIVarTable clock = TSIVarTable::CreateSteps(4, 0, 7);
    clock.Unit = "Hz";
    EXPECT_EQ(clock.Table, (std::vector<double>{1, 2, 5, 10, 20, 50, 100}));
    EXPECT_TRUE(clock.TableInUse);
    clock.SetIndex(5);
    EXPECT_EQ(clock.GetValue(), 50);
    EXPECT_EQ(clock.GetText(), "50 Hz");
    clock.SetIndex(99);
    EXPECT_EQ(clock.Index, 6);
    clock.SetIndex(-1);
    EXPECT_EQ(clock.Index, 0);

    TSIVarTable t(4);
    t.SetCount(11);
    // Step 7 is 2 * 10^2 = 200, and eleven entries end with step 17, 500000.
    t.FillSteps(7);
    EXPECT_EQ(t.Table, (std::vector<double>{200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000,
                                            200000, 500000}));
    // The first step is capped at 8, whose value is 500.
    t.FillSteps(99);
    EXPECT_EQ(t.Table[0], 500);
}

TEST(SIVarTable, Span) {
    TSIVarTable t;
    t.Unit = "V/Div";
    // The lower bound picks the prefix: 0.001 is 1 in milli. The entries end at 5000, below the
    // upper bound of 10000, and the range follows the entries rather than the bounds asked for.
    t.SetSpan(0.001, 10);
    EXPECT_EQ(t.Prefix, 3);
    EXPECT_EQ(t.Table, (std::vector<double>{1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000}));
    EXPECT_DOUBLE_EQ(t.Minimum, 0.001);
    EXPECT_DOUBLE_EQ(t.Maximum, 5);
    t.TableInUse = true;
    t.SetIndex(0);
    EXPECT_EQ(t.GetText(), "1 mV/Div");
    t.SetIndex(11);
    EXPECT_EQ(t.GetText(), "5 V/Div");

    // Ten steps from 1 mV end at 1000 mV; the last step the bound reaches, 2 V, is left out, as 10
    // V is above.
    t.SetSpan(0.001, 2.5);
    EXPECT_EQ(t.Count(), 10);
    // A lower bound between steps goes up to the next one: 1.5 becomes 2.
    t.SetSpan(0.0015, 1);
    EXPECT_EQ(t.Table.front(), 2);
}

TEST(SIVarTable, SpanOutsideThePrefixes) {
    struct Case {
        double Low, High;
    };
    const Case cases[] = {{0, 10},    {-1, 5},  {NaN, 1}, {1, NaN},  {1e20, 1e21},
                          {1e-30, 1}, {1, Inf}, {10, 1},  {Inf, Inf}};
    for (const auto& c : cases) {
        // Starting at the last of 40 entries makes each shorter table pull the index back.
        // Whatever the bounds, prefix, count, index and range must stay within limits and the
        // value must not be NaN.
        TSIVarTable t = TSIVarTable::CreateSteps(4, 0, 40);
        t.SetIndex(39);
        t.SetSpan(c.Low, c.High);
        EXPECT_LE(t.Prefix, 8) << c.Low << " " << c.High;
        EXPECT_LE(t.Count(), 160) << c.Low << " " << c.High;
        EXPECT_TRUE(t.Index >= 0 && t.Index <= std::max(t.Count() - 1, 0))
            << c.Low << " " << c.High;
        EXPECT_LE(t.Minimum, t.Maximum);
        EXPECT_FALSE(std::isnan(t.GetValue()));
    }
    TSIVarTable t;
    t.SetSpan(-1, 10);
    EXPECT_EQ(t.Prefix, 0); // 1 pF and up
    EXPECT_EQ(t.Table.front(), 1);
    t.SetSpan(1e20, 1e21);
    EXPECT_EQ(t.Prefix, 8);
    EXPECT_EQ(t.Count(), 3);
}

TEST(SIVarTable, IndexFollowsAShrinkingTable) {
    TSIVarTable t = TSIVarTable::CreateSteps(4, 0, 12);
    t.SetIndex(11);
    // Shrinking the table moves the index to the new last entry, here 5; an empty table leaves it
    // at 0.
    t.SetCount(3);
    EXPECT_EQ(t.Index, 2);
    EXPECT_EQ(t.GetValue(), 5);
    t.SetIndex(2);
    t.SetTable({7, 8});
    EXPECT_EQ(t.Index, 1);
    EXPECT_EQ(t.GetValue(), 8);
    t.SetTable({});
    EXPECT_EQ(t.Index, 0);
    t.SetIndex(5);
    EXPECT_EQ(t.Index, 0);
    t.SetValue(3);
    EXPECT_EQ(t.GetValue(), 3);
    t.SetSpan(1, 1000);
    t.TableInUse = true;
    t.Index = 1000; // a stray index still reads an entry
    EXPECT_EQ(t.GetValue(), 500);
}

TEST(SIVarTable, FreeValueAndUpdateRange) {
    TSIVarTable t = TSIVarTable::CreateTable(4, {100, 50, 20});
    t.Scale = 2;
    // Changing Scale alone is followed by UpdateRange to refresh the limits: 20 * 2 = 40 and 100 *
    // 2 = 200, whatever the order of the entries.
    t.UpdateRange();
    EXPECT_EQ(t.Minimum, 40);
    EXPECT_EQ(t.Maximum, 200);
    t.SetIndex(1);
    EXPECT_EQ(t.GetValue(), 100);
    // A free value takes the table out of use but keeps Index, and it is still clipped to the
    // range, so 1000 becomes 200.
    t.SetValue(77);
    EXPECT_FALSE(t.TableInUse);
    EXPECT_EQ(t.GetValue(), 77);
    t.SetValue(1000);
    EXPECT_EQ(t.GetValue(), 200);
    EXPECT_EQ(t.Index, 1);
}

TEST(SIVarTable, SnapToTable) {
    struct Case {
        std::vector<double> Table;
        double X;
        bool Up;
        int Index;
    };
    const std::vector<double> up = {1, 2, 5, 10}, down = {10, 5, 2, 1};
    // Up means towards the larger value, not the larger index: from 3, up reaches 5, which is
    // index 2 in the rising table and 1 in the falling one. Beyond either end the nearest entry is
    // taken.
    const Case cases[] = {
        {up, 3, false, 1},     {up, 3, true, 2},     {up, 5, false, 2},    {up, 5, true, 2},
        {up, 0.5, false, 0},   {up, 0.5, true, 0},   {up, 20, false, 3},   {up, 20, true, 3},
        {down, 3, false, 2},   {down, 3, true, 1},   {down, 5, false, 1},  {down, 5, true, 1},
        {down, 0.5, false, 3}, {down, 0.5, true, 3}, {down, 20, false, 0}, {down, 20, true, 0},
        {{7}, 3, true, 0},     {{7}, 30, false, 0},
    };
    for (const auto& c : cases) {
        TSIVarTable t = TSIVarTable::CreateTable(3, c.Table);
        t.SetValue(c.X * 1e-3);
        EXPECT_TRUE(t.SnapToTable(c.Up));
        EXPECT_TRUE(t.TableInUse);
        EXPECT_EQ(t.Index, c.Index) << c.X << (c.Up ? " up" : " down") << " " << c.Table[0];
        // The table is already in use, so a second snap changes nothing and returns false.
        EXPECT_FALSE(t.SnapToTable(c.Up));
    }
}

TEST(SIVarTable, SnapTakesAnEntryEqualToTheValue) {
    TSIVarTable t;
    t.SetSpan(0.001, 10);
    // A factor of 3 gives products that binary floating point mostly cannot hold exactly. An
    // entry's own value must still snap to that entry in both directions, not to a neighbour.
    t.Scale = 3;
    t.UpdateRange();
    t.TableInUse = true;
    for (int i = 0; i < t.Count(); ++i) {
        t.SetIndex(i);
        const double entry = t.GetValue();
        t.SetValue(entry);
        t.SnapToTable(true);
        EXPECT_EQ(t.Index, i);
        t.SetValue(entry);
        t.SnapToTable(false);
        EXPECT_EQ(t.Index, i);
    }
    TSIVarTable empty;
    empty.SetValue(4);
    EXPECT_TRUE(empty.SnapToTable(true));
    EXPECT_EQ(empty.GetValue(), 4);
}

TEST(SIVarTable, ProbeFactorsShowAsRatios) {
    TSIVarTable t = TSIVarTable::CreateSteps(3, 1, 0);
    t.SetTable({0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0, 2.0, 5.5555, 10.0, 20.0, 50.0, 100.0});
    // This cancels the milli prefix, so the entries read as plain factors: 0.01 * 1e-3 * 1000 =
    // 0.01, shown as 1:100.
    t.Scale = 1000.0;
    t.Separator = "";
    t.Unit = ":1";
    t.Ratio = true;
    // An entry equal to BlankValue shows BlankText in place of 1:1.
    t.BlankValue = 1.0;
    t.BlankText = "PRB";
    const std::pair<int, const char*> cases[] = {{6, "PRB"},    {0, "1:100"}, {5, "1:2"},
                                                 {8, "5.56:1"}, {9, "10:1"},  {12, "100:1"}};
    for (const auto& [index, text] : cases) {
        t.SetIndex(index);
        EXPECT_EQ(t.GetText(), text) << index;
    }
}
