/*
 * Checks a spectrum that brings a frame of samples to its size, weights it with a window,
 * transforms it and gives power in decibels or phase in radians, and the resampling that brings a
 * curve to a given length. The size is set before the data, because a change of size drops the
 * input. The getters give twice as many points as there are power values, N / 2, so bin k is read
 * at index 2k.
 */
#include "display/Spectrum.h"

#include "support/OwnedComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace {

using Samples = std::vector<double>;
constexpr double Pi = std::numbers::pi;

// Bin whole periods fill the N samples, so the sine sits on one bin. The product starts with a
// double, so i / N is not cut to an integer.
Samples Sine(int N, double Amplitude, int Bin, double Phase = 0) {
    Samples s(static_cast<size_t>(N));
    for (int i = 0; i < N; ++i)
        s[i] = Amplitude * std::sin(2 * Pi * Bin * i / N + Phase);
    return s;
}

TEST(SpectrumResample, SameLengthReturnsTheInput) {
    const Samples v = {3, -1, 4, 1.5};
    EXPECT_EQ(TSpectrum::Resample(4, v), v);
}

TEST(SpectrumResample, FourToEightStartsWithThePadding) {
    const Samples r = TSpectrum::Resample(8, Samples{0, 1, 2, 3});
    ASSERT_EQ(r.size(), 8u);
    // Halfway between samples the curve is (-a + 9b + 9c - d) / 16. At 0.5 the point before the
    // data counts as 0, giving (0 + 0 + 9 - 2) / 16 = 0.4375; at 1.5 the four points 0 to 3 give
    // 24 / 16 = 1.5.
    const double expected[] = {0, 0.4375, 1, 1.5, 2};
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_DOUBLE_EQ(r[i], expected[i]) << i;
}

// Catmull-Rom reproduces a quadratic wherever its four points lie inside the data.
TEST(SpectrumResample, InteriorOfAQuadraticIsExact) {
    const int L = 10;
    Samples v(L);
    for (int i = 0; i < L; ++i)
        v[i] = 0.5 * i * i - 3 * i + 2;
    for (int count : {25, 7, 64}) {
        SCOPED_TRACE(count);
        const Samples r = TSpectrum::Resample(count, v);
        ASSERT_EQ(r.size(), static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            const double x = static_cast<double>(k) * L / count;
            // The curve at x uses the samples from floor(x) - 1 to floor(x) + 2. With ten samples,
            // x from 1 to below 8 keeps these within 0 to 9; outside, padding would bend the
            // quadratic.
            if (x < 1 || x >= L - 2) continue;
            EXPECT_NEAR(r[k], 0.5 * x * x - 3 * x + 2, 1e-9) << k;
        }
    }
}

TEST(SpectrumResample, DegenerateInputs) {
    EXPECT_TRUE(TSpectrum::Resample(8, Samples{}).empty());
    EXPECT_TRUE(TSpectrum::Resample(0, Samples{1, 2}).empty());
    EXPECT_TRUE(TSpectrum::Resample(-3, Samples{1, 2}).empty());
    EXPECT_EQ(TSpectrum::Resample(5, Samples{7}), Samples(5, 7.0));
    // Many to few: every point stays within the data's range.
    Samples ramp(1000001);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<double>(i);
    const Samples r = TSpectrum::Resample(1000, ramp);
    ASSERT_EQ(r.size(), 1000u);
    EXPECT_GE(r.front(), 0);
    EXPECT_LE(r.back(), ramp.back());
}

// The window is built by the next transform, at the spectrum's size.
std::vector<double> WindowOf(uint8_t Kind, int N) {
    auto spectrum = MakeOwned<TSpectrum>();
    spectrum->SetWindow(Kind);
    spectrum->SetSize(N);
    spectrum->SetData(Samples(static_cast<size_t>(N), 1.0));
    spectrum->GetPower();
    return spectrum->Window;
}

