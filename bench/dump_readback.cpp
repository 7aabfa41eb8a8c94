// Read-back bytes turned into a capture's data slot through the dumps' batch form: 524,288
// one-byte samples (the largest trace of the older generation) and 262,144 two-byte summed
// samples, against a plain loop of the same scale helpers over the same bytes into a reused
// vector. "ratio" is the plain loop's time over the slot's (1 means as fast); the two arms
// alternate within each iteration, so that both see the same machine.
#include "acquisition/Korvane.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrDump.h"
#include "acquisition/KyrScale.h"

#include "support/TestAcquire.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t MemoryBytes = 524288;

// A capture of model 16 whose dump object Slot has read MemoryBytes back.
struct TReadBack {
    TReadBack(int32_t Slot, int32_t SampleSize)
        : Driver(nullptr, 16), Capture(*Driver.Capture), Index(Slot) {
        auto* trace = Make<TTestAcquire>(&Capture, &Driver, 0);
        trace->TraceMode.Kind = 0;
        Capture.FAcquisition = trace;
        TKyrDump& dump = *Capture.FDumps[static_cast<size_t>(Slot)];
        dump.Capture = &Capture;
        dump.TraceMode.MaxCount = MemoryBytes;
        dump.SetCount(MemoryBytes / SampleSize);
        dump.SumCount = 4;
        dump.Data.resize(MemoryBytes);
        for (int32_t i = 0; i < MemoryBytes; ++i)
            dump.Data[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 37 + i / 512);
        Capture.SelectSources(1u << Slot);
    }
    TKorvane Driver;
    TKyrCapture& Capture;
    int32_t Index;
};

template <typename Plain>
void SlotAgainstPlainLoop(benchmark::State& State, TReadBack& Back, int32_t Count,
                          Plain PlainLoop) {
    const auto slot = static_cast<size_t>(Back.Index);
    const std::vector<uint8_t>& bytes = Back.Capture.FDumps[slot]->Data;
    std::vector<int32_t> reused(static_cast<size_t>(Count));
    PlainLoop(bytes.data(), reused.data());
    const TKyrSlotData check = Back.Capture.GetData(Back.Index);
    if (check.size() != reused.size() || !std::equal(reused.begin(), reused.end(), check.begin()))
        State.SkipWithError("the slot differs from the plain loop");

    double ours = 0, baseline = 0;
    bool oursFirst = true;
    auto viaSlot = [&] {
        Back.Capture.FData[slot] = TKyrSlotData();
        const auto t0 = Clock::now();
        const TKyrSlotData data = Back.Capture.GetData(Back.Index);
        benchmark::DoNotOptimize(data.data());
        ours += std::chrono::duration<double>(Clock::now() - t0).count();
    };
    auto plain = [&] {
        const auto t0 = Clock::now();
        PlainLoop(bytes.data(), reused.data());
        benchmark::DoNotOptimize(reused.data());
        benchmark::ClobberMemory();
        baseline += std::chrono::duration<double>(Clock::now() - t0).count();
    };
    for (auto _ : State) {
        if (oursFirst) {
            viaSlot();
            plain();
        } else {
            plain();
            viaSlot();
        }
        oursFirst = !oursFirst;
    }
    const double n = static_cast<double>(State.iterations());
    State.counters["slot_Msamples_per_s"] = Count * n / ours / 1e6;
    State.counters["plain_Msamples_per_s"] = Count * n / baseline / 1e6;
    State.counters["ratio"] = baseline / ours;
}

void OneByteSamples(benchmark::State& State) {
    TReadBack back(0, 1);
    SlotAgainstPlainLoop(State, back, MemoryBytes, [](const uint8_t* In, int32_t* Out) {
        for (int32_t i = 0; i < MemoryBytes; ++i)
            Out[i] = ScaleOffsetByte(In[i]);
    });
}

void SummedTwoByteSamples(benchmark::State& State) {
    TReadBack back(2, 2);
    // The sum count as the program has it: known only at run time.
    int32_t sum = back.Capture.FDumps[2]->GetSumCount();
    benchmark::DoNotOptimize(sum);
    SlotAgainstPlainLoop(State, back, MemoryBytes / 2, [sum](const uint8_t* In, int32_t* Out) {
        for (int32_t i = 0; i < MemoryBytes / 2; ++i)
            Out[i] = ScaleReadBackSum(In + 2 * i, 2, sum);
    });
}

} // namespace

BENCHMARK(OneByteSamples)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);
BENCHMARK(SummedTwoByteSamples)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

BENCHMARK_MAIN();
