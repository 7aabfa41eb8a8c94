// The per-frame copy of a capture into the engine's result: four analog slots of 524,288 samples
// each (8 MB), with the over-range test, against memcpy of the same 8 MB. "ratio" is the copy's
// time over memcpy's; the two arms alternate within each iteration, so that both see the same
// machine; the median of ten repetitions is the figure. The copy shares the slots instead of
// copying them; what it costs is the over-range test, which reads every sample once.
#include "acquisition/Korvane.h"
#include "acquisition/KyrCapture.h"

#include "support/TestAcquire.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t Slots = 4;
constexpr size_t Samples = 524288;

using Clock = std::chrono::steady_clock;

// A capture whose slots 0 to 3 hold a frame of sines below the over-range limit.
struct TFrame {
    TFrame() : Driver(nullptr, 3), Capture(*Driver.Capture) {
        for (int32_t k = 0; k < Slots; ++k)
            Capture.FDumps[static_cast<size_t>(k)] = Make<TTestDump>(&Capture, &Driver, 0, 3);
        Capture.SelectSources((1u << Slots) - 1);
        for (int32_t s = 0; s < Slots; ++s) {
            std::vector<int32_t> samples(Samples);
            for (size_t i = 0; i < Samples; ++i)
                samples[i] = static_cast<int32_t>(4e6 * std::sin(0.001 * i * (s + 1)));
            Capture.FData[static_cast<size_t>(s)] = TKyrSlotData(std::move(samples));
        }
    }
    TKorvane Driver;
    TKyrCapture& Capture;
};

void ResultCopyAgainstMemcpy(benchmark::State& State) {
    TFrame frame;
    TComponent root;
    auto* result = Make<TKyrResultData>(&root, 0);
    result->Assign(&frame.Capture);
    for (int32_t s = 0; s < Slots; ++s)
        if (!result->FData[static_cast<size_t>(s)].SharesWith(
                frame.Capture.FData[static_cast<size_t>(s)]))
            State.SkipWithError("a slot was not copied");
    if (result->FOverrange) State.SkipWithError("over range where no sample is");

    std::vector<int32_t> source(Samples * Slots, 1), target(Samples * Slots, 0);
    double ours = 0, baseline = 0;
    bool oursFirst = true;
    auto copy = [&] {
        const auto t0 = Clock::now();
        result->Assign(&frame.Capture);
        benchmark::DoNotOptimize(result->FOverrange);
        ours += std::chrono::duration<double>(Clock::now() - t0).count();
    };
    auto baselineCopy = [&] {
        const auto t0 = Clock::now();
        std::memcpy(target.data(), source.data(), target.size() * sizeof(int32_t));
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
        baseline += std::chrono::duration<double>(Clock::now() - t0).count();
    };
    for (auto _ : State) {
        // Each arm goes first every other time, so that neither always finds the cache the
        // other left.
        if (oursFirst) {
            copy();
            baselineCopy();
        } else {
            baselineCopy();
            copy();
        }
        oursFirst = !oursFirst;
    }
    const double bytes = static_cast<double>(Samples * Slots * sizeof(int32_t));
    const double n = static_cast<double>(State.iterations());
    State.counters["copy_MB_per_s"] = bytes * n / ours / 1e6;
    State.counters["memcpy_MB_per_s"] = bytes * n / baseline / 1e6;
    State.counters["ratio"] = ours / baseline;
}

} // namespace

BENCHMARK(ResultCopyAgainstMemcpy)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
