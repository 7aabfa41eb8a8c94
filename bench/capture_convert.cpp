// The conversion of a capture result into the data-side device, for results of 524,288 samples:
// slot 0 alone, slots 1, 3 and 4 at decimation 16, and the eight logic columns from slot 5. Each
// is timed against plain loops that scale the same slots into reused vectors of doubles; "ratio"
// is their time over ours, the median over rounds that take the two in turns. "allocations" counts
// what the conversion allocates per frame once its planes have their size: it must be 0.
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrDeviceCapture.h"
#include "acquisition/KyrRequest.h"
#include "bench/PairedTimes.h"
#include "models/KyrModel.h"

#include "support/OwnedComponent.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

std::atomic<long> Allocations{0};

} // namespace

void* operator new(std::size_t Size) {
    Allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(Size ? Size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* P) noexcept {
    std::free(P);
}
void operator delete(void* P, std::size_t) noexcept {
    std::free(P);
}

namespace {

constexpr int32_t Samples = 524288;
constexpr double Unit = 1 << 24;

using Clock = std::chrono::steady_clock;

double SecondsOf(auto Work) {
    const auto start = Clock::now();
    Work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A result of one frame in the given slots, on a model whose logic port is eight channels.
struct TFrame {
    TFrame(uint8_t Mode, int32_t Decimation, std::vector<int> Slots) : SlotList(Slots) {
        TKyrModel* model = nullptr;
        for (int32_t i = 1; i < 24 && !model; ++i)
            if (!KyrModelCapabilities(i)[15]) model = Make<TKyrModel>(&Root, i);
        Result = Make<TKyrResultData>(&Root, Mode);
        Result->FModel = model;
        Result->SetAnalog(CreateAnalogInput(&Root, model));
        Result->SetLogic(dynamic_cast<TKyrLogic*>(CreateLogicInput(&Root, model)));
        Result->SetRate(1e8);
        Result->FDecimation = Decimation;
        Result->SetCount(Samples);
        Result->FPending = Mode == 3 ? 0xFF0u : 0x1u;
        for (int s : Slots) {
            std::vector<int32_t> data(Samples);
            for (size_t i = 0; i < data.size(); ++i)
                data[i] = s >= 5 ? static_cast<int32_t>(i * 37 % 251)
                                 : static_cast<int32_t>(4e6 * std::sin(0.001 * i * (s + 1)));
            Result->FData[static_cast<size_t>(s)] = TKyrSlotData(std::move(data));
        }
    }

    TComponent Root;
    TKyrResultData* Result;
    std::vector<int> SlotList;
};

// The plain version: each used slot scaled (analog) or split into bits (logic).
void PlainLoops(const TFrame& Frame, std::vector<std::vector<double>>& Out) {
    size_t o = 0;
    for (int s : Frame.SlotList) {
        const TKyrSlotData& slot = Frame.Result->FData[static_cast<size_t>(s)];
        const int32_t* in = slot.data();
        if (s < 5) {
            std::vector<double>& out = Out[o++];
            for (size_t i = 0; i < out.size(); ++i)
                out[i] = in[i] / Unit;
        } else {
            for (int bit = 0; bit < 8; ++bit) {
                std::vector<double>& out = Out[o++];
                for (size_t i = 0; i < out.size(); ++i)
                    out[i] = (in[i] >> bit) & 1 ? 1.0 : 0.0;
            }
        }
    }
}

void Convert(benchmark::State& State, uint8_t Mode, int32_t Decimation, std::vector<int> Slots) {
    TFrame frame(Mode, Decimation, Slots);
    auto device = MakeOwned<TKyrDeviceCapture>(4);
    const size_t planes = Mode == 3 ? 8 : Slots.size();
    std::vector<std::vector<double>> plain(planes, std::vector<double>(Samples));
    // The first frame gives the planes their size.
    device->Assign(frame.Result);
    PlainLoops(frame, plain);
    // Column 11 is bit 7 of the logic words.
    const int32_t column = Mode == 3 ? 11 : 0;
    if (device->GetChannel(column)->GetValues(0) != plain[Mode == 3 ? 7 : 0])
        State.SkipWithError("the conversion and the plain loops disagree");

    TPairedTimes times;
    long allocations = 0;
    for (auto _ : State) {
        times.Round(
            [&] {
                const long before = Allocations.load(std::memory_order_relaxed);
                const double seconds = SecondsOf([&] { device->Assign(frame.Result); });
                allocations += Allocations.load(std::memory_order_relaxed) - before;
                benchmark::DoNotOptimize(device.get());
                benchmark::ClobberMemory();
                return seconds;
            },
            [&] {
                return SecondsOf([&] {
                    PlainLoops(frame, plain);
                    benchmark::DoNotOptimize(plain.data());
                    benchmark::ClobberMemory();
                });
            });
    }
    const double n = static_cast<double>(State.iterations());
    State.counters["ratio"] = times.MedianRatio();
    State.counters["target"] = 0.7;
    State.counters["ours_ms"] = times.OursSeconds / n * 1e3;
    State.counters["plain_ms"] = times.TheirsSeconds / n * 1e3;
    State.counters["allocations"] = static_cast<double>(allocations) / n;
    if (allocations != 0)
        State.SkipWithError("the conversion allocated once its planes were sized");
}

void Slot0Alone(benchmark::State& State) {
    Convert(State, 0, 1, {0});
}
void DecimatedWithEnvelope(benchmark::State& State) {
    Convert(State, 0, 16, {1, 3, 4});
}
void EightLogicColumns(benchmark::State& State) {
    Convert(State, 3, 1, {5});
}

} // namespace

BENCHMARK(Slot0Alone)->Unit(benchmark::kMillisecond);
BENCHMARK(DecimatedWithEnvelope)->Unit(benchmark::kMillisecond);
BENCHMARK(EightLogicColumns)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
