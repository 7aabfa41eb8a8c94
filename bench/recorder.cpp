// Recording full frames (4 analog and 8 logic channels of 12,288 samples) into a temporary folder:
// (a) formatted and written on one thread with the data record and the text file, against (b) the
// record writer, timed from the first Submit to Close's return, with the submitting thread's CPU
// time per frame and its longest Submit; rates and the longest Submit are those of the best run.
// The frame clock ticks every 5 ms: the writer must keep 0.9 of (a) and 200 frames/s, and
// submitting must stay within a tenth (per frame) and a fifth (per call) of a tick.
// Playing a recording back: records read into the frame buffer per second by the record stream,
// against the raw parser on the same lines, timed in turns; the stream must keep 0.9 of it. The
// GUI thread's time per full frame read is reported beside it.
#include "acquisition/KyrDataRecord.h"
#include "acquisition/KyrRecordWriter.h"
#include "display/RecorderFile.h"
#include "kernel/TextFile.h"
#include "scope/BufferDevice.h"

#include "bench/PairedTimes.h"

#include "support/RecordFrames.h"
#include "support/TempDir.h"
#include "support/TestDirector.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace RecordFrames;
using Clock = std::chrono::steady_clock;

constexpr int Frames = 100;
// Frames in flight before the submitter waits, as a recorder would by polling on its ticks.
constexpr int64_t InFlight = 8;

double Seconds(Clock::time_point From, Clock::time_point To) {
    return std::chrono::duration<double>(To - From).count();
}

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Gives every record of Frame the trigger T.
void SetTrigger(TRecords& Frame, int T) {
    for (auto& r : Frame)
        r->Trigger = T;
}

void BM_Recorder(benchmark::State& state) {
    TTempDir dir;
    TRecords frame = FullFrame(1);
    TTestDirector* director = Make<TTestDirector>(nullptr, 0);
    // The best run of each case: the machine may be shared, and interference only slows a run.
    double rawTime = 1e9, writerTime = 1e9, bestLongest = 1e9, bytes = 0;
    // Over all runs: the submitting CPU time, and the longest Submit with its CPU time (a long
    // Submit that spent little of it on the CPU was kept waiting by the machine).
    double submitCpu = 0, longestSubmit = 0, longestCpu = 0;
    for (auto _ : state) {
        // (a) one thread formats and writes.
        const std::string rawPath = dir / "raw.csv";
        std::filesystem::remove(rawPath);
        auto* data = Make<TKyrDataRecord>(director, 0);
        auto* file = Make<TTextFile>(director, 0);
        data->SetFieldOrder(RecorderOrder);
        data->SetOnChange([&](TKyrActor*) { file->WriteLine(data->GetFieldList()); });
        std::string line;
        bool rawOk = true;
        auto t0 = Clock::now();
        rawOk = file->Open(fsWriting, rawPath);
        for (int f = 1; f <= Frames; ++f) {
            SetTrigger(frame, f);
            for (const auto& r : frame) {
                data->SetRecord(r.get());
                data->WriteRecordLine(line);
                rawOk = file->WriteLine(line) && rawOk;
            }
        }
        rawOk = file->Close() && rawOk;
        auto t1 = Clock::now();
        TComponent::Free(file);
        TComponent::Free(data);
        rawTime = std::min(rawTime, Seconds(t0, t1));

        // (b) the writer's thread formats and writes; this thread only submits.
        const std::string writerPath = dir / "writer.csv";
        std::filesystem::remove(writerPath);
        TOwned<TKyrRecordWriter> writer = MakeOwned<TKyrRecordWriter>();
        bool writerOk = writer->Open(writerPath, RecorderOrder) == 0;
        double longest = 0;
        t0 = Clock::now();
        for (int f = 1; f <= Frames && writerOk; ++f) {
            SetTrigger(frame, f);
            while (f - 1 - writer->GetWritten() >= InFlight)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            for (const auto& r : frame) {
                const double cpu = ThreadCpuSeconds();
                const auto start = Clock::now();
                writerOk = writer->Submit(*r) && writerOk;
                const double wall = Seconds(start, Clock::now());
                const double used = ThreadCpuSeconds() - cpu;
                submitCpu += used;
                longest = std::max(longest, wall);
                if (wall > longestSubmit) {
                    longestSubmit = wall;
                    longestCpu = used;
                }
            }
        }
        writerOk = writer->Close() == 0 && writerOk;
        t1 = Clock::now();
        writerTime = std::min(writerTime, Seconds(t0, t1));
        bestLongest = std::min(bestLongest, longest);

        // Both files hold the same lines, so the same number of bytes.
        bytes = static_cast<double>(std::filesystem::file_size(rawPath));
        if (!rawOk || !writerOk || writer->GetWritten() != Frames ||
            std::filesystem::file_size(writerPath) != std::filesystem::file_size(rawPath)) {
            state.SkipWithError("the writer's file differs from the one-thread file");
            break;
        }
    }
    TComponent::Free(director);

    const double raw = Frames / rawTime, threaded = Frames / writerTime;
    const double rawMB = bytes / rawTime / 1e6;
    const double cpuMs = submitCpu / (static_cast<double>(state.iterations()) * Frames) * 1e3;
    const double longestMs = bestLongest * 1e3;
    state.counters["raw_frames_per_s"] = raw;
    state.counters["raw_MB_per_s"] = rawMB;
    state.counters["writer_frames_per_s"] = threaded;
    state.counters["writer_over_raw"] = threaded / raw;
    state.counters["submit_cpu_ms_per_frame"] = cpuMs;
    state.counters["longest_submit_ms"] = longestMs;
    state.counters["longest_submit_all_runs_ms"] = longestSubmit * 1e3;

    std::string missed;
    if (threaded < 0.9 * raw) missed += " writer below 0.9 of one thread;";
    if (threaded < 200) {
        if (raw < 200)
            std::fprintf(stderr,
                         "One thread formats and writes only %.0f frames/s: its %.0f MB/s is the "
                         "limit, not the writer.\n",
                         raw, rawMB);
        else
            missed += " writer below 200 frames/s;";
    }
    if (cpuMs > 0.5) missed += " submitting above 0.5 ms per frame;";
    if (longestMs > 1) missed += " a Submit above 1 ms;";
    std::fprintf(stderr,
                 "one thread %.0f frames/s (%.0f MB/s); writer %.0f frames/s (%.2f of it); "
                 "submitting %.3f ms CPU per frame, longest Submit %.3f ms (over all runs %.3f ms, "
                 "%.3f ms of it on the CPU)\n",
                 raw, rawMB, threaded, threaded / raw, cpuMs, longestMs, longestSubmit * 1e3,
                 longestCpu * 1e3);
    if (!missed.empty()) state.SkipWithError(("target missed:" + missed).c_str());
}
BENCHMARK(BM_Recorder)->Unit(benchmark::kMillisecond)->Iterations(5);

