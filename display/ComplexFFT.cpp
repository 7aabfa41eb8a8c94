#include "display/ComplexFFT.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <unordered_map>

// The kernels pass 32-byte vectors between inlined helpers only; no ABI boundary sees them.
#pragma GCC diagnostic ignored "-Wpsabi"

// Stockham autosort passes, decimation in frequency. With the radices r1..rK, pass i has the
// sub-length n = N / (r1...r(i-1)), the stride s = r1...r(i-1) and m = n / ri, and maps
//   y[q + s(r p + j)] = W_n^{jp} * sum_k x[q + s(p + k m)] W_r^{jk}
// for p < m, q < s, j < r. The output comes out in natural order after the last pass.
// Kernels run over a vector of complex values at once (four with AVX2, two with the baseline's
// SSE2, chosen at run time): along q once s fills a vector, along p in the first pass (s = 1),
// where the results are transposed on the way out. Data are interleaved float pairs.

namespace {

typedef float V4 __attribute__((vector_size(32))); // four complex values
typedef float V2 __attribute__((vector_size(16))); // two complex values
typedef float V1 __attribute__((vector_size(8)));  // one complex value
typedef int I4 __attribute__((vector_size(32)));
typedef int I2 __attribute__((vector_size(16)));
typedef int I1 __attribute__((vector_size(8)));
typedef double D4 __attribute__((vector_size(32)));
typedef double D2 __attribute__((vector_size(16)));

// Complex values per vector.
template <class V> constexpr int Lanes = sizeof(V) / 8;

constexpr int MaxGenericRadix = 61;
constexpr double TwoPi = 2 * std::numbers::pi;

#define KQ_INLINE [[gnu::always_inline]] inline
// Loops over the values of one butterfly unroll fully, so that the values stay in registers.
#define KQ_UNROLL _Pragma("GCC unroll 16")

template <class V> KQ_INLINE V Load(const float* P) {
    V v;
    std::memcpy(&v, P, sizeof v);
    return v;
}
template <class V> KQ_INLINE void Store(float* P, V v) {
    std::memcpy(P, &v, sizeof v);
}
// The pair P[0], P[1] in every complex slot.
template <class V> KQ_INLINE V Broadcast(const float* P) {
    if constexpr (Lanes<V> == 1) {
        return Load<V>(P);
    } else {
        double pair;
        std::memcpy(&pair, P, sizeof pair);
        V v;
        if constexpr (Lanes<V> == 4) {
            const D4 wide = {pair, pair, pair, pair};
            std::memcpy(&v, &wide, sizeof v);
        } else {
            const D2 wide = {pair, pair};
            std::memcpy(&v, &wide, sizeof v);
        }
        return v;
    }
}

// Each complex value (re, im) becomes (component A, component B), 0 being re and 1 im.
template <int A, int B, class V> KQ_INLINE V Within(V v) {
    if constexpr (Lanes<V> == 4)
        return __builtin_shuffle(v, I4{A, B, A + 2, B + 2, A + 4, B + 4, A + 6, B + 6});
    else if constexpr (Lanes<V> == 2)
        return __builtin_shuffle(v, I2{A, B, A + 2, B + 2});
    else
        return __builtin_shuffle(v, I1{A, B});
}
template <class V> KQ_INLINE V Swap(V v) {
    return Within<1, 0>(v);
}
// The complex values in reverse order.
template <class V> KQ_INLINE V Reverse(V a) {
    if constexpr (Lanes<V> == 4)
        return __builtin_shuffle(a, I4{6, 7, 4, 5, 2, 3, 0, 1});
    else
        return __builtin_shuffle(a, I2{2, 3, 0, 1});
}

// (1, -1) per complex value: multiplying by it conjugates.
template <class V> KQ_INLINE V ConjSign() {
    if constexpr (Lanes<V> == 4)
        return V{1, -1, 1, -1, 1, -1, 1, -1};
    else if constexpr (Lanes<V> == 2)
        return V{1, -1, 1, -1};
    else
        return V{1, -1};
}
template <class V> KQ_INLINE V Conj(V a) {
    return a * ConjSign<V>();
}
// -i a = (im, -re).
template <class V> KQ_INLINE V MulMinusI(V a) {
    return Swap(a) * ConjSign<V>();
}
// a w, with w given as Re = (re, re, ...) and Ims = (-im, im, ...).
template <class V> KQ_INLINE V MulSplit(V a, V Re, V Ims) {
    return a * Re + Swap(a) * Ims;
}
// a b for two vectors of complex values.
template <class V> KQ_INLINE V Mul(V a, V b) {
    return MulSplit(a, Within<0, 0>(b), Within<1, 1>(b) * -ConjSign<V>());
}

// Exact roots: W_n^k computed in double and rounded once.
TComplex Root(long long K, long long N) {
    const double angle = -TwoPi * static_cast<double>(K % N) / static_cast<double>(N);
    return {static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle))};
}

