#include "scope/Resample.h"

#include "kernel/Rounding.h"

#include <algorithm>
#include <cmath>

namespace {

// Folds of one group, four lanes at a time so that the additions do not wait on each other.
struct TAverage {
    static constexpr double Neutral = 0.0;
    static double Join(double A, double B) { return A + B; }
    static double Finish(double Folded, int64_t Count) {
        return Folded / static_cast<double>(Count);
    }
};

template <bool Max> struct TExtreme {
    static constexpr double Neutral = Max ? -3.4e38 : 3.4e38;
    static double Join(double A, double B) { return Max ? std::max(A, B) : std::min(A, B); }
    static double Finish(double Folded, int64_t) { return Folded; }
};

template <class F>
void Reduce(const double* x, int64_t Size, const int64_t* Ends, int32_t Count, double* Out) {
    int64_t first = 0;
    for (int32_t j = 0; j < Count; ++j) {
        const int64_t end = std::min(Ends[j], Size);
        double f0 = F::Neutral, f1 = F::Neutral, f2 = F::Neutral, f3 = F::Neutral;
        int64_t k = first;
        for (; k + 4 <= end; k += 4) {
            f0 = F::Join(f0, x[k]);
            f1 = F::Join(f1, x[k + 1]);
            f2 = F::Join(f2, x[k + 2]);
            f3 = F::Join(f3, x[k + 3]);
        }
        for (; k < end; ++k)
            f0 = F::Join(f0, x[k]);
        Out[j] = F::Finish(F::Join(F::Join(f0, f1), F::Join(f2, f3)), end - first);
        first = end;
    }
}

} // namespace

// The end of group j is the least m with trunc(m * Ratio) > j, that is m * Ratio >= j + 1: taken
// from the product rather than a running sum of the ratio, so that ten steps of 0.1 make exactly
// one point. The guess from the inverse is the end unless the product lands on a whole number,
// which the corrections catch.
void TReductionPlan::Prepare(double ARatio, int32_t Count) {
    if (ARatio != Ratio) {
        Ratio = ARatio;
        Ends.clear();
    }
    const auto first = static_cast<int32_t>(Ends.size());
    if (Count <= first) return;
    Ends.resize(static_cast<size_t>(Count));
    const double inverse = 1 / Ratio;
    for (int32_t j = first; j < Count; ++j) {
        const double target = j + 1.0;
        // Within the input, far below 2^63: the cast truncates exactly.
        auto m = static_cast<int64_t>(target * inverse) + 1;
        while (m > 1 && static_cast<double>(m - 1) * Ratio >= target)
            --m;
        while (static_cast<double>(m) * Ratio < target)
            ++m;
        Ends[static_cast<size_t>(j)] = m;
    }
}

void ReduceSamples(const std::vector<double>& Input, double Ratio, TReduction Kind, int32_t Count,
                   TReductionPlan& Plan, std::vector<double>& Output) {
    const auto size = static_cast<int64_t>(Input.size());
    // Only complete groups: trunc(size * Ratio) of them.
    const int32_t count = Ratio > 0 && Ratio <= 0.5
                              ? std::min(Count, TruncToInt(static_cast<double>(size) * Ratio))
                              : 0;
    if (count <= 0) {
        Output.clear();
        return;
    }
    Plan.Prepare(Ratio, count);
    Output.resize(static_cast<size_t>(count));
    const int64_t* ends = Plan.Ends.data();
    switch (Kind) {
    case TReduction::Average:
        Reduce<TAverage>(Input.data(), size, ends, count, Output.data());
        break;
    case TReduction::Minimum:
        Reduce<TExtreme<false>>(Input.data(), size, ends, count, Output.data());
        break;
    case TReduction::Maximum:
        Reduce<TExtreme<true>>(Input.data(), size, ends, count, Output.data());
        break;
    }
}

void InterpolateSamples(const std::vector<double>& Input, double Start, double Step, int32_t Kind,
                        int32_t Count, std::vector<double>& Output) {
    // The samples past the position that each kind reads, and before it.
    const double after = Kind == 0 ? 0 : Kind == 1 ? 1 : 2;
    const double before = Kind == 2 ? 1 : 0;
    const double last = Start + static_cast<double>(Count - 1) * Step;
    const auto size = static_cast<double>(Input.size());
    if (Count <= 0 || !(Step > 0) || !std::isfinite(Start) || Start < before ||
        !(last < size - after)) {
        Output.clear();
        return;
    }
    Output.resize(static_cast<size_t>(Count));
    const double* x = Input.data();
    double* out = Output.data();
    // Point by point over each input interval, whose coefficients are worked out once. The point
    // number runs as a double (exact far beyond any count) to spare a conversion per point.
    int32_t j = 0;
    double point = 0;
    while (j < Count) {
        double position = Start + point * Step;
        const auto i = static_cast<int64_t>(position);
        const auto base = static_cast<double>(i);
        const double next = base + 1;
        const double x0 = x[i];
        double a = 0, b = 0, c = 0;
        if (Kind == 1) {
            c = x[i + 1] - x0;
        } else if (Kind == 2) {
            const double xm = x[i - 1], x1 = x[i + 1], x2 = x[i + 2];
            a = (3 * (x0 - x1) + x2 - xm) / 2;
            b = (2 * xm + 4 * x1 - 5 * x0 - x2) / 2;
            c = (x1 - xm) / 2;
        }
        do {
            const double t = position - base;
            out[j] = ((a * t + b) * t + c) * t + x0;
            ++j;
            point += 1;
            position = Start + point * Step;
        } while (j < Count && position < next);
    }
}