TEST(SpectrumWindow, Kinds) {
    EXPECT_EQ(WindowOf(0, 6), Samples(6, 1.0));
    // Kind 1 is a periodic triangle: it starts at 0, peaks at index N / 2 and ends one step above
    // 0. A single sample gets 1 instead of that starting 0, so it is not lost.
    EXPECT_EQ(WindowOf(1, 8), (Samples{0, 0.25, 0.5, 0.75, 1, 0.75, 0.5, 0.25}));
    EXPECT_EQ(WindowOf(1, 1), Samples{1.0});
    const Samples hamming = WindowOf(2, 64);
    ASSERT_EQ(hamming.size(), 64u);
    EXPECT_NEAR(hamming[0], 0.08, 1e-15);
    EXPECT_DOUBLE_EQ(hamming[32], 1.0);
    EXPECT_DOUBLE_EQ(hamming[10], hamming[54]);
    // The centre of an odd size is not truncated: 3.5 for 7 gives cos(-pi) and so 0.08 again,
    // while a centre of 3 would give about 0.126.
    EXPECT_DOUBLE_EQ(WindowOf(2, 7)[0], 0.54 + 0.46 * std::cos(2 * Pi * -3.5 / 7));
}

TEST(Spectrum, CreatedWithHammingAndNoData) {
    auto spectrum = MakeOwned<TSpectrum>();
    EXPECT_EQ(spectrum->WindowKind, 2);
    EXPECT_EQ(spectrum->Size, 0);
    EXPECT_TRUE(spectrum->GetPower().empty());
    EXPECT_TRUE(spectrum->GetPhase().empty());
}

// Under the Hamming window a sine of amplitude A on bin k carries 0.54 A / 2 there.
TEST(Spectrum, SineLevelUnderHamming) {
    const struct {
        int N, Bin;
        double Amplitude;
    } cases[] = {{1024, 100, 1.0}, {1594, 37, 0.25}, {997, 300, 2.0}, {1000, 7, 1e-3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.N);
        auto spectrum = MakeOwned<TSpectrum>();
        spectrum->SetSize(c.N);
        spectrum->SetData(Sine(c.N, c.Amplitude, c.Bin));
        const Samples power = spectrum->GetPower();
        // An odd size loses a point: 997 / 2 * 2 = 996. For amplitude 1 the level is 10 *
        // log10(0.27 * 0.27), about -11.37.
        ASSERT_EQ(power.size(), static_cast<size_t>(c.N / 2 * 2));
        EXPECT_NEAR(power[2 * c.Bin], 10 * std::log10(std::pow(0.54 * c.Amplitude / 2, 2)), 1e-3);
        EXPECT_EQ(spectrum->Power.size(), static_cast<size_t>(c.N / 2));
        EXPECT_EQ(spectrum->Bins.size(), static_cast<size_t>(c.N / 2 + 1));
    }
}

TEST(Spectrum, EmptyBinsGiveTheFloorAndPhaseZero) {
    auto spectrum = MakeOwned<TSpectrum>();
    spectrum->SetSize(64);
    spectrum->SetData(Samples(64, 0.0));
    // The logarithm of zero power would be minus infinity; the floor of -1000 keeps the curve
    // finite.
    EXPECT_EQ(spectrum->GetPower(), Samples(64, -1000.0));
    EXPECT_EQ(spectrum->GetPhase(), Samples(64, 0.0));
}

// sin(x + shift) has the phase shift - pi/2 on its bin, folded by pi into -pi/2..pi/2.
TEST(Spectrum, PhaseOfShiftedSines) {
    const int n = 256, bin = 20;
    auto spectrum = MakeOwned<TSpectrum>();
    spectrum->SetWindow(0);
    spectrum->SetSize(n);
    for (double shift : {Pi / 2, -Pi / 2, Pi / 4, -Pi / 4, 1.0, 3.0, -2.5}) {
        SCOPED_TRACE(shift);
        spectrum->SetData(Sine(n, 1.0, bin, shift));
        // The quotient im / re cannot tell a sine from its negative, so shifts of pi/2 and -pi/2
        // both give 0. A shift of -2.5 gives -4.071, and adding pi folds it to -0.929.
        EXPECT_NEAR(spectrum->GetPhase()[2 * bin], std::remainder(shift - Pi / 2, Pi), 1e-5);
    }
}

// On the imaginary axis arctan(im / re) is undefined; the phase there is +-pi/2.
TEST(Spectrum, PhaseOnTheAxes) {
    auto spectrum = MakeOwned<TSpectrum>();
    spectrum->SetSize(10);
    spectrum->SetData(Samples(10, 1.0));
    // GetPhase uses the bins it finds, so values put in by hand reach the result. Size 10 has 10 /
    // 2 + 1 = 6 of them. The bin {-1, 1} gives -pi/4, where atan2 would give 3 pi/4.
    spectrum->Bins = {{0, 0}, {0, 2}, {0, -2}, {-1, 0}, {-1, 1}, {0, 0}};
    const Samples phase = spectrum->GetPhase();
    const double expected[] = {0, Pi / 2, -Pi / 2, 0, -Pi / 4};
    for (size_t i = 0; i < std::size(expected); ++i)
        EXPECT_DOUBLE_EQ(phase[2 * i], expected[i]) << i;
}

