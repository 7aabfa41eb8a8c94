#pragma once
// The spectrum's discrete Fourier transform: any length up to 65,535 in single precision,
// mixed radix with a chirp-z convolution for lengths with a large prime factor.

#include <vector>

struct TComplex {
    float re;
    float im;
};

// Longest transform; longer requests do nothing and fail.
constexpr int MaxFFTLength = 65535;

// Prime factors of N in ascending order; 1 gives the single factor 1.
std::vector<int> FFTFactors(int N);

// Transforms the first |N| values of Input into Output, using Work (|N| values) as the second
// buffer. Input may be Work, which destroys it; Output must be neither. N > 0 is the forward
// transform scaled by 1/N, N < 0 the inverse, unscaled, and N = 0 does nothing. Returns false
// when |N| exceeds MaxFFTLength.
bool ComplexFFT(const TComplex* Input, TComplex* Output, TComplex* Work, int N);

// Forward transform of N real samples, scaled by 1/N: bins 0..N/2 land in Output[0..N/2].
// Output and Work hold N values each; Input is left alone. Returns false when N is out of
// 1..MaxFFTLength.
bool RealFFT(const float* Input, TComplex* Output, TComplex* Work, int N);

// The kernels run AVX2 with FMA where the processor has them; On makes them the baseline's SSE2
// everywhere (so that tests reach both).
void UseBaselineFFT(bool On);
