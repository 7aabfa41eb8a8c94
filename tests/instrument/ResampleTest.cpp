#include "scope/Resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

// One point at a time, the position taken from the point number.
std::vector<double> PlainCubic(const std::vector<double>& X, double Start, double Step,
                               int32_t Count) {
    std::vector<double> out;
    for (int32_t j = 0; j < Count; ++j) {
        const double p = Start + j * Step;
        const auto i = static_cast<size_t>(p);
        const double t = p - static_cast<double>(i);
        const double xm = X[i - 1], x0 = X[i], x1 = X[i + 1], x2 = X[i + 2];
        const double a = (3 * (x0 - x1) + x2 - xm) / 2;
        const double b = (2 * xm + 4 * x1 - 5 * x0 - x2) / 2;
        const double c = (x1 - xm) / 2;
        out.push_back(((a * t + b) * t + c) * t + x0);
    }
    return out;
}

// The most points whose last still has two samples after it.
int32_t MostPoints(size_t Size, double Start, double Step) {
    auto count = static_cast<int32_t>((static_cast<double>(Size) - 2 - Start) / Step) + 1;
    while (Start + (count - 1) * Step >= static_cast<double>(Size) - 2)
        --count;
    return count;
}

// Every case runs on the processor's kernels and on the baseline's.
class CubicSteps : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { UseBaselineResample(GetParam()); }
    void TearDown() override { UseBaselineResample(false); }
};

INSTANTIATE_TEST_SUITE_P(Kernels, CubicSteps, ::testing::Values(false, true),
                         [](const auto& Info) { return Info.param ? "Baseline" : "Native"; });

TEST_P(CubicSteps, MatchThePlainCubicUpToTheLastSample) {
    struct Case {
        std::string Name;
        double Start, Step;
    };
    const std::vector<Case> cases = {
        {"four points a sample", 1, 0.25},
        {"two points a sample", 1, 0.5},
        {"a third, not exact in binary", 1, 1e6 / 3e6},
        {"two samples every five points", 1, 1e6 / 2.5e6},
        {"three samples every eight points", 1, 0.375},
        {"sixteen points a sample", 1, 1.0 / 16},
        {"a start between samples", 1.3, 0.25},
        {"a step that never repeats", 1, 0.2500001},
    };
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> unit(-1, 1);
    // Long enough that a steady step is phased afresh several times.
    std::vector<double> x(9001);
    for (double& v : x)
        v = unit(random);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const int32_t most = MostPoints(x.size(), c.Start, c.Step);
        for (int32_t count : {1, 7, 4097, most - 1, most}) {
            SCOPED_TRACE(count);
            std::vector<double> out;
            InterpolateSamples(x, c.Start, c.Step, 2, count, out);
            const std::vector<double> plain = PlainCubic(x, c.Start, c.Step, count);
            ASSERT_EQ(out.size(), plain.size());
            // The plain positions round to about 1e-12 this far into the input, and the noise
            // climbs a few units a sample.
            for (size_t j = 0; j < out.size(); ++j)
                ASSERT_NEAR(out[j], plain[j], 1e-10) << j;
        }
        std::vector<double> out{1.0};
        InterpolateSamples(x, c.Start, c.Step, 2, most + 1, out);
        EXPECT_TRUE(out.empty()) << "a point past the input";
    }
}

} // namespace
