// Traces at 1600 x 600 from a data manager's arrays: our build and draw of the trace (points kept
// per pixel column, drawn by the canvas) against QPainter::drawPolyline through every sample, at
// 10k, 100k and 1M samples ("speedup": QPainter's time over ours, the median of paired rounds;
// target >= 100 at 1M). And the envelope of 100k samples, built and filled, against
// QPainter::drawPolygon with Qt::WindingFill and an outline on the whole outline (target >= 100).
#include "display/Plot.h"

#include "PairedTimes.h"
#include "instrument/DeviceSupport.h"
#include "kernel/Rounding.h"
#include "widgets/Colour.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Width = 1600;
constexpr int Height = 600;

double Seconds(Clock::time_point From, Clock::time_point To) {
    return std::chrono::duration<double>(To - From).count();
}

// A noisy sine over four divisions, a few periods across the frame.
std::vector<double> Frame(int32_t N) {
    std::mt19937 random(3);
    std::normal_distribution<double> noise(0, 0.3);
    std::vector<double> v(static_cast<size_t>(N) + 1);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = 2 * std::sin(static_cast<double>(i) * 20.0 / N) + noise(random);
    return v;
}

// The display's chain for channel A: a data view over a source device holding the frame, the
// manager that follows it, on a display with one pane of the whole window.
class TChain {
public:
    TManualApplication App;
    TOwned<TTwoRowDevice> Data = MakeOwned<TTwoRowDevice>(0);
    TTestDirector* D = nullptr;
    TDisplayEngine* Display = nullptr;
    TLayout* Layout = nullptr;
    TAnalogMan* Man = nullptr;

    explicit TChain(int32_t N) {
        SetApplicationSeam(&App);
        D = Make<TTestDirector>(nullptr, 0);
        Make<TColourMap>(D, 0);
        Display = Make<TDisplayEngine>(D, 0);
        // The view keeps the frame's own time grid.
        TComponent::Free(Display->View);
        Display->View = nullptr;
        Layout = Display->Layout;
        Man = Make<TAnalogMan>(Display, 0);
        auto* capture = Make<TScriptDevice>(D, 4);
        capture->DataDevice = Data.get();
        TSourceChannel::CreateFor(capture, Data->GetChannel(0))->Enabled = true;
        auto* view = Make<TDataView>(D, 0);
        view->Enabled = true;
        view->WantEnvelope = true;
        view->TimeVector->SetRate(1e6);
        view->TimeVector->SetCount(N);
        view->TimeVector->SetStartTime(0);
        TLayoutDefn defn;
        defn.Views = {{{TPaneDefn{{0, 0, 1}, 0, {}, {1, 1}}}, 1, 1}};
        defn.PaneCount = 1;
        Display->SetEnabled(true);
        Display->Resize({0, 0, Width, Height});
        Layout->SetLayout(defn);
        D->Activate();
        const std::vector<double> values = Frame(N);
        std::vector<double> low(values.size()), high(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            low[i] = values[i] - 0.2 - 0.1 * static_cast<double>(i % 3);
            high[i] = values[i] + 0.2 + 0.1 * static_cast<double>(i % 5);
        }
        TKyrChannel* channel = Data->GetChannel(0);
        channel->SetEnabled(true);
        SetFrame(channel, 1e6, 0, values, low, high);
        channel->Changed();
    }
    ~TChain() {
        TComponent::Free(D);
        SetApplicationSeam(nullptr);
    }

    template <class T> T* Drawer() const {
        for (TComponent* child : Man->GetComponents())
            if (auto* drawer = dynamic_cast<T*>(child); drawer && typeid(*drawer) == typeid(T))
                return drawer;
        return nullptr;
    }
    TPane* Pane() const { return Layout->Panes[0]; }

    // A fresh build of the drawer's points and their drawing, in seconds.
    double BuildAndDraw(TDrawData* Drawer, uint8_t Style) {
        const auto t0 = Clock::now();
        Drawer->Invalidate();
        Drawer->Pane = Pane();
        Drawer->Draw(Style);
        Drawer->Pane = nullptr;
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(Pane()->Bitmap->Image.constBits());
        return Seconds(t0, t1);
    }

    // Every point of Values through the drawer's transforms, as QPainter is given them.
    QPolygon AllPoints(TDrawData* Drawer, const std::vector<double>& Values, int32_t From,
                       int32_t To, int32_t Step) const {
        Drawer->Pane = Pane();
        double x0, dx, scale, offset;
        Drawer->GetXTransform(x0, dx, 0);
        Drawer->GetYTransform(scale, offset);
        Drawer->Pane = nullptr;
        QPolygon points;
        for (int32_t i = From; i != To + Step; i += Step)
            points << QPoint(TruncToInt(x0 + i * dx),
                             PlotY(Values[static_cast<size_t>(i)] * scale + offset));
        return points;
    }
};

// Paired rounds of our build and draw against Paint on a QPainter over a black image of the same
// size, with a one-pixel yellow pen.
template <class F>
void Compare(benchmark::State& state, TChain& Chain, TDrawData* Drawer, uint8_t Style, F Paint) {
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Qt::black);
    TPairedTimes times;
    for (auto _ : state) {
        times.Round([&] { return Chain.BuildAndDraw(Drawer, Style); },
                    [&] {
                        const auto t0 = Clock::now();
                        {
                            QPainter painter(&image);
                            painter.setPen(QPen(QColor(255, 255, 0), 1));
                            Paint(painter);
                        }
                        const auto t1 = Clock::now();
                        benchmark::DoNotOptimize(image.constBits());
                        return Seconds(t0, t1);
                    });
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["speedup"] = times.MedianRatio();
    state.counters["ms_ours"] = times.OursSeconds / iterations * 1e3;
    state.counters["ms_qpainter"] = times.TheirsSeconds / iterations * 1e3;
}

void BM_Trace(benchmark::State& state) {
    const auto n = static_cast<int32_t>(state.range(0));
    TChain chain(n);
    auto* wave = chain.Drawer<TDrawWave>();
    const QPolygon all = chain.AllPoints(wave, chain.Man->Values, 0, n, 1);
    Compare(state, chain, wave, 1, [&](QPainter& Painter) { Painter.drawPolyline(all); });
}
// A few rounds at least: the first round of each arm pays for its first touch of the memory.
BENCHMARK(BM_Trace)->ArgName("samples")->Arg(10000)->Arg(100000)->Arg(1000000)->MinTime(3.0)->Unit(
    benchmark::kMillisecond);

void BM_Envelope(benchmark::State& state) {
    constexpr int32_t N = 100000;
    TChain chain(N);
    auto* span = chain.Drawer<TDrawWaveSpan>();
    QPolygon outline = chain.AllPoints(span, chain.Man->MaxValues, 0, N, 1);
    outline << chain.AllPoints(span, chain.Man->MinValues, N, 0, -1);
    Compare(state, chain, span, 2, [&](QPainter& Painter) {
        Painter.setBrush(QColor(200, 200, 0));
        Painter.drawPolygon(outline, Qt::WindingFill);
    });
}
BENCHMARK(BM_Envelope)->Unit(benchmark::kMillisecond);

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
