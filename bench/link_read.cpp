// Bytes per second through TKyrLink.Read from a device streaming over a pseudo-terminal,
// against raw read() of the same bytes from the same terminal. The figure is "ratio", link
// rate over raw rate (aim: at least 0.9): the median over rounds that take the two arms in
// turns.

#include "bench/PairedTimes.h"
#include "link/KyrLink.h"
#include "tests/support/FakePty.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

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

double ThroughRead(TFakePty& Pty) {
    const int fd = open(Pty.Name().c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    tcgetattr(fd, &tio);
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
    std::string buffer(Block, '\0');
    const auto start = Clock::now();
    Pty.Stream(StreamBytes);
    for (int64_t left = StreamBytes; left > 0;) {
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 1000);
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        left -= n;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(buffer.data());
    close(fd);
    return seconds;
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
            [&] { return ThroughRead(pty); });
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