struct TPass {
    int Radix = 0, Stride = 0, Count = 0; // r, s, m
    std::vector<float> Twiddles; // W_n^{jp}, m x (r - 1), p major, each as (re, re, -im, im)
    std::vector<float> Lanes;    // first pass: per four p and each j, their four W_n^{jp}
    std::vector<float> Cos, Sin; // generic radix: cos, sin of 2 pi i / r
};

// ---- butterflies: v[0..r) in, the r-point DFT out, in place ----

template <class V> KQ_INLINE void Dft2(V* v) {
    const V a = v[0];
    v[0] = a + v[1];
    v[1] = a - v[1];
}

template <class V> KQ_INLINE void Dft3(V* v) {
    const float s3 = 0.866025403784438647f;
    const V t = v[1] + v[2];
    const V u = MulMinusI(v[1] - v[2]) * s3;
    const V a = v[0] - t * 0.5f;
    v[0] = v[0] + t;
    v[1] = a + u;
    v[2] = a - u;
}

template <class V> KQ_INLINE void Dft4(V* v) {
    const V a = v[0] + v[2], b = v[0] - v[2];
    const V c = v[1] + v[3], d = MulMinusI(v[1] - v[3]);
    v[0] = a + c;
    v[1] = b + d;
    v[2] = a - c;
    v[3] = b - d;
}

template <class V> KQ_INLINE void Dft5(V* v) {
    const float c1 = 0.309016994374947424f, c2 = -0.809016994374947424f;
    const float s1 = 0.951056516295153572f, s2 = 0.587785252292473129f;
    const V t1 = v[1] + v[4], t2 = v[2] + v[3];
    const V d1 = v[1] - v[4], d2 = v[2] - v[3];
    const V a1 = v[0] + t1 * c1 + t2 * c2, a2 = v[0] + t1 * c2 + t2 * c1;
    const V b1 = MulMinusI(d1 * s1 + d2 * s2), b2 = MulMinusI(d1 * s2 - d2 * s1);
    v[0] = v[0] + t1 + t2;
    v[1] = a1 + b1;
    v[4] = a1 - b1;
    v[2] = a2 + b2;
    v[3] = a2 - b2;
}

template <class V> KQ_INLINE void Dft8(V* v) {
    const float h = 0.707106781186547524f;
    V e[4] = {v[0], v[2], v[4], v[6]}, o[4] = {v[1], v[3], v[5], v[7]};
    Dft4(e);
    Dft4(o);
    o[1] = (o[1] + MulMinusI(o[1])) * h;
    o[2] = MulMinusI(o[2]);
    o[3] = (MulMinusI(o[3]) - o[3]) * h;
    KQ_UNROLL
    for (int j = 0; j < 4; ++j) {
        v[j] = e[j] + o[j];
        v[j + 4] = e[j] - o[j];
    }
}

// Odd prime radix: pairs k, r - k share their cosines and sines.
template <class V> KQ_INLINE void DftOdd(V* v, int R, const float* Cos, const float* Sin) {
    const int h = (R - 1) / 2;
    V t[MaxGenericRadix / 2 + 1], d[MaxGenericRadix / 2 + 1];
    V sum = v[0];
    for (int k = 1; k <= h; ++k) {
        t[k] = v[k] + v[R - k];
        d[k] = v[k] - v[R - k];
        sum += t[k];
    }
    for (int j = 1; j <= h; ++j) {
        V a = v[0], b = V{};
        int index = 0;
        for (int k = 1; k <= h; ++k) {
            index += j;
            if (index >= R) index -= R;
            a += t[k] * Cos[index];
            b += d[k] * Sin[index];
        }
        b = MulMinusI(b);
        v[j] = a + b;
        v[R - j] = a - b;
    }
    v[0] = sum;
}