TEST(Spectrum, NonFiniteSamplesCountAsZero) {
    const int n = 128;
    Samples clean = Sine(n, 1.0, 9), dirty = clean;
    clean[5] = clean[70] = clean[71] = 0;
    dirty[5] = std::numeric_limits<double>::quiet_NaN();
    dirty[70] = std::numeric_limits<double>::infinity();
    dirty[71] = -std::numeric_limits<double>::infinity();
    auto a = MakeOwned<TSpectrum>(), b = MakeOwned<TSpectrum>();
    a->SetSize(n);
    b->SetSize(n);
    a->SetData(clean);
    b->SetData(dirty);
    EXPECT_EQ(b->GetPower(), a->GetPower());
    EXPECT_EQ(b->GetPhase(), a->GetPhase());
}

TEST(Spectrum, FewSamplesGiveAFlatOrEmptySpectrum) {
    auto spectrum = MakeOwned<TSpectrum>();
    spectrum->SetSize(32);
    spectrum->SetData(Samples{0.5});
    const Samples power = spectrum->GetPower();
    ASSERT_EQ(power.size(), 32u);
    EXPECT_NEAR(power[0], 20 * std::log10(0.5 * 0.54), 1e-5); // the window's mean is 0.54
    // The single sample is repeated over the frame, and a constant under Hamming reaches no
    // further than bin 1. Index 8 is bin 4, which holds just rounding noise.
    EXPECT_LT(power[8], -100);
    spectrum->SetData({});
    EXPECT_TRUE(spectrum->GetPower().empty());
}

TEST(Spectrum, SizeIsHeldWithinTheTransformRange) {
    auto spectrum = MakeOwned<TSpectrum>();
    const struct {
        int32_t Set, Held;
    } cases[] = {{-5, 0}, {65535, 65535}, {65536, 65535}, {1594, 1594}, {0, 0}};
    for (const auto& c : cases) {
        spectrum->SetSize(c.Set);
        EXPECT_EQ(spectrum->Size, c.Held) << c.Set;
    }
    // The last case left the size at 0, so even with data there is nothing to transform.
    spectrum->SetData(Samples(100, 1.0));
    EXPECT_TRUE(spectrum->GetPower().empty());
    EXPECT_TRUE(spectrum->GetPhase().empty());
}

TEST(Spectrum, SizeChangeDropsTheInput) {
    auto spectrum = MakeOwned<TSpectrum>();
    spectrum->SetSize(100);
    spectrum->SetData(Sine(100, 1.0, 5));
    EXPECT_EQ(spectrum->GetPower().size(), 100u);
    // Setting the size already held keeps the input; the change to 120 drops it.
    spectrum->SetSize(100);
    EXPECT_EQ(spectrum->GetPower().size(), 100u);
    spectrum->SetSize(120);
    EXPECT_TRUE(spectrum->GetPower().empty());
    EXPECT_TRUE(spectrum->GetPhase().empty());
    spectrum->SetData(Sine(100, 1.0, 5));
    EXPECT_EQ(spectrum->GetPower().size(), 120u);
    EXPECT_EQ(spectrum->Window.size(), 120u);
}

// A new window is built only by the next frame's transform; the arrays derived from the last one
// stay until then.
TEST(Spectrum, WindowChangeRebuildsOnlyTheWindow) {
    const int n = 64;
    const Samples data = Sine(n, 1.0, 10);
    auto spectrum = MakeOwned<TSpectrum>();
    spectrum->SetSize(n);
    spectrum->SetData(data);
    const Samples hamming = spectrum->GetPower();
    spectrum->SetWindow(0);
    EXPECT_TRUE(spectrum->Window.empty());
    // The power of the last frame is returned although its window is gone. After new data,
    // amplitude 1 without weighting gives (1 / 2) squared = 0.25 on bin 10, at index 20.
    EXPECT_EQ(spectrum->GetPower(), hamming);
    EXPECT_FALSE(spectrum->Bins.empty());
    spectrum->SetData(data);
    const Samples rectangular = spectrum->GetPower();
    EXPECT_EQ(spectrum->Window, Samples(n, 1.0));
    EXPECT_NEAR(rectangular[20], 10 * std::log10(0.25), 1e-4);
    EXPECT_NE(rectangular, hamming);
}

} // namespace
