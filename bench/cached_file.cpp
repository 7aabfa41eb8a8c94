// What saving the probe file costs on the GUI thread: TCachedFile.Save writes a new file beside
// the old one, syncs it to the disk and moves it over the old one. Beside it, the same bytes
// written without sync or replacement, for the share that durability takes.

#include "kernel/CachedFile.h"
#include "support/TempDir.h"
#include "support/TestDirector.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// A probe file of the usual size: a score of link specifications.
std::vector<std::string> ProbeLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < 20; ++i)
        lines.push_back("TTY:/dev/ttyUSB" + std::to_string(i) + ",1250000,8,N,1");
    return lines;
}

void CachedFileSave(benchmark::State& State) {
    TTempDir dir;
    TTestDirector* root = Make<TTestDirector>(nullptr, 0);
    auto* file = Make<TCachedFile>(root, 0);
    const std::string path = dir / "korvane.prb";
    for (auto _ : State) {
        file->Lines() = ProbeLines();
        if (!file->Save(path)) State.SkipWithError("save failed");
    }
    TComponent::Free(root);
}
BENCHMARK(CachedFileSave)->Unit(benchmark::kMicrosecond);

void PlainWrite(benchmark::State& State) {
    TTempDir dir;
    const std::string path = dir / "korvane.prb";
    for (auto _ : State) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (const std::string& line : ProbeLines())
            out << line << '\n';
    }
}
BENCHMARK(PlainWrite)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
