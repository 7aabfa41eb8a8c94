// The capture pipeline end to end, headless: a driver and its capture device on the fake over a
// pseudo-terminal, four analog channels of 12,288 samples from a four-channel model (one channel
// a capture, A to D in turn), four data views fetching every frame, the frame clock stepped as
// soon as the driver is done.
//
// Paced: the fake carries the link's top rate, 125,000 bytes/s over both directions; "ratio" is
// frames/s over the rate that the frame's bytes on the wire allow (aim: at least 0.95).
// Unpaced: "cpu_ms" is the program's CPU time per frame, its GUI, driver and link threads (the
// fake's thread left out; aim: below 1 ms), and "gui_ms" the GUI thread's part of it; "ratio" is
// bytes/s against raw read() of as many bytes from the same terminal, taken in turns with the
// pipeline while the link is closed.

#include "acquisition/Korvane.h"
#include "acquisition/KyrAction.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrInput.h"
#include "acquisition/KyrRequest.h"
#include "bench/PairedTimes.h"
#include "bench/RawRead.h"
#include "kernel/Clock.h"
#include "kernel/ManualApplication.h"
#include "link/KyrLink.h"
#include "scope/CaptureDevice.h"
#include "scope/Engine.h"
#include "support/DriverWire.h"
#include "support/FakePty.h"
#include "support/OwnedComponent.h"
#include "support/TestDirector.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <ctime>
#include <memory>
#include <pthread.h>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint8_t ModelIndex = 22;
constexpr int32_t Samples = 12288;
// A rate of the model's clock table: no decimation, so a capture reads 12,288 bytes.
constexpr double Rate = 4e7;
constexpr int32_t MemoryFrames = 16384;
constexpr int64_t WireRate = 125000;
constexpr uint32_t EndAddress = 0x2000;

