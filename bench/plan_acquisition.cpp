// Acquisition planning on the newer generation: a request nothing fits (1 Hz without memory
// for decimation, so that the slots on clock modes 0 and 6 would walk every position at every
// factor up to 65536) against one the first slot of the order fits at once, in request modes 0
// and 1. "worst_us" is one plan of the first, "ratio" its time over the second's; the two arms
// alternate within each iteration, and the median of ten repetitions is the figure.
#include "acquisition/Korvane.h"
#include "acquisition/KyrAcquire.h"
#include "acquisition/KyrCapture.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

struct TPlanner {
    TPlanner(uint8_t Mode, double Rate) : Driver(nullptr, 3), Capture(*Driver.Capture) {
        Capture.SetMode(Mode);
        Capture.SetRate(Rate);
        Capture.FSize = 1000;
        Capture.FDepth = 0;
    }
    // Seconds of one plan.
    double Plan() {
        const auto t0 = Clock::now();
        Capture.PlanAcquisition();
        benchmark::DoNotOptimize(Capture.FAcquisition);
        return std::chrono::duration<double>(Clock::now() - t0).count();
    }
    TKorvane Driver;
    TKyrCapture& Capture;
};

// Args: request mode, the first slot of that mode in the order, and a rate that slot fits.
void PlanNothingFitsAgainstFirstFit(benchmark::State& State) {
    const auto mode = static_cast<uint8_t>(State.range(0));
    TPlanner worst(mode, 1), best(mode, static_cast<double>(State.range(2)));
    best.Plan();
    if (!best.Capture.FAcquisition || best.Capture.FAcquisition->Mode != State.range(1))
        State.SkipWithError("the first slot does not fit");
    worst.Plan();
    if (!worst.Capture.FAcquisition || worst.Capture.FAcquisition->GetRawRate() > 16)
        State.SkipWithError("the request that nothing fits did not end on the slowest rate");
    double slow = 0, fast = 0;
    bool slowFirst = true;
    for (auto _ : State) {
        if (slowFirst) {
            slow += worst.Plan();
            fast += best.Plan();
        } else {
            fast += best.Plan();
            slow += worst.Plan();
        }
        slowFirst = !slowFirst;
    }
    const double n = static_cast<double>(State.iterations());
    State.counters["worst_us"] = slow / n * 1e6;
    State.counters["first_fit_us"] = fast / n * 1e6;
    State.counters["ratio"] = slow / fast;
}

} // namespace

// Mode 0 tries slots 14, 2 and 0 (clock mode 0); mode 1 tries 16, 3 and 1 (clock mode 6).
BENCHMARK(PlanNothingFitsAgainstFirstFit)
    ->Args({0, 14, 20000000})
    ->Args({1, 16, 5000000})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
