#include "scope/Resample.h"

#include "kernel/Rounding.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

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

// ---- cubic interpolation at a steady step ----

typedef double D2 __attribute__((vector_size(16)));
typedef double D4 __attribute__((vector_size(32)));

#define KQ_INLINE [[gnu::always_inline]] inline

// A step of m / k input samples repeats its fractions every k points, so k points at a time are a
// fixed k x S matrix of weights times a window of S samples that moves m samples on: no division,
// truncation or branch per point, and the rows of the matrix run side by side in vectors.
constexpr int32_t MaxPeriod = 16;
constexpr int32_t MaxTaps = MaxPeriod + 4;
// The phases are worked out afresh from the exact positions this often, so that a step only
// nearly m / k does not drift.
constexpr int64_t BlocksPerPhasing = 1024;

// The weights of x[i-1], x[i], x[i+1], x[i+2]: the polynomial of the scalar loop, expanded.
void CubicWeights(double t, double* w) {
    const double t2 = t * t, t3 = t2 * t;
    w[0] = (-t3 + 2 * t2 - t) / 2;
    w[1] = (3 * t3 - 5 * t2) / 2 + 1;
    w[2] = (-3 * t3 + 4 * t2 + t) / 2;
    w[3] = (t3 - t2) / 2;
}

template <class V> constexpr int32_t Lanes = sizeof(V) / sizeof(double);

template <class V> struct TPhasing { V W[MaxPeriod / Lanes<V>][MaxTaps]; };

KQ_INLINE void StoreGroup(double* out, int32_t Lane, int32_t K, const auto& Sum) {
    constexpr auto L = static_cast<int32_t>(sizeof Sum / sizeof(double));
    if (Lane + L <= K)
        __builtin_memcpy(out + Lane, &Sum, sizeof Sum);
    else
        for (int32_t l = 0; Lane + l < K; ++l)
            out[Lane + l] = Sum[l];
}

// Blocks of K points all within one sample interval: block q reads x[q + s], s < 4. The weights
// are held in registers.
template <class V, int32_t K>
KQ_INLINE void RunOneIntervalBlocks(const TPhasing<V>& P, const double* __restrict x,
                                    int64_t Blocks, double* __restrict out) {
    constexpr int32_t L = Lanes<V>, Groups = (K + L - 1) / L;
    V w[Groups][4];
    for (int32_t g = 0; g < Groups; ++g)
        for (int32_t s = 0; s < 4; ++s)
            w[g][s] = P.W[g][s];
    for (int64_t q = 0; q < Blocks; ++q, ++x, out += K)
        for (int32_t g = 0; g < Groups; ++g) {
            // Two chains of additions, not one.
            const V sum = (w[g][0] * x[0] + w[g][1] * x[1]) + (w[g][2] * x[2] + w[g][3] * x[3]);
            StoreGroup(out, g * L, K, sum);
        }
}

// Whether K is one of Ks, whose blocks are then done.
template <class V, int32_t... Ks>
KQ_INLINE bool RunOneInterval(std::integer_sequence<int32_t, Ks...>, const TPhasing<V>& P,
                              int32_t K, const double* __restrict x, int64_t Blocks,
                              double* __restrict out) {
    return ((K == Ks && (RunOneIntervalBlocks<V, Ks>(P, x, Blocks, out), true)) || ...);
}

// Blocks of K points; block q reads x[q * M + s], s < Taps.
template <class V>
KQ_INLINE void RunBlocks(const TPhasing<V>& P, int32_t K, int32_t Taps, const double* __restrict x,
                         int64_t M, int64_t Blocks, double* __restrict out) {
    if (Taps == 4 && M == 1 &&
        RunOneInterval<V>(std::integer_sequence<int32_t, 2, 3, 4, 5, 6, 7, 8>{}, P, K, x, Blocks,
                          out))
        return;
    const int32_t groups = (K + Lanes<V> - 1) / Lanes<V>;
    for (int64_t q = 0; q < Blocks; ++q, x += M, out += K)
        for (int32_t g = 0; g < groups; ++g) {
            const V* w = P.W[g];
            V sum = w[0] * x[0];
            for (int32_t s = 1; s < Taps; ++s)
                sum += w[s] * x[s];
            StoreGroup(out, g * Lanes<V>, K, sum);
        }
}