double CpuSeconds(clockid_t Id) {
    timespec t{};
    clock_gettime(Id, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Counts the frames its view was handed and fetched.
class TCountingView : public TDataView {
public:
    using TDataView::TDataView;
    int64_t Fetches = 0;
    bool FetchSamples() override {
        const bool fetched = TDataView::FetchSamples();
        if (fetched) ++Fetches;
        return fetched;
    }
};

// Frames the capture device announced.
class TFrameCounter : public TActor {
public:
    using TActor::TActor;
    TActor* Notifier = nullptr;
    int64_t Frames = 0;
    void Update(TActor* Sender, TActorEvent Event) override {
        TActor::Update(Sender, Event);
        if (Sender == Notifier && Event == evUpdate) ++Frames;
    }
};

class TPipeline {
public:
    TManualApplication App;
    TFakePty Pty;
    std::unique_ptr<TKyrLink> Link;
    std::unique_ptr<TKorvane> Driver;
    TComponent Inputs;
    TTestDirector* D = nullptr;
    TClock* FrameClock = nullptr;
    TKorvaneDevice* Device = nullptr;
    TFrameCounter* Counter = nullptr;
    std::array<TCountingView*, 4> Views{};
    bool Ready = false;

    TPipeline() {
        SetApplicationSeam(&App);
        Link = std::make_unique<TKyrLink>(TKyrLinkSpec("TTY:" + Pty.Name() + ":1250000:-"));
        if (!Link->Open()) return;
        Driver = std::make_unique<TKorvane>(Link.get(), ModelIndex);
        Driver->Action->SendUpdate();
        std::string none;
        Link->Read(0, 2000, none);
        LoadDevice();

        D = Make<TTestDirector>(nullptr, 0);
        FrameClock = Make<TClock>(D, 0);
        FrameClock->SetDivider(1);
        Device = TKorvaneDevice::CreateForDriver(D, 4, Driver.get());
        for (int32_t c = 0; c < 4; ++c) {
            auto* view = Make<TCountingView>(D, c);
            view->Source->DeviceIndex = 4;
            view->Enabled = true;
            view->TimeVector->SetRate(Rate);
            view->TimeVector->SetCount(Samples);
            view->TimeVector->SetStartTime(0);
            Views[static_cast<size_t>(c)] = view;
        }
        Counter = Make<TFrameCounter>(D, 0);
        D->Activate();
        Counter->Notifier = Device->Notifier;
        Device->Notifier->Subscribe(Counter, true);
        Device->Signal(evSelect, false);

        TCaptureEngine& engine = *Device->Engine;
        TKyrModel* model = Driver->Model;
        TKyrAnalog* analog = CreateAnalogInput(&Inputs, model);
        auto* logic = dynamic_cast<TKyrLogic*>(CreateLogicInput(&Inputs, model));
        for (int32_t c = 0; c < analog->GetCount(); ++c)
            analog->SetEnabled(c, c < 4);
        for (int32_t c = 0; logic && c < logic->GetCount(); ++c)
            logic->SetEnabled(c, false);
        analog->SetTriggerChannel(0);
        TKyrRequest& request = *engine.GetRequest();
        request.SetAnalog(analog);
        request.SetLogic(logic);
        request.SetSize(Samples);
        engine.SetRate(Rate);
        engine.MarkChanged(true);
        engine.SetRunning(true);
        engine.SetRepeat(true);
        Ready = analog->GetCount() == 4;
    }
    ~TPipeline() {
        if (Device) Device->Engine->SetRunning(false);
        if (Driver) Driver->Done.WaitFor(5000);
        TComponent::Free(D);
        Driver.reset();
        Link.reset();
        SetApplicationSeam(nullptr);
    }

    // The memories of A to D, and the trace's completion.
    void LoadDevice() {
        std::vector<std::string> images;
        for (int32_t c = 0; c < 4; ++c) {
            std::string image(MemoryFrames, '\0');
            for (int32_t i = 0; i < MemoryFrames; ++i)
                image[static_cast<size_t>(i)] = static_cast<char>((i * (c + 1)) & 0xFF);
            images.push_back(image);
        }
        TFakeProtocol::TSampleMemory memory = SampleMemoryOf(*Driver->Model, images[0]);
        memory.ChannelImages = images;
        memory.ChannelAddress = Driver->Model->Registers[10].Address;
        Pty.Protocol.SetSampleMemory(memory);
        Pty.Protocol.SetAnswer('D', TraceCompletion(*Driver, EndAddress));
    }

    // One step of the frame clock; then the driver's step, if it started one, to its end.
    void Tick() {
        FrameClock->Cycle = true;
        FrameClock->Signal(evUpdate, false);
        Driver->Done.WaitFor(5000);
    }
    // Ticks until Count more frames have been announced; false when they stop coming.
    bool Frames(int64_t Count) {
        const int64_t until = Counter->Frames + Count;
        for (int64_t ticks = 0; Counter->Frames < until; ++ticks) {
            if (ticks > 8 * Count + 16) return false;
            Tick();
        }
        return true;
    }
    int64_t Fetches() const {
        int64_t n = 0;
        for (const TCountingView* view : Views)
            n += view->Fetches;
        return n;
    }
    clockid_t FakeClock() {
        clockid_t id{};
        pthread_getcpuclockid(Pty.ThreadHandle(), &id);
        return id;
    }
};

void PacedFrameRate(benchmark::State& State) {
    TPipeline p;
    p.Pty.SetByteRate(WireRate);
    if (!p.Ready || !p.Frames(4)) {
        State.SkipWithError("the pipeline did not start");
        return;
    }
    constexpr int64_t PerRound = 8;
    int64_t frames = 0, wire = 0;
    double seconds = 0;
    for (auto _ : State) {
        const int64_t before = p.Pty.Carried();
        const auto start = Clock::now();
        if (!p.Frames(PerRound)) {
            State.SkipWithError("frames stopped");
            return;
        }
        const double s = std::chrono::duration<double>(Clock::now() - start).count();
        State.SetIterationTime(s);
        seconds += s;
        frames += PerRound;
        wire += p.Pty.Carried() - before;
    }
    const double bytesPerFrame = static_cast<double>(wire) / static_cast<double>(frames);
    const double fps = static_cast<double>(frames) / seconds;
    State.counters["wire_B_per_frame"] = bytesPerFrame;
    State.counters["fps"] = fps;
    State.counters["limit_fps"] = static_cast<double>(WireRate) / bytesPerFrame;
    State.counters["ratio"] = fps * bytesPerFrame / static_cast<double>(WireRate);
}

void UnpacedCpuAndBytes(benchmark::State& State) {
    TPipeline p;
    if (!p.Ready || !p.Frames(4)) {
        State.SkipWithError("the pipeline did not start");
        return;
    }
    const clockid_t fake = p.FakeClock();
    constexpr int64_t PerRound = 32;
    TPairedTimes times;
    int64_t frames = 0, wire = 0, fetches = 0;
    double cpu = 0, gui = 0;
    int64_t carried = 0;
    for (auto _ : State) {
        bool ok = true, opened = true;
        const double seconds = times.Round(
            [&] {
                const int64_t before = p.Pty.Carried();
                const int64_t fetched = p.Fetches();
                const double process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
                const double fake0 = CpuSeconds(fake);
                const double gui0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
                const auto start = Clock::now();
                ok = p.Frames(PerRound);
                const double s = std::chrono::duration<double>(Clock::now() - start).count();
                gui += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - gui0;
                cpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0 - (CpuSeconds(fake) - fake0);
                carried = p.Pty.Carried() - before;
                fetches += p.Fetches() - fetched;
                return s;
            },
            // The bytes of the pipeline's latest arm (the first round takes it first).
            [&] {
                p.Link->Close();
                const double s = RawReadSeconds(p.Pty, carried, 65536);
                opened = p.Link->Open();
                return s;
            });
        if (!ok || !opened) {
            State.SkipWithError(ok ? "link did not open again" : "frames stopped");
            return;
        }
        State.SetIterationTime(seconds);
        frames += PerRound;
        wire += carried;
    }
    const double n = static_cast<double>(frames);
    State.counters["cpu_ms"] = 1e3 * cpu / n;
    State.counters["gui_ms"] = 1e3 * gui / n;
    State.counters["gui_share"] = gui / cpu;
    State.counters["wire_B_per_frame"] = static_cast<double>(wire) / n;
    State.counters["fetches_per_frame"] = static_cast<double>(fetches) / n;
    State.counters["pipeline_Bps"] = static_cast<double>(wire) / times.OursSeconds;
    State.counters["ratio"] = times.MedianRatio();
}

} // namespace

BENCHMARK(PacedFrameRate)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(4);
BENCHMARK(UnpacedCpuAndBytes)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(16);
BENCHMARK_MAIN();
