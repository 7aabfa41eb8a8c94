/*
 * Converts numbers to text and back, and checks rounding, zero stripping and digit grouping,
 * mostly from tables of inputs with exact expected results. Some calls receive the digit count or
 * separator as arguments, while others take the separator from CurrentNumberFormat, of which a
 * thread has its own copy. A test that changes that format must put it back, because later tests
 * on the same thread rely on the point.
 */
#include "kernel/Number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace {

struct FormatCase {
    double Value;
    int Digits;
    const char* Text;
};

} // namespace

TEST(Number, GeneralFormat) {
    // Digits counts significant digits, and the rounded value decides the notation: 99999.5 with 5
    // digits rounds to 100000, which needs six digits, so it becomes "1E5", while 99994 stays
    // plain. On the small side 0.00001 stays plain and 0.000001 turns into "1E-6". Exact ties go
    // to the even digit, so 2.5 gives "2" and 3.5 gives "4" with one digit. Negative zero loses
    // its sign.
    const FormatCase cases[] = {
        {40000000, 5, "4E7"},
        {250000, 5, "2.5E5"},
        {0.000001, 5, "1E-6"},
        {0.000150002, 5, "0.00015"},
        {12345.6, 5, "12346"},
        {-2.5, 5, "-2.5"},
        {0.5, 5, "0.5"},
        {-0.25, 5, "-0.25"},
        {1, 5, "1"},
        {0, 5, "0"},
        {-0.0, 5, "0"},
        {0.00001, 5, "0.00001"},
        {99999.5, 5, "1E5"},
        {99994, 5, "99994"},
        {1e-10 * 1.5, 5, "1.5E-10"},
        {-1.25e-7, 5, "-1.25E-7"},
        {1e300, 5, "1E300"},
        {100, 15, "100"},
        {1234.5, 15, "1234.5"},
        {0.1, 15, "0.1"},
        {1.0 / 3, 15, "0.333333333333333"},
        {123456789012345, 15, "123456789012345"},
        {1e15, 15, "1E15"},
        {12.3, 3, "12.3"},
        {2.5, 1, "2"},
        {3.5, 1, "4"},
        {0.1, 17, "0.10000000000000001"},
        {std::numeric_limits<double>::max(), 17, "1.7976931348623157E308"},
        // Rounding up would pass the largest double, which no reader takes.
        {std::numeric_limits<double>::max(), 5, "1.7976E308"},
        {-1.79765e308, 5, "-1.7976E308"},
        {1.79765e308, 1, "1E308"},
        {1.797e308, 4, "1.797E308"},
        {std::numeric_limits<double>::max(), 16, "1.797693134862315E308"},
        {-std::numeric_limits<double>::denorm_min(), 17, "-4.9406564584124654E-324"},
        {std::numeric_limits<double>::quiet_NaN(), 5, "NAN"},
        {std::numeric_limits<double>::infinity(), 5, "INF"},
        {-std::numeric_limits<double>::infinity(), 5, "-INF"},
    };
    for (const auto& c : cases) {
        char buffer[NumberBufferSize];
        // The returned pointer marks the end of the text, so the string is built from the range
        // and needs no terminating null.
        char* end = FormatFloat(buffer, c.Value, c.Digits);
        EXPECT_EQ(std::string(buffer, end), c.Text) << c.Value << " with " << c.Digits;
        EXPECT_LE(static_cast<std::size_t>(end - buffer), NumberBufferSize);
    }
}

TEST(Number, DigitsAreLimitedAndSeparatorIsChosen) {
    // Digit counts outside the usable range are limited: 0 acts like 1, and 40 acts like 17.
    EXPECT_EQ(FloatToText(2.25, 0), "2");
    EXPECT_EQ(FloatToText(0.1, 40), "0.10000000000000001");
    std::string text = "x=";
    AppendFloat(text, -2.5, 5, ',');
    EXPECT_EQ(text, "x=-2,5");
}

TEST(Number, RoundTripsEveryDoubleWithSeventeenDigits) {
    // Seventeen significant digits identify a double uniquely, so the comparison can be exact.
    // 5e-324 covers the smallest subnormal.
    const double values[] = {0.1,    1.0 / 3, 6.02214076e23, -1.602176634e-19,
                             5e-324, 1e308,   123456.789,    -0.000123};
    for (double v : values) {
        double back = 0;
        ASSERT_TRUE(ParseFloat(FloatToText(v, 17), back)) << v;
        EXPECT_EQ(back, v);
    }
}

