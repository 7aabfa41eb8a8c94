/*
 * Checks ComplexFFT, RealFFT and FFTFactors against FFTW in double precision and against
 * properties a transform must have. Seeded random input goes through the transform under test and
 * through Oracle, and RelativeRms reduces the difference to one number that is held to 5e-6. The
 * sign of the length passed to ComplexFFT picks the direction, positive for forward and negative
 * for inverse. The Transform tests run twice, because the fixture switches the kernels through a
 * setting that outlives a single test and so has to be put back afterwards.
 */
#include "display/ComplexFFT.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

using Values = std::vector<TComplex>;

// The fixed seed makes a failing length repeatable. The braces evaluate from left to right, so the
// real part is drawn before the imaginary one.
Values RandomValues(int N, unsigned Seed) {
    std::mt19937 random(Seed);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    Values v(static_cast<size_t>(N));
    for (auto& c : v)
        c = {unit(random), unit(random)};
    return v;
}

// FFTW in double precision, scaled like ComplexFFT: 1/N forward, 1 inverse.
std::vector<std::complex<double>> Oracle(const Values& x, bool Forward) {
    const int n = static_cast<int>(x.size());
    std::vector<std::complex<double>> in(x.size()), out(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        in[i] = {x[i].re, x[i].im};
    // std::complex<double> has the same layout as fftw_complex, which allows the casts. The input
    // is filled before planning, which works because FFTW_ESTIMATE leaves the arrays untouched; a
    // measuring plan would overwrite them.
    fftw_plan plan = fftw_plan_dft_1d(n, reinterpret_cast<fftw_complex*>(in.data()),
                                      reinterpret_cast<fftw_complex*>(out.data()),
                                      Forward ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    // FFTW scales neither direction, so the 1/N of the forward transform is applied here.
    if (Forward)
        for (auto& c : out)
            c /= n;
    return out;
}

// sqrt(sum |a - b|^2 / sum |b|^2) over the first Count values.
double RelativeRms(const TComplex* a, const std::vector<std::complex<double>>& b, size_t Count) {
    double error = 0, norm = 0;
    for (size_t i = 0; i < Count; ++i) {
        error += std::norm(std::complex<double>(a[i].re, a[i].im) - b[i]);
        norm += std::norm(b[i]);
    }
    // An all-zero b would divide by zero, so callers need a reference with some energy in it. A
    // NaN result fails EXPECT_LE and cannot pass unnoticed.
    return std::sqrt(error / norm);
}

// Repeated primes are listed as often as they divide, so 12 gives 2, 2, 3, and a length of 1 gives
// the single factor 1 instead of an empty list.
TEST(FFTFactors, AscendingPrimes) {
    const struct {
        int N;
        std::vector<int> Factors;
    } cases[] = {
        {1, {1}},        {2, {2}},
        {12, {2, 2, 3}}, {1000, {2, 2, 2, 5, 5, 5}},
        {997, {997}},    {65535, {3, 5, 17, 257}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FFTFactors(c.N), c.Factors) << c.N;
}

// Lengths across the routes: powers of two, mixed radices with a remainder of p in the first
// pass, generic odd radices and odd strides, a lone factor two, and the chirp-z route through
// small and large prime factors.
const int Lengths[] = {1,    2,    3,     5,     8,     12,  97,  997,   1000, 1024, 1594,
                       1600, 4096, 32768, 65521, 65535, 6,   7,   18,    27,   40,   45,
                       75,   143,  250,   1001,  3773,  122, 201, 34816, 2102};

// Every transform test runs on the processor's kernels and on the baseline's.
class Transform : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { UseBaselineFFT(GetParam()); }
    // The kernel choice is not held by the fixture, so without this reset the baseline would stay
    // in force for whatever test runs next.
    void TearDown() override { UseBaselineFFT(false); }
};

INSTANTIATE_TEST_SUITE_P(Kernels, Transform, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "Baseline" : "Native"; });

TEST_P(Transform, MatchesDoublePrecisionOracle) {
    for (int n : Lengths) {
        SCOPED_TRACE(n);
        const Values x = RandomValues(n, static_cast<unsigned>(n));
        Values out(x.size()), work(x.size());
        ASSERT_TRUE(ComplexFFT(x.data(), out.data(), work.data(), n));
        EXPECT_LE(RelativeRms(out.data(), Oracle(x, true), x.size()), 5e-6) << "forward";
        ASSERT_TRUE(ComplexFFT(x.data(), out.data(), work.data(), -n));
        EXPECT_LE(RelativeRms(out.data(), Oracle(x, false), x.size()), 5e-6) << "inverse";
    }
}

// With 1/N applied forward and 1 inverse, the round trip needs no further scaling. The same work
// buffer serves both calls, so nothing in it may matter from one call to the next.
TEST_P(Transform, InverseOfForwardIsTheInput) {
    for (int n : {12, 1000, 1594, 65521}) {
        SCOPED_TRACE(n);
        const Values x = RandomValues(n, 7);
        Values bins(x.size()), back(x.size()), work(x.size());
        ComplexFFT(x.data(), bins.data(), work.data(), n);
        ComplexFFT(bins.data(), back.data(), work.data(), -n);
        std::vector<std::complex<double>> expected(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            expected[i] = {x[i].re, x[i].im};
        EXPECT_LE(RelativeRms(back.data(), expected, x.size()), 5e-6);
    }
}

// Input as Work, for even and odd pass counts and the chirp-z route.
TEST_P(Transform, InputAsWorkGivesTheSameOutput) {
    for (int n : {4, 16, 512, 1024, 1000, 997, 1}) {
        for (int sign : {1, -1}) {
            SCOPED_TRACE(n * sign);
            const Values x = RandomValues(n, 3);
            Values expected(x.size()), work(x.size()), out(x.size());
            ComplexFFT(x.data(), expected.data(), work.data(), sign * n);
            // The input is overwritten when it doubles as work space, so a copy is handed over and
            // x stays intact. The results are compared for exact equality, since sharing the
            // buffer must not alter the arithmetic at all.
            Values shared = x;
            ASSERT_TRUE(ComplexFFT(shared.data(), out.data(), shared.data(), sign * n));
            for (size_t i = 0; i < x.size(); ++i) {
                EXPECT_EQ(out[i].re, expected[i].re) << i;
                EXPECT_EQ(out[i].im, expected[i].im) << i;
            }
        }
    }
}

// A constant 1 sums to N, and the forward 1/N brings bin 0 back to 1. The other bins should be
// zero, so their largest magnitude is held to an absolute limit; for a length of 1 there are none
// and worst stays 0.
TEST_P(Transform, ConstantGivesBinZeroOnly) {
    for (int n : {1, 2, 5, 1000, 997, 1594, 65535}) {
        SCOPED_TRACE(n);
        const Values x(static_cast<size_t>(n), TComplex{1.0f, 0.0f});
        Values out(x.size()), work(x.size());
        ComplexFFT(x.data(), out.data(), work.data(), n);
        EXPECT_NEAR(out[0].re, 1.0, 1e-6);
        EXPECT_NEAR(out[0].im, 0.0, 1e-6);
        float worst = 0;
        for (size_t i = 1; i < out.size(); ++i)
            worst = std::max(worst, std::hypot(out[i].re, out[i].im));
        EXPECT_LE(worst, 1e-6);
    }
}

TEST_P(Transform, LengthOneCopiesItsInput) {
    const TComplex x{0.25f, -3.5f};
    for (int n : {1, -1}) {
        TComplex out{}, work{};
        ASSERT_TRUE(ComplexFFT(&x, &out, &work, n));
        EXPECT_EQ(out.re, x.re);
        EXPECT_EQ(out.im, x.im);
    }
}

// A length of 0 succeeds without writing, while one step past MaxFFTLength is refused in both
// directions. The buffers hold one element, so the refusal has to come before any data is touched.
TEST_P(Transform, ZeroAndOverlongLengthsLeaveTheOutputAlone) {
    const TComplex x[1] = {{1.0f, 2.0f}};
    TComplex out{9.0f, 9.0f}, work{};
    EXPECT_TRUE(ComplexFFT(x, &out, &work, 0));
    EXPECT_FALSE(ComplexFFT(x, &out, &work, MaxFFTLength + 1));
    EXPECT_FALSE(ComplexFFT(x, &out, &work, -MaxFFTLength - 1));
    EXPECT_EQ(out.re, 9.0f);
    EXPECT_EQ(out.im, 9.0f);
}

TEST_P(Transform, RealInputMatchesTheOracleOnItsHalf) {
    for (int n :
         {1, 2, 3, 4, 8, 10, 14, 26, 75, 997, 1000, 1024, 1594, 1600, 3200, 32768, 65534, 65535}) {
        SCOPED_TRACE(n);
        Values x = RandomValues(n, 11);
        std::vector<float> samples(x.size());
        for (size_t i = 0; i < x.size(); ++i) {
            samples[i] = x[i].re;
            // Clearing the imaginary part gives the oracle the same real signal that RealFFT gets
            // in samples.
            x[i].im = 0;
        }
        const std::vector<float> kept = samples;
        Values out(x.size()), work(x.size());
        ASSERT_TRUE(RealFFT(samples.data(), out.data(), work.data(), n));
        // Real input has a mirrored, conjugate spectrum, so bins 0 to N/2 carry all of it: 5 bins
        // for a length of 8, 38 for 75. Bins above that are not checked.
        EXPECT_LE(RelativeRms(out.data(), Oracle(x, true), x.size() / 2 + 1), 5e-6);
        EXPECT_EQ(samples, kept);
    }
    TComplex out{}, work{};
    const float sample = 1;
    // Unlike ComplexFFT, RealFFT refuses a length of 0.
    EXPECT_FALSE(RealFFT(&sample, &out, &work, 0));
    EXPECT_FALSE(RealFFT(&sample, &out, &work, MaxFFTLength + 1));
}

} // namespace
