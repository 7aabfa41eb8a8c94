#include "kernel/DecimalDigits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Shown(const TDecimalDigits& D) {
    return (D.Negative ? "-" : "") + std::string(D.Digits, static_cast<size_t>(D.Count)) + "E" +
           std::to_string(D.Exponent);
}

bool Same(const TDecimalDigits& A, const TDecimalDigits& B) {
    return A.Negative == B.Negative && A.Exponent == B.Exponent && A.Count == B.Count &&
           std::equal(A.Digits, A.Digits + A.Count, B.Digits);
}

// Checks the fast path against the exact one for Value at precisions From..To and counts the
// cases the fast path took, so that a sweep shows it did not simply decline them all.
void ExpectFastIsExact(double Value, int From, int To, int& Taken, int& Failures) {
    for (int digits = From; digits <= To; ++digits) {
        TDecimalDigits fast;
        if (!FastDecimalDigits(Value, digits, fast)) continue;
        ++Taken;
        const TDecimalDigits exact = ExactDecimalDigits(Value, digits);
        if (!Same(fast, exact)) {
            ADD_FAILURE() << Value << " with " << digits << " digits: " << Shown(fast)
                          << " instead of " << Shown(exact);
            ++Failures;
        }
    }
}

// The double nearest to a decimal text and its neighbours a few units in the last place away.
std::vector<double> AroundText(const std::string& Text) {
    double v = 0;
    std::from_chars(Text.data(), Text.data() + Text.size(), v);
    std::vector<double> values{v};
    double up = v, down = v;
    for (int i = 0; i < 3; ++i) {
        up = std::nextafter(up, INFINITY);
        down = std::nextafter(down, -INFINITY);
        values.push_back(up);
        values.push_back(down);
    }
    return values;
}

} // namespace

TEST(DecimalDigits, ExactPathRoundsHalvesToEven) {
    const struct {
        double Value;
        int Digits;
        const char* Text;
    } cases[] = {
        {2.5, 1, "2E0"},
        {3.5, 1, "4E0"},
        {12345.5, 5, "12346E4"},
        {12344.5, 5, "12344E4"},
        {99999.5, 5, "1E5"},
        {-0.000150002, 5, "-15E-4"},
        {0.1, 17, "10000000000000001E-1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shown(ExactDecimalDigits(c.Value, c.Digits)), c.Text) << c.Value;
}

TEST(DecimalDigits, FastPathDeclinesWhatItCannotBeSureOf) {
    const double declined[] = {
        0,
        -0.0,
        std::numeric_limits<double>::denorm_min(),
        1e-310,
        std::numeric_limits<double>::max(),
        1e300,
        1e-300,
        std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::quiet_NaN(),
    };
    TDecimalDigits d;
    for (double v : declined)
        EXPECT_FALSE(FastDecimalDigits(v, 5, d)) << v;
    // Exact halves in binary: the fast path leaves the tie to the exact one.
    EXPECT_FALSE(FastDecimalDigits(2.5, 1, d));
    EXPECT_FALSE(FastDecimalDigits(12345.5, 5, d));
    EXPECT_FALSE(FastDecimalDigits(0.125, 2, d));
    EXPECT_TRUE(FastDecimalDigits(2.6, 1, d));
    EXPECT_EQ(Shown(d), "3E0");
}

TEST(DecimalDigits, FastPathMatchesExactPathOnTrickyValues) {
    std::vector<double> values = {
        1,
        0.5,
        40000000,
        250000,
        0.000001,
        0.000150002,
        12345.6,
        2.5,
        99994,
        99999.5,
        99999.49,
        9999.95,
        0.99999,
        0.999995,
        1.5e-10,
        1.25e-7,
        1e15,
        1.0 / 3,
        2.0 / 3,
        123456789012345,
        0.1,
        0.2,
        0.3,
        4.35,
        0.045,
        1.0005,
        1.00005,
        8.5e-6,
        1e22,
        1e-22,
        9.5e21,
        5e-23,
        4503599627370496.5,
        9007199254740993.0,
    };
    // Powers of ten and their neighbours, powers of two, integers and integers and a half.
    for (int e = -30; e <= 30; ++e)
        for (const double v : AroundText("1E" + std::to_string(e)))
            values.push_back(v);
    for (int e = -80; e <= 80; ++e)
        values.push_back(std::ldexp(1.0, e));
    for (int64_t i = 1; i < 2000000; i = i * 3 + 1) {
        values.push_back(static_cast<double>(i));
        values.push_back(static_cast<double>(i) + 0.5);
    }
    int taken = 0;
    int failures = 0;
    for (double v : values) {
        ExpectFastIsExact(v, 1, MaxNumberDigits, taken, failures);
        ExpectFastIsExact(-v, 1, MaxNumberDigits, taken, failures);
    }
    EXPECT_GT(taken, static_cast<int>(values.size()) * 4);
}

TEST(DecimalDigits, FastPathMatchesExactPathNearTies) {
    // d.ddd5 with Digits digits before the 5, at many scales, with the doubles around it; each
    // at its own precision and one digit either side.
    std::mt19937_64 random(11);
    int taken = 0;
    int failures = 0;
    for (int digits = 1; digits <= MaxNumberDigits; ++digits)
        for (int e = -25; e <= 25; ++e)
            for (int k = 0; k < 4; ++k) {
                std::string mantissa = std::to_string(1 + random() % 9);
                for (int i = 1; i < digits; ++i)
                    mantissa += static_cast<char>('0' + random() % 10);
                for (double v : AroundText(mantissa + "5E" + std::to_string(e - digits)))
                    ExpectFastIsExact(random() % 2 ? v : -v, std::max(digits - 1, 1),
                                      std::min(digits + 1, MaxNumberDigits), taken, failures);
            }
    EXPECT_GT(taken, 10000);
}

TEST(DecimalDigits, FastPathMatchesExactPathOnRandomValues) {
    std::mt19937_64 random(20261219);
    std::uniform_real_distribution<double> unit(1, 10);
    std::uniform_int_distribution<int> scale(-30, 30);
    std::uniform_int_distribution<int> precision(1, MaxNumberDigits);
    int taken = 0;
    int failures = 0;
    constexpr int Sweep = 300000;
    for (int i = 0; i < Sweep && failures < 10; ++i) {
        // Mostly values of sensible magnitude, every eighth any bit pattern at all (subnormals,
        // huge and tiny exponents, NaN).
        const double v = i % 8 == 7 ? std::bit_cast<double>(random())
                                    : unit(random) * std::pow(10.0, scale(random));
        const int digits = i % 2 ? 5 : precision(random);
        ExpectFastIsExact(random() % 2 ? v : -v, digits, digits, taken, failures);
    }
    EXPECT_GT(taken, Sweep / 2);
}
