// Data records written and parsed for frames of 4 channels x 12,288 samples, against a writer on
// snprintf("%.5G") and a reader on strtod over the same lines; "speedup" is the C library's time
// over ours, the median over rounds that take the two in turns. The file benchmark writes and reads
// a whole data file in a temporary folder.
#include "acquisition/KyrDataRecord.h"
#include "acquisition/KyrDateTime.h"
#include "bench/PairedTimes.h"

#include "support/OwnedComponent.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Both counts scale the rates in Report and the check in BM_DataFile, so a change here carries
// through to them.
constexpr int Channels = 4;
constexpr int Samples = 12288;

using Clock = std::chrono::steady_clock;

// One frame of four analog channels: noisy sines of a few volts.
std::vector<TOwned<TKyrRecordData>> Frame() {
    // The fixed seed gives every call the same noise, so the write, parse and file benchmarks work
    // on the same samples.
    std::mt19937_64 random(7);
    std::normal_distribution<double> noise(0, 0.01);
    std::vector<TOwned<TKyrRecordData>> frame;
    for (int c = 0; c < Channels; ++c) {
        auto r = MakeOwned<TKyrRecordData>();
        r->Channel = c;
        r->Index = c;
        r->Trigger = 12;
        r->Rate = 40000000;
        r->Delay = -1.5e-6;
        // The count must be set before the loop below, which indexes Data unchecked up to Samples.
        r->SetCount(Samples);
        // Amplitude and frequency grow with the channel: channel 0 swings about 1 and runs 12,288
        // x 0.01 / 2 pi = 19.6 periods, channel 3 swings about 4 and runs 78.
        for (int i = 0; i < Samples; ++i)
            r->Data[static_cast<size_t>(i)] =
                (c + 1) * std::sin(i * 0.01 * (c + 1)) + noise(random);
        frame.push_back(std::move(r));
    }
    return frame;
}

// The baseline writer: the same columns in the default order through snprintf.
void BaselineWrite(const TKyrRecordData& R, std::string& Line) {
    // 64 bytes hold any of these numbers: "%.5G" needs about a dozen characters at most. That
    // matters because snprintf returns the length it wanted, and put appends that many bytes
    // without checking for truncation.
    char buffer[64];
    Line.clear();
    auto put = [&](int n) {
        Line.append(buffer, static_cast<size_t>(n));
        Line += ',';
    };
    put(std::snprintf(buffer, sizeof buffer, "%d", R.Trigger));
    // The time is already a string and bypasses buffer, so its comma is added by hand.
    Line += FormatLongTime(R.Stamp);
    Line += ',';
    put(std::snprintf(buffer, sizeof buffer, "%d", R.Channel));
    put(std::snprintf(buffer, sizeof buffer, "%d", R.Index));
    put(std::snprintf(buffer, sizeof buffer, "%d", R.Type));
    // "%.5G" keeps five significant digits and drops trailing zeros: a delay of -1.5e-6 becomes
    // "-1.5E-06" and a rate of 40,000,000 becomes "4E+07".
    put(std::snprintf(buffer, sizeof buffer, "%.5G", R.Delay));
    put(std::snprintf(buffer, sizeof buffer, "%.5G", R.Factor));
    put(std::snprintf(buffer, sizeof buffer, "%.5G", R.Rate));
    put(std::snprintf(buffer, sizeof buffer, "%d", R.GetCount()));
    for (double v : R.Data)
        put(std::snprintf(buffer, sizeof buffer, "%.5G", v));
    // Every column leaves a comma behind it; the last one goes here. The nine leading columns
    // ensure that the line is not empty.
    Line.pop_back();
}

// The baseline reader: columns split at commas, numbers by strtol and strtod.
void BaselineRead(const std::string& Line, std::vector<double>& Values) {
    // Clearing keeps the capacity, so a reused vector stops allocating after the first line.
    Values.clear();
    const char* p = Line.c_str();
    // Columns follow BaselineWrite: 0 trigger, 1 time, 2 to 4 channel, index and type, 5 to 7
    // delay, factor and rate, 8 count, then samples. Values therefore gets the three header
    // doubles before the samples, 12,291 entries for a full record.
    for (int column = 0; *p; ++column) {
        char* end = nullptr;
        if (column == 1) {
            // The time is skipped, not parsed. Without a further comma strchr gives null, which
            // the test below catches.
            end = const_cast<char*>(std::strchr(p, ','));
        } else if (column < 9 && column != 5 && column != 6 && column != 7) {
            // The integers are not stored, so DoNotOptimize keeps their parsing from being
            // dropped.
            benchmark::DoNotOptimize(std::strtol(p, &end, 10));
        } else {
            Values.push_back(std::strtod(p, &end));
        }
        // The last column ends at the terminating zero and leaves here, as does text that is not a
        // number, where end stops short of a comma.
        if (!end || *end != ',') break;
        p = end + 1;
    }
}

// SetRecord chooses the record that the next WriteRecordLine formats, so the two calls must stay
// paired and in this order.
std::vector<std::string> Lines(TKyrDataRecord& Data, const std::vector<TOwned<TKyrRecordData>>& F) {
    std::vector<std::string> lines;
    for (const auto& r : F) {
        Data.SetRecord(r.get());
        lines.emplace_back();
        Data.WriteRecordLine(lines.back());
    }
    return lines;
}

