// Number formatting and parsing of the program's formatter against snprintf("%.5G") and strtod,
// on the same values; "speedup" is the C library's time over ours.
#include "kernel/Number.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

// Values as data files hold them: samples in volts, rates, factors and small offsets.
const std::vector<double>& Values() {
    static const std::vector<double> values = [] {
        std::mt19937_64 random(42);
        std::uniform_real_distribution<double> volts(-10, 10);
        std::vector<double> v;
        for (int i = 0; i < 4096; ++i) {
            switch (i % 4) {
            case 0:
                v.push_back(volts(random));
                break;
            case 1:
                v.push_back(volts(random) * 1e-4);
                break;
            case 2:
                v.push_back(std::ldexp(1.0, i % 30) * 1000);
                break;
            default:
                v.push_back(std::round(volts(random) * 1000) / 1000);
            }
        }
        return v;
    }();
    return values;
}

std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (double v : Values())
        texts.push_back(FloatToText(v, 5));
    return texts;
}

using Clock = std::chrono::steady_clock;

// Times Ours and Theirs over the same items in each iteration and reports both rates and the
// speedup, Theirs' time over ours.
template <typename Ours, typename Theirs>
void Race(benchmark::State& state, std::size_t items, const char* theirName, Ours ours,
          Theirs theirs) {
    double oursTime = 0, theirTime = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        ours();
        const auto t1 = Clock::now();
        theirs();
        const auto t2 = Clock::now();
        oursTime += std::chrono::duration<double>(t1 - t0).count();
        theirTime += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations()) * static_cast<double>(items);
    state.counters["ours_per_s"] = n / oursTime;
    state.counters[std::string(theirName) + "_per_s"] = n / theirTime;
    state.counters["speedup"] = theirTime / oursTime;
}

void BM_Format(benchmark::State& state) {
    const auto& values = Values();
    char buffer[64];
    Race(
        state, values.size(), "snprintf",
        [&] {
            for (double v : values)
                benchmark::DoNotOptimize(FormatFloat(buffer, v, 5));
        },
        [&] {
            for (double v : values)
                benchmark::DoNotOptimize(std::snprintf(buffer, sizeof buffer, "%.5G", v));
        });
}
BENCHMARK(BM_Format);

void BM_Parse(benchmark::State& state) {
    const auto texts = Texts();
    Race(
        state, texts.size(), "strtod",
        [&] {
            for (const auto& t : texts) {
                double v = 0;
                benchmark::DoNotOptimize(ParseFloat(t, v));
                benchmark::DoNotOptimize(v);
            }
        },
        [&] {
            for (const auto& t : texts)
                benchmark::DoNotOptimize(std::strtod(t.c_str(), nullptr));
        });
}
BENCHMARK(BM_Parse);

// The data-file writer's pattern: a line of columns appended to one reused string.
void BM_AppendLine(benchmark::State& state) {
    const auto& values = Values();
    std::string line;
    line.reserve(values.size() * 12);
    for (auto _ : state) {
        line.clear();
        for (double v : values) {
            AppendFloat(line, v, 5);
            line += ',';
        }
        benchmark::DoNotOptimize(line.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * values.size()));
}
BENCHMARK(BM_AppendLine);

} // namespace

BENCHMARK_MAIN();