template <int R, class V> KQ_INLINE void Dft(V* v, const TPass& Pass) {
    if constexpr (R == 2)
        Dft2(v);
    else if constexpr (R == 3)
        Dft3(v);
    else if constexpr (R == 4)
        Dft4(v);
    else if constexpr (R == 5)
        Dft5(v);
    else if constexpr (R == 8)
        Dft8(v);
    else
        DftOdd(v, Pass.Radix, Pass.Cos.data(), Pass.Sin.data());
}

// ---- passes ----

// The factor a first pass applies to its inputs (scale, conjugation), or none.
template <class W> struct TPre {
    W Wide = {};
    V1 Single = {};
    bool On;
    KQ_INLINE explicit TPre(const float* F) : On(F != nullptr) {
        if (On) {
            Wide = Broadcast<W>(F);
            Single = Load<V1>(F);
        }
    }
    KQ_INLINE const W* Vector() const { return On ? &Wide : nullptr; }
    KQ_INLINE const V1* One() const { return On ? &Single : nullptr; }
};

// One butterfly: inputs x[k XStride], outputs y[j YStride] (in floats); Tw holds the twiddles of
// j = 1..r-1, or is null for p = 0.
template <int R, class V>
KQ_INLINE void Column(const TPass& Pass, const float* x, ptrdiff_t XStride, float* y,
                      ptrdiff_t YStride, const float* Tw, const V* Pre) {
    constexpr int Size = R ? R : MaxGenericRadix;
    const int r = R ? R : Pass.Radix;
    V v[Size];
    v[0] = Load<V>(x); // r >= 2, which the compiler cannot see when R = 0
    KQ_UNROLL
    for (int k = 1; k < r; ++k)
        v[k] = Load<V>(x + k * XStride);
    if (Pre) {
        KQ_UNROLL
        for (int k = 0; k < r; ++k)
            v[k] *= *Pre;
    }
    Dft<R>(v, Pass);
    Store(y, v[0]);
    KQ_UNROLL
    for (int j = 1; j < r; ++j)
        Store(y + j * YStride,
              Tw ? MulSplit(v[j], Broadcast<V>(Tw + 4 * j - 4), Broadcast<V>(Tw + 4 * j - 2))
                 : v[j]);
}

// Vectorised along q; the q that do not fill a vector run one at a time.
template <int R, class W>
KQ_INLINE void StridePass(const TPass& Pass, const float* x, float* y, const float* PreFactor) {
    const int r = R ? R : Pass.Radix, s = Pass.Stride, m = Pass.Count;
    const ptrdiff_t xStride = 2 * static_cast<ptrdiff_t>(s) * m, yStride = 2 * s;
    const TPre<W> pre(PreFactor);
    for (int p = 0; p < m; ++p) {
        const float* tw = p > 0 ? Pass.Twiddles.data() + 4 * p * (r - 1) : nullptr;
        const float* xp = x + 2 * static_cast<ptrdiff_t>(s) * p;
        float* yp = y + 2 * static_cast<ptrdiff_t>(s) * r * p;
        int q = 0;
        for (; q + Lanes<W> <= s; q += Lanes<W>)
            Column<R, W>(Pass, xp + 2 * q, xStride, yp + 2 * q, yStride, tw, pre.Vector());
        for (; q < s; ++q)
            Column<R, V1>(Pass, xp + 2 * q, xStride, yp + 2 * q, yStride, tw, pre.One());
    }
}

// Stores z[j] (lanes p..p+L-1) to y[R (p + t) + j]: L x L transposes of complex values.
template <int R> KQ_INLINE void TransposeStore(float* y, const V4* z) {
    const I4 lo = {0, 1, 8, 9, 4, 5, 12, 13}, hi = {2, 3, 10, 11, 6, 7, 14, 15};
    const I4 low = {0, 1, 2, 3, 8, 9, 10, 11}, high = {4, 5, 6, 7, 12, 13, 14, 15};
    if constexpr (R == 2) {
        const V4 u0 = __builtin_shuffle(z[0], z[1], lo), u1 = __builtin_shuffle(z[0], z[1], hi);
        Store(y, __builtin_shuffle(u0, u1, low));
        Store(y + 8, __builtin_shuffle(u0, u1, high));
    } else {
        KQ_UNROLL
        for (int b = 0; b < R; b += 4) {
            const V4 u0 = __builtin_shuffle(z[b], z[b + 1], lo);
            const V4 u1 = __builtin_shuffle(z[b], z[b + 1], hi);
            const V4 u2 = __builtin_shuffle(z[b + 2], z[b + 3], lo);
            const V4 u3 = __builtin_shuffle(z[b + 2], z[b + 3], hi);
            Store(y + 2 * b, __builtin_shuffle(u0, u2, low));
            Store(y + 2 * (R + b), __builtin_shuffle(u1, u3, low));
            Store(y + 2 * (2 * R + b), __builtin_shuffle(u0, u2, high));
            Store(y + 2 * (3 * R + b), __builtin_shuffle(u1, u3, high));
        }
    }
}