constexpr int PlayFrames = 20;

void BM_Playback(benchmark::State& state) {
    TTempDir dir;
    const std::string path = dir / "play.csv";
    {
        TOwned<TKyrRecordWriter> writer = MakeOwned<TKyrRecordWriter>();
        TRecords frame = FullFrame(1);
        writer->Open(path, Recorder::TRecStream::FieldOrder);
        for (int f = 1; f <= PlayFrames; ++f) {
            SetTrigger(frame, f);
            for (const auto& r : frame)
                writer->Submit(*r);
        }
        writer->Close();
    }
    constexpr int Records = PlayFrames * FrameRecords;
    TTestDirector* director = Make<TTestDirector>(nullptr, 0);
    auto* buffer = Make<TBufferDevice>(director, 2);
    auto* stream = Make<Recorder::TRecStream>(director, -1);
    director->Activate();
    auto* file = dynamic_cast<Recorder::TRecFile*>(stream->Device);

    // The stream: every record of the file into the buffer, emptied as the replay would.
    int read = 0;
    auto play = [&] {
        read = 0;
        file->Open(fsReading, path);
        const auto t0 = Clock::now();
        while (!stream->AtEnd) {
            buffer->Buffer->Clear();
            buffer->Signal(evUpdate, false);
            read += buffer->Buffer->GetCount();
        }
        const double seconds = Seconds(t0, Clock::now());
        file->Close();
        return seconds;
    };
    // The raw parser on the same lines, read the same way.
    int parsed = 0;
    auto parse = [&] {
        parsed = 0;
        auto* data = Make<TKyrDataRecord>(director, 0);
        auto* text = Make<TTextFile>(director, 0);
        text->LineLimit = Recorder::TRecStream::MaxLine;
        text->Open(fsReading, path);
        std::string line;
        const auto t0 = Clock::now();
        while (text->ReadLine(line))
            if (!data->IsHeaderOrComment(line)) parsed += data->ParseRecordLine(line);
        const double seconds = Seconds(t0, Clock::now());
        TComponent::Free(text);
        TComponent::Free(data);
        return seconds;
    };
    TPairedTimes times;
    for (auto _ : state)
        times.Round(play, parse);
    TComponent::Free(director);
    if (read != Records || parsed != Records) {
        state.SkipWithError("the stream or the parser missed records");
        return;
    }
    const double ratio = times.MedianRatio();
    const double rounds = static_cast<double>(state.iterations());
    const double streamRate = Records * rounds / times.OursSeconds;
    const double frameMs = times.OursSeconds / (rounds * PlayFrames) * 1e3;
    state.counters["stream_records_per_s"] = streamRate;
    state.counters["parser_records_per_s"] = Records * rounds / times.TheirsSeconds;
    state.counters["stream_over_parser"] = ratio;
    state.counters["gui_ms_per_full_frame"] = frameMs;
    std::fprintf(stderr,
                 "stream %.0f records/s, %.2f of the raw parser; %.2f ms of the GUI thread per "
                 "full frame\n",
                 streamRate, ratio, frameMs);
    if (ratio < 0.9) state.SkipWithError("target missed: stream below 0.9 of the parser");
}
BENCHMARK(BM_Playback)->Unit(benchmark::kMillisecond)->Iterations(9);

} // namespace

BENCHMARK_MAIN();