TEST(Number, Parsing) {
    struct Case {
        const char* Text;
        char Decimal;
        bool Ok;
        double Value;
    };
    const Case cases[] = {
        {"4E7", '.', true, 4e7},     {"1E-6", '.', true, 1e-6},  {" -2.5 ", '.', true, -2.5},
        {"+3", '.', true, 3},        {"1e+5", '.', true, 1e5},   {".5", '.', true, 0.5},
        {"2,5", ',', true, 2.5},     {"2.5", ',', false, 0},     {"2,5", '.', false, 0},
        {"", '.', false, 0},         {"  ", '.', false, 0},      {"+", '.', false, 0},
        {"+-1", '.', false, 0},      {"1e", '.', false, 0},      {"1.5V", '.', false, 0},
        {"0x10", '.', false, 0},     {"1e999", '.', false, 0},   {"--1", '.', false, 0},
        {"12:34:56", '.', false, 0}, {"trigger", '.', false, 0},
    };
    for (const auto& c : cases) {
        // The -1 shows that a failed parse leaves the output untouched, since no row expects that
        // value.
        double value = -1;
        EXPECT_EQ(ParseFloat(c.Text, value, c.Decimal), c.Ok) << '"' << c.Text << '"';
        EXPECT_EQ(value, c.Ok ? c.Value : -1) << '"' << c.Text << '"';
    }
    double value = 0;
    // Two hundred ones make about 1.1E199, well within the range of a double, so overflow is not
    // the reason for this refusal.
    EXPECT_FALSE(ParseFloat(std::string(200, '1'), value, ','));
    EXPECT_TRUE(ParseFloat("inf", value));
    EXPECT_TRUE(std::isinf(value));
}

TEST(Number, Integers) {
    std::string text;
    // The lowest 64-bit value is written as a subtraction because 9223372036854775808 alone does
    // not fit the signed type.
    AppendInt(text, -9223372036854775807 - 1);
    EXPECT_EQ(text, "-9223372036854775808");
    int32_t i = 0;
    EXPECT_TRUE(ParseInt(" -17 ", i));
    EXPECT_EQ(i, -17);
    EXPECT_TRUE(ParseInt("+5", i));
    EXPECT_EQ(i, 5);
    // This is one above the int32_t maximum. The refused texts must leave i at 5, which the last
    // check of the test confirms.
    EXPECT_FALSE(ParseInt("2147483648", i));
    EXPECT_FALSE(ParseInt("1.5", i));
    EXPECT_FALSE(ParseInt("", i));
    uint8_t b = 0;
    EXPECT_FALSE(ParseInt("-1", b));
    EXPECT_FALSE(ParseInt("256", b));
    EXPECT_EQ(i, 5);
}

TEST(Number, RoundToDecimals) {
    EXPECT_EQ(RoundToDecimals(12.345, 1), 12.3);
    // 0.125 and 0.375 are exact in binary, so both are true ties and go to the even digit, giving
    // 0.12 and 0.38.
    EXPECT_EQ(RoundToDecimals(0.125, 2), 0.12);
    EXPECT_EQ(RoundToDecimals(0.375, 2), 0.38);
    EXPECT_EQ(RoundToDecimals(1234, -2), 1200);
    EXPECT_EQ(RoundToDecimals(1250, -2), 1200);
    // Scaling by 10^330 would overflow a double, so the value has to come back unchanged.
    EXPECT_EQ(RoundToDecimals(1e-320, 330), 1e-320);
    EXPECT_EQ(RoundToDecimals(1.7e308, -1), 1.7e308);
}

TEST(Number, StripTrailingZerosKeepsExponents) {
    // Zeros are cut from the fraction and not from whole numbers or exponents: "1.50E10" becomes
    // "1.5E10" and "100" stays. A separator with no digits left behind it goes too.
    const std::pair<const char*, const char*> cases[] = {
        {"1.500", "1.5"},      {"2.000", "2"},       {"100", "100"}, {"1.5E-10", "1.5E-10"},
        {"1.50E10", "1.5E10"}, {"2.0E-10", "2E-10"}, {"", ""},       {".", ""},
    };
    for (const auto& [in, out] : cases) {
        std::string text = in;
        StripTrailingZeros(text);
        EXPECT_EQ(text, out) << in;
    }
}

TEST(Number, GroupFraction) {
    // A space follows a full group of three fraction digits even at the end of the text, hence the
    // trailing space in the next case. Digits before the separator and in the exponent are not
    // grouped.
    EXPECT_EQ(GroupFraction("1.2345678"), "1.234 567 8");
    EXPECT_EQ(GroupFraction("1.234567"), "1.234 567 ");
    EXPECT_EQ(GroupFraction("-12.34"), "-12.34");
    EXPECT_EQ(GroupFraction("1000"), "1000");
    EXPECT_EQ(GroupFraction("1,2345", ','), "1,234 5");
    EXPECT_EQ(GroupFraction("1.2345E-7"), "1.234 5E-7");
}

TEST(Number, SeparatorIsPerThread) {
    CurrentNumberFormat().Decimal = ',';
    std::string other;
    // The new thread starts with the default point although this one has set a comma. Joining
    // before other is read keeps the two threads from racing on it.
    std::thread([&] { other = FloatToText(2.5); }).join();
    EXPECT_EQ(FloatToText(2.5), "2,5");
    EXPECT_EQ(other, "2.5");
    double value = 0;
    EXPECT_TRUE(ParseFloatText("0,25", value));
    EXPECT_EQ(value, 0.25);
    CurrentNumberFormat() = TNumberFormat{};
}