template <int R> KQ_INLINE void TransposeStore(float* y, const V2* z) {
    KQ_UNROLL
    for (int b = 0; b < R; b += 2) {
        Store(y + 2 * b, __builtin_shuffle(z[b], z[b + 1], I2{0, 1, 4, 5}));
        Store(y + 2 * (R + b), __builtin_shuffle(z[b], z[b + 1], I2{2, 3, 6, 7}));
    }
}

// Odd radices: lane t of z[j] goes to y[r t + j] one value at a time.
template <class W> KQ_INLINE void LaneStore(float* y, const W* z, int r) {
    for (int j = 0; j < r; ++j) {
        float lanes[2 * Lanes<W>];
        std::memcpy(lanes, &z[j], sizeof lanes);
        KQ_UNROLL
        for (int t = 0; t < Lanes<W>; ++t)
            std::memcpy(y + 2 * (r * t + j), lanes + 2 * t, 2 * sizeof(float));
    }
}

// First pass (s = 1), vectorised along p. The table holds the twiddles of four p at a time,
// which a two-value vector takes in halves.
template <int R, class W>
KQ_INLINE void FirstPass(const TPass& Pass, const float* x, float* y, const float* PreFactor) {
    constexpr int Size = R ? R : MaxGenericRadix;
    const int r = R ? R : Pass.Radix, m = Pass.Count;
    const TPre<W> pre(PreFactor);
    int p = 0;
    for (const float* lanes = Pass.Lanes.data(); p + 4 <= m; p += 4, lanes += 8 * (r - 1)) {
        KQ_UNROLL
        for (int h = 0; h < 4; h += Lanes<W>) {
            W v[Size];
            const float* xp = x + 2 * (p + h);
            v[0] = Load<W>(xp);
            KQ_UNROLL
            for (int k = 1; k < r; ++k)
                v[k] = Load<W>(xp + 2 * static_cast<ptrdiff_t>(k) * m);
            if (PreFactor) {
                KQ_UNROLL
                for (int k = 0; k < r; ++k)
                    v[k] *= *pre.Vector();
            }
            Dft<R>(v, Pass);
            KQ_UNROLL
            for (int j = 1; j < r; ++j)
                v[j] = Mul(v[j], Load<W>(lanes + 8 * (j - 1) + 2 * h));
            if constexpr (R == 2 || R == 4 || R == 8)
                TransposeStore<R>(y + 2 * R * (p + h), v);
            else
                LaneStore(y + 2 * r * (p + h), v, r);
        }
    }
    for (; p < m; ++p)
        Column<R, V1>(Pass, x + 2 * p, 2 * m, y + 2 * r * p, 2,
                      p > 0 ? Pass.Twiddles.data() + 4 * p * (r - 1) : nullptr, pre.One());
}

// Pre, when given, multiplies every input value by (Pre[0], Pre[1]) componentwise.
template <class W>
KQ_INLINE void RunPass(const TPass& Pass, const float* x, float* y, const float* Pre) {
    if (!Pass.Lanes.empty()) {
        switch (Pass.Radix) {
        case 2:
            return FirstPass<2, W>(Pass, x, y, Pre);
        case 3:
            return FirstPass<3, W>(Pass, x, y, Pre);
        case 4:
            return FirstPass<4, W>(Pass, x, y, Pre);
        case 5:
            return FirstPass<5, W>(Pass, x, y, Pre);
        case 8:
            return FirstPass<8, W>(Pass, x, y, Pre);
        default:
            return FirstPass<0, W>(Pass, x, y, Pre);
        }
    }
    switch (Pass.Radix) {
    case 2:
        return StridePass<2, W>(Pass, x, y, Pre);
    case 3:
        return StridePass<3, W>(Pass, x, y, Pre);
    case 4:
        return StridePass<4, W>(Pass, x, y, Pre);
    case 5:
        return StridePass<5, W>(Pass, x, y, Pre);
    case 8:
        return StridePass<8, W>(Pass, x, y, Pre);
    default:
        return StridePass<0, W>(Pass, x, y, Pre);
    }
}

