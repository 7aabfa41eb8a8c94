// The spectrum's transforms against FFTW in single precision, in the same run: RealFFT (what the
// spectrum runs, 1/N included) against an r2c plan, ComplexFFT against a complex plan, both FFTW
// plans FFTW_ESTIMATE and made outside the timed loop. Each iteration times a block of ours and a
// block of FFTW's back to back, alternating which goes first; "ratio" is our time over FFTW's.
// Run with --benchmark_repetitions and read the medians: the machine is shared.
#include "display/ComplexFFT.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<float> RandomFloats(size_t Count) {
    std::mt19937 random(17);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<float> v(Count);
    for (float& f : v)
        f = unit(random);
    return v;
}

// Relative RMS distance of ours from FFTW's (scaled by Scale), over Count complex values.
double Distance(const TComplex* Ours, const fftwf_complex* Theirs, int Count, double Scale) {
    double error = 0, norm = 0;
    for (int i = 0; i < Count; ++i) {
        const std::complex<double> t(Theirs[i][0] * Scale, Theirs[i][1] * Scale);
        error += std::norm(std::complex<double>(Ours[i].re, Ours[i].im) - t);
        norm += std::norm(t);
    }
    return std::sqrt(error / norm);
}

// Runs both arms once and compares their bins (Count of them), then races them: Block
// transforms per arm and iteration. Destroys Plan.
template <typename Ours>
void Race(benchmark::State& State, int N, fftwf_plan Plan, Ours ours, const TComplex* Out,
          const fftwf_complex* Bins, int Count) {
    fftwf_execute(Plan);
    ours();
    if (!(Distance(Out, Bins, Count, 1.0 / N) <= 1e-5)) {
        State.SkipWithError("our transform differs from FFTW's");
        fftwf_destroy_plan(Plan);
        return;
    }
    const int block = std::max(1, 32768 / N);
    double ourTime = 0, theirTime = 0;
    bool oursFirst = true;
    for (auto _ : State) {
        for (int pass = 0; pass < 2; ++pass) {
            const bool runOurs = (pass == 0) == oursFirst;
            const auto t0 = Clock::now();
            for (int i = 0; i < block; ++i) {
                if (runOurs) {
                    ours();
                    benchmark::DoNotOptimize(Out);
                } else {
                    fftwf_execute(Plan);
                    benchmark::DoNotOptimize(Bins);
                }
            }
            const double t = std::chrono::duration<double>(Clock::now() - t0).count();
            (runOurs ? ourTime : theirTime) += t;
        }
        oursFirst = !oursFirst;
    }
    const double count = static_cast<double>(State.iterations()) * block;
    State.counters["ours_us"] = ourTime / count * 1e6;
    State.counters["fftw_us"] = theirTime / count * 1e6;
    State.counters["ratio"] = ourTime / theirTime;
    fftwf_destroy_plan(Plan);
}

void BM_Real(benchmark::State& State) {
    const int n = static_cast<int>(State.range(0));
    std::vector<float> samples = RandomFloats(static_cast<size_t>(n));
    std::vector<TComplex> out(samples.size()), work(samples.size());
    float* in = fftwf_alloc_real(static_cast<size_t>(n));
    fftwf_complex* bins = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, in, bins, FFTW_ESTIMATE);
    std::copy(samples.begin(), samples.end(), in);
    Race(
        State, n, plan, [&] { RealFFT(samples.data(), out.data(), work.data(), n); }, out.data(),
        bins, n / 2 + 1);
    fftwf_free(bins);
    fftwf_free(in);
}

void BM_Complex(benchmark::State& State) {
    const int n = static_cast<int>(State.range(0));
    const std::vector<float> values = RandomFloats(2 * static_cast<size_t>(n));
    std::vector<TComplex> x(static_cast<size_t>(n)), out(x.size()), work(x.size());
    fftwf_complex* in = fftwf_alloc_complex(static_cast<size_t>(n));
    fftwf_complex* bins = fftwf_alloc_complex(static_cast<size_t>(n));
    fftwf_plan plan = fftwf_plan_dft_1d(n, in, bins, FFTW_FORWARD, FFTW_ESTIMATE);
    for (int i = 0; i < n; ++i) {
        x[i] = {values[2 * i], values[2 * i + 1]};
        in[i][0] = x[i].re;
        in[i][1] = x[i].im;
    }
    Race(
        State, n, plan, [&] { ComplexFFT(x.data(), out.data(), work.data(), n); }, out.data(), bins,
        n);
    fftwf_free(bins);
    fftwf_free(in);
}

// Powers of two (target 1.5x), then the mixed and prime lengths (target 2x).
void Lengths(benchmark::internal::Benchmark* B) {
    for (int n : {1024, 4096, 16384, 32768, 1000, 1600, 3200, 997, 1594, 65535})
        B->Arg(n);
}

BENCHMARK(BM_Real)->Apply(Lengths);
BENCHMARK(BM_Complex)->Apply(Lengths);

} // namespace

BENCHMARK_MAIN();
