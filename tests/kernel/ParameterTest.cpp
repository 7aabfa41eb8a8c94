/*
 * Covers tolerant comparison of doubles and three kinds of value: one clamped between bounds, one
 * placed on a grid of steps, and one shown as text with a unit or looked up in a table. Bounds are
 * applied when a value is read, so a stored value or step index may lie outside them; the tests
 * therefore check stored fields as well as the results of getters. Tables of cases create a fresh
 * object per row, while the longer tests build on the state left by the previous call.
 */
#include "kernel/Parameter.h"
#include "kernel/Number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(SameValue, RelativeAndFloorEpsilon) {
    // With a third argument of 0 the tolerance is relative: near 1 a difference of 5e-7 passes and
    // 2e-6 fails. Around zero a tiny absolute floor takes over, which accepts 1e-50 but not 1e-44.
    // The 0.5 used further down is an absolute tolerance.
    EXPECT_TRUE(SameValue(1.0, 1.0000005, 0));
    EXPECT_FALSE(SameValue(1.0, 1.000002, 0));
    EXPECT_TRUE(SameValue(0, 1e-50, 0));
    EXPECT_FALSE(SameValue(0, 1e-44, 0));
    EXPECT_TRUE(SameValue(10, 10.5, 0.5));
    EXPECT_FALSE(SameValue(10, 10.6, 0.5));
    EXPECT_TRUE(SameValue(3e38, 3e38 * (1 + 1e-7), 0));
    EXPECT_FALSE(SameValue(std::nan(""), std::nan(""), 0));
}

TEST(Real, BoundsNeverCrossAndReadsAreClamped) {
    TReal r;
    EXPECT_EQ(r.Minimum, -3.4e38);
    EXPECT_EQ(r.Maximum, 3.4e38);
    r.SetMinimum(2);
    // A bound that would cross the other one stops at it, so asking for 1 here gives 2, and asking
    // for a minimum of 9 later gives 5.
    r.SetMaximum(1);
    EXPECT_EQ(r.Maximum, 2);
    r.SetMaximum(5);
    r.SetMinimum(9);
    EXPECT_EQ(r.Minimum, 5);
    r.SetMinimum(0);
    r.SetValue(7);
    EXPECT_EQ(r.Value, 7);
    EXPECT_EQ(r.GetValue(), 5);
    r.SetValue(-1);
    EXPECT_EQ(r.GetValue(), 0);
}

TEST(Real, Round) {
    struct Case {
        double Value;
        int Direction;
        double Step;
        double Result;
        bool Changed;
    };
    // Direction 1 rounds up, -1 down and 0 to the nearest multiple, with ties to the even
    // multiple: 2.25 / 0.5 is 4.5, which goes to 4 and gives 2.0, while 2.75 / 0.5 is 5.5, which
    // goes to 6 and gives 3.0. A step of 0, or a value already on a multiple, changes nothing and
    // returns false.
    const Case cases[] = {
        {2.3, 1, 0.5, 2.5, true},  {2.3, -1, 0.5, 2.0, true}, {2.25, 0, 0.5, 2.0, true},
        {2.75, 0, 0.5, 3.0, true}, {2.5, 1, 0.5, 2.5, false}, {-2.3, 1, 1, -2, true},
        {2.3, 0, 0, 2.3, false},
    };
    for (const auto& c : cases) {
        TReal r;
        r.SetValue(c.Value);
        EXPECT_EQ(r.Round(c.Direction, c.Step), c.Changed) << c.Value << " " << c.Direction;
        EXPECT_DOUBLE_EQ(r.GetValue(), c.Result) << c.Value << " " << c.Direction;
    }
}