// ---- element-wise steps ----

// y[i] = x[i] * Factor (componentwise), i < Count.
void Scale(const float* x, float* y, int Count, float Re, float Im) {
    for (int i = 0; i < 2 * Count; i += 2) {
        y[i] = x[i] * Re;
        y[i + 1] = x[i + 1] * Im;
    }
}

// y[i] = f(g(x[i]) a[i]) for i < Count, g and f conjugating when ConjIn, ConjResult.
template <bool ConjIn, bool ConjResult, class V>
KQ_INLINE void MulEach(const float* x, const float* a, float* y, int Count) {
    for (int i = 0; i + Lanes<V> <= Count; i += Lanes<V>) {
        V v = Load<V>(x + 2 * i);
        if (ConjIn) v = Conj(v);
        v = Mul(v, Load<V>(a + 2 * i));
        Store(y + 2 * i, ConjResult ? Conj(v) : v);
    }
}

// Mode 0: y = x a; 1: y = conj(x a); 2: y = conj(x) a; 3: y = x conj(a). Vectors first.
template <class W>
KQ_INLINE void MulArrays(const float* x, const float* a, float* y, int Count, int Mode) {
    const int head = Count / Lanes<W> * Lanes<W>, rest = Count - head;
    const float *xr = x + 2 * head, *ar = a + 2 * head;
    float* yr = y + 2 * head;
    if (Mode == 0) {
        MulEach<false, false, W>(x, a, y, head);
        MulEach<false, false, V1>(xr, ar, yr, rest);
    } else if (Mode == 1) {
        MulEach<false, true, W>(x, a, y, head);
        MulEach<false, true, V1>(xr, ar, yr, rest);
    } else if (Mode == 2) {
        MulEach<true, false, W>(x, a, y, head);
        MulEach<true, false, V1>(xr, ar, yr, rest);
    } else {
        MulEach<true, true, W>(x, a, y, head);
        MulEach<true, true, V1>(xr, ar, yr, rest);
    }
}

// Real-input split: z holds the half-length transform Z of the samples taken as pairs; on
// return z[0..M] holds the bins 0..M of the full transform times Factor (= 1/N). T[k] is
// -i W_N^k Factor / 2.
template <class W> KQ_INLINE void SplitReal(float* z, const float* T, int M, float Factor) {
    const float r0 = z[0], i0 = z[1];
    z[0] = (r0 + i0) * Factor;
    z[1] = 0;
    z[2 * M] = (r0 - i0) * Factor;
    z[2 * M + 1] = 0;
    const float c = Factor / 2;
    // Vectors at k.. and M-k.. while the two do not meet.
    constexpr int L = Lanes<W>;
    int k = 1;
    for (; 2 * (k + L - 1) < M; k += L) {
        float* high = z + 2 * (M - k - (L - 1));
        const W a = Load<W>(z + 2 * k), b = Conj(Reverse(Load<W>(high)));
        const W u = (a + b) * c, d = Mul(a - b, Load<W>(T + 2 * k));
        Store(z + 2 * k, u + d);
        Store(high, Reverse(Conj(u - d)));
    }
    for (; k <= M / 2; ++k) {
        const V1 a = Load<V1>(z + 2 * k), b = Conj(Load<V1>(z + 2 * (M - k)));
        const V1 u = (a + b) * c, d = Mul(a - b, Load<V1>(T + 2 * k));
        Store(z + 2 * k, u + d);
        Store(z + 2 * (M - k), Conj(u - d));
    }
}

// ---- kernel sets: AVX2 with FMA where the processor has them, else the baseline's SSE2 ----

struct TKernels {
    void (*Pass)(const TPass&, const float*, float*, const float*);
    void (*MulArrays)(const float*, const float*, float*, int, int);
    void (*SplitReal)(float*, const float*, int, float);
};

