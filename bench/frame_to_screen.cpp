// A frame on the screen: the scope display at 1600 x 900 with the grid and the info line, 50 us per
// division, four channels of 12,288 samples from eight prepared frames used in turn. Per frame the
// samples reach the channels, the display's data views fetch, the managers build, one frame-clock
// tick runs the redraw. Against it: the same redraw without a new frame (the fixed cost of layer
// fills, pane copy and OR), and the naive path, an RGB32 image filled and QPainter::drawPolyline
// through every sample. Targets: under 5 ms a frame, the frame-dependent part at least 20 times
// naive, the whole frame at least 4 times.
#include "display/Display.h"

#include "PairedTimes.h"
#include "display/Plot.h"
#include "instrument/DeviceSupport.h"
#include "kernel/Clock.h"
#include "widgets/Colour.h"
#include "widgets/MainForm.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Width = 1600;
constexpr int Height = 900;
constexpr int32_t Samples = 12288;
constexpr int32_t Channels = 4;
constexpr int32_t FrameCount = 8;
// 10 divisions of 50 us across.
constexpr double Span = 10 * 50e-6;

double Seconds(Clock::time_point From, Clock::time_point To) {
    return std::chrono::duration<double>(To - From).count();
}

class TBenchValues : public TInfoValues {
public:
    std::optional<TInfoValue> GetInfoValue(int32_t Index) const override {
        return TInfoValue{std::string(TDrawInfo::InfoKeys + 3 * Index, 2), 14 + Index % 2,
                          "123.4 us"};
    }
};

// Noisy waves of a few periods, different in each frame.
std::vector<std::vector<double>> Frames(int32_t Channel) {
    std::mt19937 random(static_cast<unsigned>(Channel) + 1);
    std::normal_distribution<double> noise(0, 0.05);
    std::vector<std::vector<double>> frames(FrameCount, std::vector<double>(Samples));
    for (int32_t f = 0; f < FrameCount; ++f)
        for (int32_t i = 0; i < Samples; ++i)
            frames[size_t(f)][size_t(i)] =
                0.8 * std::sin((i + 100.0 * f) * (Channel + 2) * 6.0 / Samples) + noise(random);
    return frames;
}

// The instrument's chain: a capture-like device 4, the scope display with its data views,
// managers, graticule and info line, the frame clock.
class TScreen {
public:
    TManualApplication App;
    TOwned<TTwoRowDevice> Data = MakeOwned<TTwoRowDevice>(0);
    TMainForm Form;
    TTestDirector* D = nullptr;
    TScopeDisplay* Scope = nullptr;
    TClock* FrameClock = nullptr;
    TBenchValues Values;
    std::vector<std::vector<std::vector<double>>> Waves;
    double FrameRate = 0;

    explicit TScreen(uint8_t DisplayMode) {
        SetApplicationSeam(&App);
        Form.MainDisplay = new TPaintBox(&Form);
        Form.MainDisplay->setGeometry(0, 0, Width, Height);
        D = Make<TTestDirector>(nullptr, 0);
        D->Form = &Form;
        Make<TColourMap>(D, 0);
        FrameClock = Make<TClock>(D, 0);
        FrameClock->SetKind(evUpdate);
        FrameClock->SetEnabled(true);
        Scope = dynamic_cast<TScopeDisplay*>(CreateDisplay(D, 0));
        Scope->Info->Values = &Values;
        auto* device = Make<TScriptDevice>(D, 4);
        device->DataDevice = Data.get();
        for (int32_t c = 0; c < Data->GetChannelCount(); ++c)
            TSourceChannel::CreateFor(device, Data->GetChannel(c))->Enabled = true;
        D->Activate();
        Scope->DisplayMode = DisplayMode;
        Scope->Divisor = DisplayMode == TDisplayEngine::DisplaySmooth ? 2 : 1;
        Scope->ComputePixelWidth();
        Scope->Signal(evSize, true);
        Scope->Rate = Scope->PixelWidth / Span;
        Scope->Signal(evRate, true);
        FrameRate = Samples / Span;
        for (int32_t c = 0; c < Channels; ++c)
            Waves.push_back(Frames(c));
        NewFrame(0);
        Tick();
    }
    ~TScreen() {
        TComponent::Free(D);
        SetApplicationSeam(nullptr);
    }

    void NewFrame(int32_t F) {
        for (int32_t c = 0; c < Channels; ++c) {
            TKyrChannel* channel = Data->GetChannel(c);
            channel->SetEnabled(true);
            SetFrame(channel, FrameRate, 0, Waves[size_t(c)][size_t(F % FrameCount)]);
            channel->Changed();
        }
    }
    void Tick() { FrameClock->Changed(nullptr); }
    // A frame through the chain and its redraw, in seconds.
    double Frame(int32_t F) {
        const auto t0 = Clock::now();
        NewFrame(F);
        Tick();
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(Scope->Composite.Image.constBits());
        return Seconds(t0, t1);
    }
    // The redraw alone.
    double Fixed() {
        const auto t0 = Clock::now();
        Scope->Redraw(1);
        Tick();
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(Scope->Composite.Image.constBits());
        return Seconds(t0, t1);
    }
};

void BM_FrameToScreen(benchmark::State& state) {
    TScreen screen(static_cast<uint8_t>(state.range(0)));
    std::vector<QPolygonF> lines;
    const double dx = static_cast<double>(Width) / Samples;
    for (int32_t c = 0; c < Channels; ++c) {
        QPolygonF line;
        for (int32_t i = 0; i < Samples; ++i)
            line << QPointF(i * dx, Height / 2.0 * (1 - screen.Waves[size_t(c)][0][size_t(i)]));
        lines.push_back(line);
    }
    QImage image(Width, Height, QImage::Format_RGB32);
    TPairedTimes times;
    double fixed = 0;
    int32_t frame = 0;
    for (auto _ : state) {
        times.Round([&] { return screen.Frame(++frame); },
                    [&] {
                        const auto t0 = Clock::now();
                        image.fill(Qt::black);
                        {
                            QPainter painter(&image);
                            painter.setRenderHint(QPainter::Antialiasing, false);
                            QPen pen(QColor(255, 255, 0), 0);
                            pen.setCosmetic(true);
                            painter.setPen(pen);
                            for (const QPolygonF& line : lines)
                                painter.drawPolyline(line);
                        }
                        const auto t1 = Clock::now();
                        benchmark::DoNotOptimize(image.constBits());
                        return Seconds(t0, t1);
                    });
        fixed += screen.Fixed();
    }
    const auto n = static_cast<double>(state.iterations());
    const double ours = times.OursSeconds / n, naive = times.TheirsSeconds / n;
    const double framePart = ours - fixed / n;
    state.counters["ms_frame"] = ours * 1e3;
    state.counters["ms_fixed"] = fixed / n * 1e3;
    state.counters["ms_naive"] = naive * 1e3;
    state.counters["naive/ours"] = times.MedianRatio();
    state.counters["naive/(ours-fixed)"] = framePart > 0 ? naive / framePart : 0;
}
BENCHMARK(BM_FrameToScreen)
    ->ArgName("sharp")
    ->Arg(TDisplayEngine::DisplaySmooth)
    ->Arg(TDisplayEngine::DisplaySharp)
    ->MinTime(3.0)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