// Bytes is the size of one iteration, while the seconds in Times are sums over all of them, hence
// the factor of iterations. The two per-second counters come from those sums, so their quotient
// can differ from the median in speedup.
void Report(benchmark::State& State, TPairedTimes& Times, double Bytes) {
    const double records = static_cast<double>(State.iterations()) * Channels;
    State.counters["records_per_s"] = records / Times.OursSeconds;
    State.counters["baseline_per_s"] = records / Times.TheirsSeconds;
    State.counters["speedup"] = Times.MedianRatio();
    State.counters["MB_per_s"] =
        Bytes * static_cast<double>(State.iterations()) / Times.OursSeconds / 1e6;
}

double SecondsOf(auto Work) {
    const auto start = Clock::now();
    Work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_WriteRecords(benchmark::State& state) {
    const auto frame = Frame();
    auto data = MakeOwned<TKyrDataRecord>(0);
    std::string line, baseline;
    TPairedTimes times;
    double bytes = 0;
    for (auto _ : state) {
        // Restarted each round so that it ends as one frame's bytes, as Report expects, and not a
        // running total.
        bytes = 0;
        times.Round(
            [&] {
                return SecondsOf([&] {
                    for (const auto& r : frame) {
                        data->SetRecord(r.get());
                        data->WriteRecordLine(line);
                        // The extra byte stands for the newline that ends a record in a file.
                        bytes += static_cast<double>(line.size() + 1);
                        benchmark::DoNotOptimize(line.data());
                    }
                });
            },
            [&] {
                return SecondsOf([&] {
                    for (const auto& r : frame) {
                        BaselineWrite(*r, baseline);
                        benchmark::DoNotOptimize(baseline.data());
                    }
                });
            });
    }
    // Both strings still hold the last record, so equal comma counts mean equal column counts: 9 +
    // 12,288 columns give 12,296 commas. The values themselves are not compared.
    if (std::count(line.begin(), line.end(), ',') !=
        std::count(baseline.begin(), baseline.end(), ','))
        state.SkipWithError("the baseline writes other columns");
    Report(state, times, bytes);
}
BENCHMARK(BM_WriteRecords)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ParseRecords(benchmark::State& state) {
    auto data = MakeOwned<TKyrDataRecord>(0);
    const auto lines = Lines(*data, Frame());
    std::vector<double> values;
    TPairedTimes times;
    double bytes = 0;
    // The lines never change, so one sum outside the timed loop is enough.
    for (const auto& l : lines)
        bytes += static_cast<double>(l.size() + 1);
    for (auto _ : state) {
        times.Round(
            [&] {
                return SecondsOf([&] {
                    for (const auto& l : lines)
                        if (!data->ParseRecordLine(l)) state.SkipWithError("a line did not read");
                });
            },
            [&] {
                return SecondsOf([&] {
                    for (const auto& l : lines) {
                        BaselineRead(l, values);
                        benchmark::DoNotOptimize(values.data());
                    }
                });
            });
    }
    Report(state, times, bytes);
}
BENCHMARK(BM_ParseRecords)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// A data file of 25 frames written to and read from a temporary folder.
void BM_DataFile(benchmark::State& state) {
    constexpr int Frames = 25;
    const auto frame = Frame();
    const auto path = std::filesystem::temp_directory_path() / "korvane-bench-records.txt";
    auto writer = MakeOwned<TKyrDataRecord>(0);
    auto reader = MakeOwned<TKyrDataRecord>(0);
    std::string line;
    double written = 0, read = 0, bytes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            // The inner scope closes the stream before t1, so the final flush counts as writing
            // and the file is complete when its size is taken and it is read.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            writer->Reset();
            for (int f = 0; f < Frames; ++f)
                for (const auto& r : frame) {
                    writer->SetRecord(r.get());
                    // The field list goes out once per file, ahead of the first record's line.
                    // Comparing the owning pointers picks out that record.
                    if (f == 0 && r == frame.front()) out << writer->GetFieldList() << '\n';
                    writer->WriteRecordLine(line);
                    out << line << '\n';
                }
        }
        auto t1 = Clock::now();
        bytes = static_cast<double>(std::filesystem::file_size(path));
        {
            std::ifstream in(path, std::ios::binary);
            // The file has 101 lines, the field list and 25 x 4 records, yet 100 is expected: the
            // field list must not count as a complete record.
            int complete = 0;
            while (std::getline(in, line))
                complete += reader->ParseRecordLine(line);
            if (complete != Frames * Channels) state.SkipWithError("records were lost");
        }
        auto t2 = Clock::now();
        written += std::chrono::duration<double>(t1 - t0).count();
        read += std::chrono::duration<double>(t2 - t1).count();
    }
    // Each iteration truncates and rewrites the same file, so it is removed only once, after the
    // loop.
    std::filesystem::remove(path);
    const auto n = static_cast<double>(state.iterations());
    state.counters["write_MB_per_s"] = bytes * n / written / 1e6;
    state.counters["read_MB_per_s"] = bytes * n / read / 1e6;
}
BENCHMARK(BM_DataFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