#define KQ_KERNELS(Name, Attributes, W)                                                            \
    Attributes void Name##Pass(const TPass& P, const float* x, float* y, const float* Pre) {       \
        RunPass<W>(P, x, y, Pre);                                                                  \
    }                                                                                              \
    Attributes void Name##Mul(const float* x, const float* a, float* y, int Count, int Mode) {     \
        MulArrays<W>(x, a, y, Count, Mode);                                                        \
    }                                                                                              \
    Attributes void Name##Split(float* z, const float* T, int M, float Factor) {                   \
        SplitReal<W>(z, T, M, Factor);                                                             \
    }                                                                                              \
    constexpr TKernels Name = {Name##Pass, Name##Mul, Name##Split};

KQ_KERNELS(Wide, __attribute__((target("arch=x86-64-v3"), flatten)), V4)
KQ_KERNELS(Baseline, __attribute__((flatten)), V2)

std::atomic<bool> BaselineOnly{false};

const TKernels& Kernels() {
    static const bool wide = __builtin_cpu_supports("x86-64-v3");
    return wide && !BaselineOnly.load(std::memory_order_relaxed) ? Wide : Baseline;
}

// ---- plans ----

struct TPlan {
    int N = 0;
    std::vector<TPass> Passes;
    // Chirp-z: X_k = c_k sum_n (x_n c_n) conj(c_{k-n}), the convolution by transforms of Size,
    // whose radices are no more than eight.
    std::unique_ptr<TPlan> Inner;
    int Size = 0;
    std::vector<float> Chirp;  // c_n = exp(-pi i n^2 / N)
    std::vector<float> Kernel; // transform of conj(c), wrapped, divided by Size
    std::vector<float> A, B;   // scratch of Size values each
};

// Per-element cost of a pass, roughly in vector operations; decides the chirp-z route.
double PassCost(int Radix) {
    switch (Radix) {
    case 2:
        return 4.5;
    case 3:
        return 6.7;
    case 4:
        return 6.8;
    case 5:
        return 9.2;
    case 8:
        return 8.4;
    default:
        return Radix + 6.0;
    }
}

// Radices from the prime factors: twos grouped into eights and fours, so that the first pass
// (vectorised along p) is 8 or 4 where it can be and leaves strides of four or more behind.
std::vector<int> Radices(int N) {
    std::vector<int> odd, radices;
    int twos = 0;
    for (int f : FFTFactors(N)) {
        if (f == 2)
            ++twos;
        else if (f > 1)
            odd.push_back(f);
    }
    int fours = 0;
    if (twos % 3 == 1 && twos >= 4)
        fours = 2;
    else if (twos % 3 == 2)
        fours = 1;
    const int eights = (twos - 2 * fours) / 3;
    for (int i = 0; i < eights; ++i)
        radices.push_back(8);
    for (int i = 0; i < fours; ++i)
        radices.push_back(4);
    if (twos - 3 * eights - 2 * fours == 1) radices.push_back(2);
    // Fives before threes: the stride stays a multiple of four as long as possible.
    for (int f : {5, 3})
        for (int g : odd)
            if (g == f) radices.push_back(g);
    for (int g : odd)
        if (g > 5) radices.push_back(g);
    return radices;
}

double MixedCost(const std::vector<int>& R, int N) {
    double cost = 0;
    for (int r : R)
        cost += PassCost(r) * N;
    return cost;
}

// Cost of a chirp-z transform through a convolution of Size.
double ChirpCost(int Size) {
    return 2 * MixedCost(Radices(Size), Size) + 8.0 * Size;
}

// The cheapest convolution length of at least Least: a power of two, or a multiple of four made
// of twos, threes and fives, which pads less.
int ConvolutionSize(int Least) {
    int best = 1;
    while (best < Least)
        best *= 2;
    double bestCost = ChirpCost(best);
    for (int n = (Least + 3) / 4 * 4; n < best; n += 4) {
        int rest = n;
        for (int f : {2, 3, 5})
            while (rest % f == 0)
                rest /= f;
        if (rest != 1) continue;
        const double cost = ChirpCost(n);
        if (cost < bestCost) {
            best = n;
            bestCost = cost;
        }
    }
    return best;
}

void BuildPasses(TPlan& Plan, const std::vector<int>& R) {
    const int N = Plan.N;
    int s = 1;
    for (size_t i = 0; i < R.size(); ++i) {
        TPass pass;
        pass.Radix = R[i];
        pass.Stride = s;
        const int n = N / s, m = n / R[i], r = R[i];
        pass.Count = m;
        pass.Twiddles.reserve(4 * static_cast<size_t>(m) * (r - 1));
        for (int p = 0; p < m; ++p)
            for (int j = 1; j < r; ++j) {
                const TComplex w = Root(static_cast<long long>(j) * p, n);
                pass.Twiddles.insert(pass.Twiddles.end(), {w.re, w.re, -w.im, w.im});
            }
        if (i == 0 && m >= 4) {
            pass.Lanes.reserve(static_cast<size_t>(m / 4) * (r - 1) * 8);
            for (int p = 0; p + 4 <= m; p += 4)
                for (int j = 1; j < r; ++j)
                    for (int t = 0; t < 4; ++t) {
                        const TComplex w = Root(static_cast<long long>(j) * (p + t), n);
                        pass.Lanes.insert(pass.Lanes.end(), {w.re, w.im});
                    }
        }
        if (r > 5 && r != 8) {
            pass.Cos.resize(r);
            pass.Sin.resize(r);
            for (int k = 0; k < r; ++k) {
                pass.Cos[k] = static_cast<float>(std::cos(TwoPi * k / r));
                pass.Sin[k] = static_cast<float>(std::sin(TwoPi * k / r));
            }
        }
        Plan.Passes.push_back(std::move(pass));
        s *= r;
    }
}

void Execute(TPlan& Plan, const float* x, float* y, float* Work, const float* Pre, bool ConjOut);

std::unique_ptr<TPlan> MakePlan(int N) {
    auto plan = std::make_unique<TPlan>();
    plan->N = N;
    const std::vector<int> radices = Radices(N);
    int largest = 1;
    for (int r : radices)
        largest = std::max(largest, r);
    const int size = largest > 5 && largest != 8 ? ConvolutionSize(2 * N - 1) : 0;
    const bool chirp =
        largest > MaxGenericRadix || (size > 0 && ChirpCost(size) < MixedCost(radices, N));
    if (!chirp) {
        BuildPasses(*plan, radices);
        return plan;
    }
    plan->Size = size;
    plan->Inner = std::make_unique<TPlan>();
    plan->Inner->N = size;
    BuildPasses(*plan->Inner, Radices(size));
    plan->Chirp.resize(2 * static_cast<size_t>(N));
    std::vector<float> b(2 * static_cast<size_t>(size), 0.0f);
    for (long long n = 0; n < N; ++n) {
        const TComplex c = Root(n * n, 2LL * N);
        plan->Chirp[2 * n] = c.re;
        plan->Chirp[2 * n + 1] = c.im;
        b[2 * n] = c.re;
        b[2 * n + 1] = -c.im;
        if (n > 0) {
            b[2 * (size - n)] = c.re;
            b[2 * (size - n) + 1] = -c.im;
        }
    }
    plan->Kernel.resize(b.size());
    plan->A.resize(b.size());
    plan->B.resize(b.size());
    const float pre[2] = {1.0f / static_cast<float>(size), 1.0f / static_cast<float>(size)};
    Execute(*plan->Inner, b.data(), plan->Kernel.data(), plan->A.data(), pre, false);
    return plan;
}

void Chirped(TPlan& Plan, const float* x, float* y, const float* Pre, bool ConjOut) {
    const int n = Plan.N, size = Plan.Size;
    float* a = Plan.A.data();
    float* b = Plan.B.data();
    if (Pre)
        Scale(x, a, n, Pre[0], Pre[1]);
    else
        std::memcpy(a, x, 2 * sizeof(float) * n);
    const TKernels& kernels = Kernels();
    kernels.MulArrays(a, Plan.Chirp.data(), a, n, 0);
    std::memset(a + 2 * n, 0, 2 * sizeof(float) * (size - n));
    Execute(*Plan.Inner, a, b, a, nullptr, false);
    // The inverse transform as conj(forward(conj(.))).
    kernels.MulArrays(b, Plan.Kernel.data(), b, size, 1);
    Execute(*Plan.Inner, b, a, b, nullptr, false);
    kernels.MulArrays(a, Plan.Chirp.data(), y, n, ConjOut ? 3 : 2);
}

void Execute(TPlan& Plan, const float* x, float* y, float* Work, const float* Pre, bool ConjOut) {
    if (Plan.Inner) return Chirped(Plan, x, y, Pre, ConjOut);
    const size_t passes = Plan.Passes.size();
    if (passes == 0) {
        if (Pre)
            Scale(x, y, Plan.N, Pre[0], Pre[1] * (ConjOut ? -1.0f : 1.0f));
        else
            Scale(x, y, Plan.N, 1.0f, ConjOut ? -1.0f : 1.0f);
        return;
    }
    // Alternate so that the last pass lands in y; when that would make the first pass write
    // over its own input (x is Work), the result ends in Work and is copied.
    float* target = (passes - 1) % 2 == 0 ? y : Work;
    if (target == x) target = y;
    const float* source = x;
    const TKernels& kernels = Kernels();
    for (size_t i = 0; i < passes; ++i) {
        kernels.Pass(Plan.Passes[i], source, target, i == 0 ? Pre : nullptr);
        source = target;
        target = target == y ? Work : y;
    }
    if (source != y || ConjOut) Scale(source, y, Plan.N, 1.0f, ConjOut ? -1.0f : 1.0f);
}

struct TRealPlan {
    TPlan* Half = nullptr;
    std::vector<float> Split; // -i W_N^k / (2N), k = 0..N/4, padded for the last vector
};

struct TPlans {
    std::unordered_map<int, std::unique_ptr<TPlan>> Complex;
    std::unordered_map<int, std::unique_ptr<TRealPlan>> Real;
};

// One plan per length and thread: plans own their scratch buffers.
TPlans& Plans() {
    thread_local TPlans plans;
    return plans;
}

TPlan& ComplexPlan(int N) {
    auto& slot = Plans().Complex[N];
    if (!slot) slot = MakePlan(N);
    return *slot;
}

TRealPlan& RealPlan(int N) {
    auto& slot = Plans().Real[N];
    if (!slot) {
        slot = std::make_unique<TRealPlan>();
        const int M = N / 2;
        slot->Half = &ComplexPlan(M);
        slot->Split.resize(2 * static_cast<size_t>(M / 2 + 4));
        const double factor = 1.0 / (2.0 * N);
        for (int k = 0; k <= M / 2; ++k) {
            const double angle = -TwoPi * k / N;
            // -i (cos + i sin) = sin - i cos
            slot->Split[2 * k] = static_cast<float>(std::sin(angle) * factor);
            slot->Split[2 * k + 1] = static_cast<float>(-std::cos(angle) * factor);
        }
    }
    return *slot;
}

} // namespace

