#include "scope/Resample.h"

#include "kernel/Rounding.h"

#include <algorithm>
#include <cmath>

namespace {

// The number of input samples that fill output points 0 .. J: the least m with
// trunc(m * Ratio) > J, computed from the product rather than a running sum, so that ten steps
// of 0.1 make exactly one point.
int64_t GroupEnd(int64_t J, double Ratio) {
    int64_t m = static_cast<int64_t>(std::ceil(static_cast<double>(J + 1) / Ratio));
    while (m > 1 && std::trunc(static_cast<double>(m - 1) * Ratio) > static_cast<double>(J))
        --m;
    while (std::trunc(static_cast<double>(m) * Ratio) <= static_cast<double>(J))
        ++m;
    return m;
}

template <class Fold>
void Reduce(const double* x, int64_t Size, double Ratio, int32_t Count, double* Out, Fold fold) {
    int64_t first = 0;
    for (int32_t j = 0; j < Count; ++j) {
        const int64_t end = std::min(GroupEnd(j, Ratio), Size);
        Out[j] = fold(x + first, x + end);
        first = end;
    }
}

} // namespace

void ReduceSamples(const std::vector<double>& Input, double Ratio, TReduction Kind, int32_t Count,
                   std::vector<double>& Output) {
    Output.clear();
    const auto size = static_cast<int64_t>(Input.size());
    if (!(Ratio > 0 && Ratio <= 0.5) || Count <= 0 || size == 0) return;
    // Only groups that are complete: trunc(size * Ratio) of them.
    const int32_t complete = TruncToInt(static_cast<double>(size) * Ratio);
    const int32_t count = std::min(Count, complete);
    if (count <= 0) return;
    Output.resize(static_cast<size_t>(count));
    const double* x = Input.data();
    double* out = Output.data();
    switch (Kind) {
    case TReduction::Average:
        Reduce(x, size, Ratio, count, out, [](const double* a, const double* b) {
            double sum = 0;
            for (const double* p = a; p != b; ++p)
                sum += *p;
            return sum / static_cast<double>(b - a);
        });
        break;
    case TReduction::Minimum:
        Reduce(x, size, Ratio, count, out, [](const double* a, const double* b) {
            double low = 3.4e38;
            for (const double* p = a; p != b; ++p)
                low = std::min(low, *p);
            return low;
        });
        break;
    case TReduction::Maximum:
        Reduce(x, size, Ratio, count, out, [](const double* a, const double* b) {
            double high = -3.4e38;
            for (const double* p = a; p != b; ++p)
                high = std::max(high, *p);
            return high;
        });
        break;
    }
}

void InterpolateSamples(const std::vector<double>& Input, double Start, double Step, int32_t Kind,
                        int32_t Count, std::vector<double>& Output) {
    Output.clear();
    if (Count <= 0 || !(Step > 0) || !std::isfinite(Start) || Start < 0) return;
    // The samples past the position that each kind reads, and before it.
    const double after = Kind == 0 ? 0 : Kind == 1 ? 1 : 2;
    const double before = Kind == 2 ? 1 : 0;
    const double last = Start + static_cast<double>(Count - 1) * Step;
    const auto size = static_cast<double>(Input.size());
    if (Start < before || !(last < size - after)) return;
    Output.resize(static_cast<size_t>(Count));
    const double* x = Input.data();
    double* out = Output.data();
    for (int32_t j = 0; j < Count; ++j) {
        const double position = Start + static_cast<double>(j) * Step;
        const auto i = static_cast<int64_t>(position);
        const double t = position - static_cast<double>(i);
        if (Kind == 0) {
            out[j] = x[i];
        } else if (Kind == 1) {
            out[j] = x[i] + (x[i + 1] - x[i]) * t;
        } else {
            const double xm = x[i - 1], x0 = x[i], x1 = x[i + 1], x2 = x[i + 2];
            const double a = (3 * (x0 - x1) + x2 - xm) / 2;
            const double b = (2 * xm + 4 * x1 - 5 * x0 - x2) / 2;
            const double c = (x1 - xm) / 2;
            out[j] = ((a * t + b) * t + c) * t + x0;
        }
    }
}
