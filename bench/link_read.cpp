// Bytes per second through TKyrLink.Read from a device streaming over a pseudo-terminal,
// against raw read() of the same bytes from the same terminal. The figure is "ratio", link
// rate over raw rate (aim: at least 0.9): the median over rounds that take the two arms in
// turns.

#include "bench/PairedTimes.h"
#include "bench/RawRead.h"
#include "link/KyrLink.h"
#include "tests/support/FakePty.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t StreamBytes = 16 << 20;
constexpr int32_t Block = 16384;

double ThroughLink(TKyrLink& Link, TFakePty& Pty) {
    std::string text;
    const auto start = Clock::now();
    Pty.Stream(StreamBytes);
    for (int64_t left = StreamBytes; left > 0; left -= Block)
        Link.Read(Block, 1000, text);
    benchmark::DoNotOptimize(text.data());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void LinkReadAgainstRawRead(benchmark::State& State) {
    TFakePty pty;
    TKyrLink link(TKyrLinkSpec("TTY:" + pty.Name() + ":115200:-"));
    TPairedTimes times;
    for (auto _ : State) {
        bool opened = true;
        const double seconds = times.Round(
            [&] {
                // Closed before the raw arm, which opens the terminal itself.
                opened = link.Open();
                const double s = opened ? ThroughLink(link, pty) : 0;
                link.Close();
                return s;
            },
            [&] { return RawReadSeconds(pty, StreamBytes, Block); });
        if (!opened) {
            State.SkipWithError("link did not open");
            return;
        }
        State.SetIterationTime(seconds);
    }
    const double bytes = static_cast<double>(State.iterations() * StreamBytes);
    State.SetBytesProcessed(State.iterations() * StreamBytes);
    State.counters["link_Bps"] = bytes / times.OursSeconds;
    State.counters["raw_Bps"] = bytes / times.TheirsSeconds;
    State.counters["ratio"] = times.MedianRatio();
}

} // namespace

BENCHMARK(LinkReadAgainstRawRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(32);
BENCHMARK_MAIN();
