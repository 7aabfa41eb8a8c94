// The display redraw at 1600 x 900 with one pane, the graticule on and a 3,200-point trace, in
// each phosphor mode, against one memcpy of the composite timed in the same iterations
// ("vs_memcpy": redraw time over copy time; targets NORMAL <= 6, DECAY <= 12). And the polygon
// filler against QPainter::drawPolygon with Qt::WindingFill on one 6,400-vertex envelope outline
// ("speedup": QPainter's time over ours; target >= 20).
#include "display/Render.h"
#include "display/Graticule.h"

#include "support/OwnedComponent.h"
#include "support/TestDirector.h"
#include "widgets/Colour.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Width = 1600;
constexpr int Height = 900;

double Seconds(Clock::time_point From, Clock::time_point To) {
    return std::chrono::duration<double>(To - From).count();
}

// A noisy sine across the pane, two points per column.
class TTrace : public TDrawing {
public:
    using TDrawing::TDrawing;
    bool AcceptsPane(TPane*) override { return true; }
    void BuildPoints(TPane* APane) override {
        if (!Points.empty()) return;
        const TRect r = APane->GetRect();
        std::mt19937 random(3);
        std::normal_distribution<double> noise(0, 3);
        TVector trace;
        for (int i = 0; i < 3200; ++i) {
            const double y = r.Height() / 2.0 * (1 + 0.8 * std::sin(i * 0.01)) + noise(random);
            trace.emplace_back(r.Left + i * r.Width() / 3200, r.Top + static_cast<int>(y));
        }
        Points = {trace};
    }
};

// An envelope outline as the wide-band drawer builds it: per point the maximum and minimum of
// eight samples of a noisy sine of about ten samples a period, so that the outline zigzags over
// much of the height; the maximum left to right, then the minimum back.
TVector Envelope() {
    constexpr int Chunk = 8;
    std::mt19937 random(5);
    std::normal_distribution<double> noise(0, 20);
    TVector top, bottom;
    for (int i = 0; i < 3200; ++i) {
        double high = -1e9, low = 1e9;
        for (int k = 0; k < Chunk; ++k) {
            const double v = 350 * std::sin((Chunk * i + k) * 0.63) + noise(random);
            high = std::max(high, v);
            low = std::min(low, v);
        }
        top.emplace_back(i / 2, static_cast<int>(450 - high));
        bottom.emplace_back(i / 2, static_cast<int>(450 - low));
    }
    top.insert(top.end(), bottom.rbegin(), bottom.rend());
    return top;
}

void BM_Redraw(benchmark::State& state) {
    auto director = MakeOwned<TTestDirector>(-1);
    Make<TColourMap>(director.get(), 0);
    auto* engine = Make<TEngine>(director.get(), 0);
    auto* layout = Make<TLayout>(engine, 0);
    auto* trace = Make<TTrace>(engine, 0);
    trace->Pass = 0;
    trace->ColourIndex = 18;
    Make<TDrawGraticule>(engine, 0)->SetEnabled(true);
    TLayoutDefn defn;
    defn.Views = {{{TPaneDefn{{0, 0, 1}, 0, {}, {1, 1}}}, 1, 1}};
    defn.PaneCount = 1;
    defn.Gap = {0, 24};
    defn.Margins = {4, 4, 5, 4};
    engine->SetEnabled(true);
    director->Activate();
    engine->Resize({0, 0, Width, Height});
    layout->SetLayout(defn);
    engine->Phosphor = static_cast<uint8_t>(state.range(0));
    engine->Redraw(2);
    engine->Redraw(0);
    std::vector<QRgb> copy(static_cast<size_t>(Width) * Height);
    double redraws = 0, copies = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        engine->Redraw(1);
        engine->Redraw(0);
        auto t1 = Clock::now();
        std::memcpy(copy.data(), engine->Composite.Image.constBits(), copy.size() * sizeof(QRgb));
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        redraws += Seconds(t0, t1);
        copies += Seconds(t1, t2);
    }
    state.counters["vs_memcpy"] = redraws / copies;
    state.counters["ms_per_redraw"] = redraws / static_cast<double>(state.iterations()) * 1e3;
}
BENCHMARK(BM_Redraw)
    ->ArgName("phosphor")
    ->Arg(TEngine::PhosphorNormal)
    ->Arg(TEngine::PhosphorOverlay)
    ->Arg(TEngine::PhosphorDecay)
    ->Unit(benchmark::kMillisecond);

void BM_FillEnvelope(benchmark::State& state) {
    const TVector outline = Envelope();
    TCanvas canvas;
    canvas.SetSize(Width, Height);
    canvas.SetBrushColour(0x00FFFF);
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Qt::black);
    canvas.FillPolygon(outline); // the first touch of the image's pages is not the filler's
    const QPolygon polygon(QList<QPoint>(outline.begin(), outline.end()));
    double ours = 0, qt = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        canvas.FillPolygon(outline);
        auto t1 = Clock::now();
        {
            QPainter painter(&image);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(255, 255, 0));
            painter.drawPolygon(polygon, Qt::WindingFill);
        }
        auto t2 = Clock::now();
        benchmark::DoNotOptimize(canvas.Image.constBits());
        benchmark::DoNotOptimize(image.constBits());
        ours += Seconds(t0, t1);
        qt += Seconds(t1, t2);
    }
    state.counters["speedup"] = qt / ours;
    state.counters["ms_ours"] = ours / static_cast<double>(state.iterations()) * 1e3;
    state.counters["ms_qpainter"] = qt / static_cast<double>(state.iterations()) * 1e3;
}
BENCHMARK(BM_FillEnvelope)->Unit(benchmark::kMillisecond);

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