TEST(Real, PrefixIndex) {
    // Index 4 means no prefix, and one index up or down is a factor of 1000, limited to 0..8. The
    // switch comes slightly before 1000, between 999.7 and 999.8, so that a value about to round
    // up already has the next prefix. Zero and NaN give 0.
    const std::pair<double, int> cases[] = {
        {0, 0},        {999.7, 4},
        {999.8, 5},    {1000, 5},
        {-1000, 5},    {1, 4},
        {0.001, 3},    {1e-20, 0},
        {1e20, 8},     {1e-12, 0},
        {1e12, 8},     {1e9, 7},
        {999.7e-6, 2}, {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& [value, index] : cases) {
        TReal r;
        r.Minimum = -std::numeric_limits<double>::infinity();
        r.Maximum = std::numeric_limits<double>::infinity();
        r.SetValue(value);
        EXPECT_EQ(r.PrefixIndex(), index) << value;
    }
    TReal r;
    r.SetValue(0.0123);
    EXPECT_DOUBLE_EQ(r.ScaledValue(), 12.3);
}

TEST(Variable, StepsStayOnTheGridWithinBounds) {
    TVariable v;
    v.SetMinimum(0);
    v.SetMaximum(10.5);
    v.SetBase(1);
    v.SetStep(2);
    v.SetStep(0);
    EXPECT_EQ(v.GetStep(), 2);
    // The value is base plus index times step plus remainder, here 1 + 3 * 2 = 7.
    v.SetStepIndex(3);
    EXPECT_EQ(v.GetValue(), 7);
    v.SetStepIndex(6); // beyond Maximum: the read is clamped
    EXPECT_EQ(v.GetValue(), 10.5);
    v.SetStepIndex(7); // already at Maximum: no further up
    EXPECT_EQ(v.StepIndex, 6);
    v.SetStepIndex(2);
    EXPECT_EQ(v.GetValue(), 5);

    v.SetValue(20); // beyond Maximum: Maximum's position and remainder
    // 20 is first limited to 10.5, then split: (10.5 - 1) / 2 is 4.75, so the index is 4 and 1.5
    // remains.
    EXPECT_EQ(v.StepIndex, 4);
    EXPECT_EQ(v.Remainder, 1.5);
    EXPECT_EQ(v.GetValue(), 10.5);
    v.SetValue(4.5);
    EXPECT_EQ(v.StepIndex, 1);
    EXPECT_EQ(v.Remainder, 1.5);
    // A step of 0 stands for the variable's own step of 2 here. 4.5 goes up to 6, which is split
    // again as 1 + 2 * 2 + 1.
    EXPECT_TRUE(v.Round(1, 0));
    EXPECT_EQ(v.GetValue(), 6); // Round works on multiples of the step, not on the grid
    EXPECT_EQ(v.StepIndex, 2);
    EXPECT_EQ(v.Remainder, 1);

    v.SetBase(3);
    EXPECT_EQ(v.StepIndex, 0);
    EXPECT_EQ(v.GetValue(), 3);
    // 3 - 5 * 2 is -7, which reads as the minimum 0. Being at the minimum, the variable then
    // refuses the step to -6.
    v.SetStepIndex(-5);
    EXPECT_EQ(v.GetValue(), 0);
    v.SetStepIndex(-6);
    EXPECT_EQ(v.StepIndex, -5);
}

TEST(Variable, HugeValuesSaturateTheStepIndex) {
    TVariable v;
    v.SetStep(1e-30);
    // The quotient of 1e60 is far outside int32_t, and converting it directly would be undefined
    // behaviour, so the index stops at the type's limits.
    v.SetValue(1e30);
    EXPECT_EQ(v.StepIndex, std::numeric_limits<int32_t>::max());
    v.SetValue(-1e30);
    EXPECT_EQ(v.StepIndex, std::numeric_limits<int32_t>::min());
    v.SetStep(std::nan(""));
    EXPECT_EQ(v.GetStep(), 1e-30);
}

TEST(Parameter, ToText) {
    struct Case {
        double Value;
        int Digits;
        const char* Unit;
        const char* Text;
    };
    // Digits counts significant digits after scaling, but whole digits are kept: 123456 Hz becomes
    // 123.456 kHz and then "123.5 kHz". A percent unit multiplies by 100 and takes no prefix. 1e20
    // stays at the largest prefix, and 1e-20 rounds to zero and loses its prefix.
    const Case cases[] = {
        {0.0123, 3, "V", "12.3 mV"},
        {1500, 3, "V", "1.5 kV"},
        {0, 3, "V", "0 V"},
        {1.2345678, 8, "", "1.234 567 8"},
        {1.234567, 7, "", "1.234 567 "},
        {-0.000999, 3, "A", "-999 uA"},
        {999.8, 3, "Hz", "1 kHz"},
        {123456, 3, "Hz", "123.5 kHz"},
        {0.25, 2, "%", "25 %"},
        {0.5, 3, "%", "50 %"},
        {1e20, 3, "B", "100000000 TB"},
        {1e-20, 3, "s", "0 s"},
        {2.5, 1, "V", "2.5 V"}, // at least one decimal
        {0.125, 2, "V", "125 mV"},
    };
    for (const auto& c : cases) {
        TParameter p;
        p.Unit = c.Unit;
        p.SetDigits(c.Digits);
        p.SetBase(c.Value);
        EXPECT_EQ(p.ToText(), c.Text) << c.Value;
    }
}

TEST(Parameter, TextFieldsAndSeparators) {
    TParameter p;
    p.Unit = "V";
    p.LeadingText = "LEVEL ";
    p.Separator = "";
    p.SetBase(0.5);
    EXPECT_EQ(p.ToText(), "LEVEL 500mV");
    p.BlankText = "OFF";
    // A value equal to BlankValue replaces the whole text, including LeadingText.
    p.BlankValue = 0.5;
    EXPECT_EQ(p.ToText(), "OFF");
    p.SetDigits(0);
    EXPECT_EQ(p.Digits, 1);
    p.SetDigits(99);
    EXPECT_EQ(p.Digits, 15);

    CurrentNumberFormat().Decimal = ',';
    TParameter q;
    q.SetDigits(8);
    q.SetBase(1.2345678);
    EXPECT_EQ(q.ToText(), "1,234 567 8");
    CurrentNumberFormat() = TNumberFormat{};
}

TEST(Parameter, TableEntry) {
    TParameter p;
    p.BlankValue = -1;
    EXPECT_EQ(p.TableEntry(0), -1);
    p.SetTableLength(3);
    p.TableEntry(0, 10);
    p.TableEntry(1, 20);
    // The two-argument form stores the entry and returns it. Reading past the end gives the last
    // entry, and index -1 uses StepIndex, limited to the table.
    EXPECT_EQ(p.TableEntry(2, 30), 30);
    EXPECT_EQ(p.TableEntry(9), 30);
    p.SetStepIndex(1);
    EXPECT_EQ(p.TableEntry(-1), 20);
    p.SetStepIndex(-4);
    EXPECT_EQ(p.TableEntry(-1), 10);
    p.SetTableLength(-2);
    EXPECT_EQ(p.TableCount(), 0);
}

TEST(Parameter, BuildTable) {
    TParameter p;
    p.SetMaximum(1e7);
    // The arguments are count, starting phase and prefix index. Phases 0 to 8 stand for 1, 2, 5,
    // 10 up to 500, so phase 2 with prefix 4 starts at 5.
    p.BuildTable(20, 2, 4);
    const std::vector<double> generator = {5,   10,  20,  50,  100, 200, 500, 1000, 2000, 5000,
                                           1e4, 2e4, 5e4, 1e5, 2e5, 5e5, 1e6, 2e6,  5e6,  1e7};
    EXPECT_EQ(p.Table, generator);

    // The stop test looks at the base: entries of the last base may pass Maximum.
    p.SetMaximum(1500);
    p.BuildTable(30, 0, 4);
    // Bases 1 and 1000 do not exceed 1500, so both contribute nine entries, up to 500000. Base 1e6
    // does, so the table closes with Maximum itself and has 19 entries instead of 30.
    const std::vector<double> capped = {1,     2,      5,      10,     20,   50,    100,
                                        200,   500,    1000,   2000,   5000, 10000, 20000,
                                        50000, 100000, 200000, 500000, 1500};
    EXPECT_EQ(p.Table, capped);

    p.BuildTable(3, 42, -7); // phase and prefix are limited to 0..8
    EXPECT_EQ(p.Table, (std::vector<double>{500e-12, 1e-9, 2e-9}));
    p.BuildTable(-1, 0, 4);
    EXPECT_TRUE(p.Table.empty());
}