// The points [0, Blocks * K) of Start + j * Step with Step close to M / K; returns how many were
// done, fewer where the windows would reach past Size.
template <class V>
KQ_INLINE int64_t CubicBlocks(const double* x, int64_t Size, double Start, double Step, int32_t K,
                              int64_t M, int64_t Blocks, double* out) {
    constexpr int32_t L = Lanes<V>;
    TPhasing<V> p{};
    int64_t q0 = 0;
    while (q0 < Blocks) {
        int64_t base[MaxPeriod];
        double t[MaxPeriod];
        for (int32_t r = 0; r < K; ++r) {
            const double position = Start + static_cast<double>(q0 * K + r) * Step;
            base[r] = static_cast<int64_t>(position);
            t[r] = position - static_cast<double>(base[r]);
        }
        const int64_t first = base[0] - 1;
        const auto taps = static_cast<int32_t>(base[K - 1] - base[0] + 4);
        if (taps > MaxTaps) break;
        // Every window within the input.
        const int64_t room = Size - taps - first;
        if (room < 0) break;
        const int64_t fit = room / M + 1;
        const int64_t blocks = std::min({Blocks - q0, BlocksPerPhasing, fit});
        if (blocks <= 0) break;
        for (auto& group : p.W)
            for (V& w : group)
                w = V{};
        for (int32_t r = 0; r < K; ++r) {
            double w[4];
            CubicWeights(t[r], w);
            for (int32_t s = 0; s < 4; ++s)
                p.W[r / L][base[r] - base[0] + s][r % L] = w[s];
        }
        const double* window = x + first;
        double* to = out + q0 * K;
        RunBlocks<V>(p, K, taps, window, M, blocks, to);
        q0 += blocks;
    }
    return q0 * K;
}

__attribute__((target("arch=x86-64-v3"), flatten)) int64_t
WideCubicBlocks(const double* x, int64_t Size, double Start, double Step, int32_t K, int64_t M,
                int64_t Blocks, double* out) {
    return CubicBlocks<D4>(x, Size, Start, Step, K, M, Blocks, out);
}

__attribute__((flatten)) int64_t BaselineCubicBlocks(const double* x, int64_t Size, double Start,
                                                     double Step, int32_t K, int64_t M,
                                                     int64_t Blocks, double* out) {
    return CubicBlocks<D2>(x, Size, Start, Step, K, M, Blocks, out);
}

std::atomic<bool> BaselineOnly{false};

// The points of a step that repeats its fractions within MaxPeriod points; the rest is left to
// the point-by-point loop. Returns how many were done from the first.
int32_t SteadyCubic(const double* x, int64_t Size, double Start, double Step, int32_t Count,
                    double* out) {
    for (int32_t k = 2; k <= MaxPeriod && k <= Count; ++k) {
        const double m = std::nearbyint(k * Step);
        // Near enough that a phasing's blocks stray far less than any rounding of the values.
        if (m < 1 || m > MaxPeriod || std::abs(std::fma(k, Step, -m)) > 1e-15) continue;
        static const bool native = __builtin_cpu_supports("x86-64-v3");
        const bool wide = native && !BaselineOnly.load(std::memory_order_relaxed);
        const auto blocks = int64_t{Count / k};
        const auto M = static_cast<int64_t>(m);
        return static_cast<int32_t>(
            wide ? WideCubicBlocks(x, Size, Start, Step, k, M, blocks, out)
                 : BaselineCubicBlocks(x, Size, Start, Step, k, M, blocks, out));
    }
    return 0;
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
    // A steady cubic step goes in blocks; what is left goes point by point over each input
    // interval, whose coefficients are worked out once. The point number runs as a double (exact
    // far beyond any count) to spare a conversion per point.
    int32_t j =
        Kind == 2 ? SteadyCubic(x, static_cast<int64_t>(Input.size()), Start, Step, Count, out) : 0;
    double point = j;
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

void UseBaselineResample(bool On) {
    BaselineOnly.store(On, std::memory_order_relaxed);
}