std::vector<int> FFTFactors(int N) {
    std::vector<int> factors;
    int a = N, q = N, i = 2;
    while (i < q) {
        q = a / i;
        if (a % i != 0) {
            ++i;
        } else {
            factors.push_back(i);
            a = q;
        }
    }
    factors.push_back(a);
    return factors;
}

bool ComplexFFT(const TComplex* Input, TComplex* Output, TComplex* Work, int N) {
    if (N == 0) return true;
    if (N > MaxFFTLength || N < -MaxFFTLength) return false;
    const int m = N < 0 ? -N : N;
    const float s = 1.0f / static_cast<float>(m);
    const float forward[2] = {s, s}, inverse[2] = {1.0f, -1.0f};
    Execute(ComplexPlan(m), reinterpret_cast<const float*>(Input), reinterpret_cast<float*>(Output),
            reinterpret_cast<float*>(Work), N > 0 ? forward : inverse, N < 0);
    return true;
}

bool RealFFT(const float* Input, TComplex* Output, TComplex* Work, int N) {
    if (N < 1 || N > MaxFFTLength) return false;
    float* out = reinterpret_cast<float*>(Output);
    float* work = reinterpret_cast<float*>(Work);
    if (N % 2 != 0) {
        for (int i = 0; i < N; ++i) {
            work[2 * i] = Input[i];
            work[2 * i + 1] = 0;
        }
        const float s = 1.0f / static_cast<float>(N);
        const float forward[2] = {s, s};
        Execute(ComplexPlan(N), work, out, work, forward, false);
        return true;
    }
    TRealPlan& plan = RealPlan(N);
    Execute(*plan.Half, Input, out, work, nullptr, false);
    Kernels().SplitReal(out, plan.Split.data(), N / 2, 1.0f / static_cast<float>(N));
    return true;
}

void UseBaselineFFT(bool On) {
    BaselineOnly.store(On, std::memory_order_relaxed);
}
