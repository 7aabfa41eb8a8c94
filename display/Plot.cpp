/*
 * Turns the samples of a channel into screen paths and paints them in the panes of a display. A
 * manager takes samples from its data view, works out scale and offset, marks its drawers as out
 * of date and signals that it has new data. Nothing is built at that moment: a drawer builds its
 * cached paths at its next draw, mapping samples to pane pixels, and repaints from the cache until
 * data, size, mode or the wanted form changes. Dense data goes through a column path, which keeps
 * a few points for each pixel column without changing the drawn line.
 */
#include "display/Plot.h"

#include "display/Graticule.h"
#include "kernel/Rounding.h"
#include "scope/Device.h"
#include "widgets/Colour.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

// Limit for both x and y. Points far outside a pane keep their direction, while the coordinates
// stay small for the canvas.
constexpr int32_t FarY = 32767;
constexpr double Inf = std::numeric_limits<double>::infinity();
// The events after which a manager looks at its view again; evReset is handled apart, since it
// just subscribes.
constexpr TEventMask ViewEvents = EventMask({evChange, evUpdate, evEnable, evStatus, evRefresh});

// Grid setting I of the engine's display, or its default.
int32_t GridDivisor(const TEngine* Engine, int32_t I) {
    // The trigger, scope and preview displays answer with their own grid; another engine, or none,
    // falls through to the defaults.
    if (const auto* display = dynamic_cast<const TDisplayEngine*>(Engine))
        return display->GridDivisor(I);
    return std::max(GridDefaults[static_cast<size_t>(I)], 1);
}

// Truncates, so each x from k up to but not including k + 1 falls in column k when x is not
// negative. The run search in TDrawWave::Build depends on this.
int32_t PlotX(double X) {
    return std::clamp(TruncToInt(X), -FarY, FarY);
}

} // namespace

// Rounds to the nearest row and then limits, so a y of 40000 becomes 32767.
int32_t PlotY(double Y) {
    return std::clamp(RoundToInt(Y), -FarY, FarY);
}

// Column path

void TColumnPath::Add(int32_t X, double Y) {
    // Points gather while x stays the same. A new column, or a span still waiting, is emitted
    // first, so Run holds points of column RunX alone.
    if (!Span.empty() || (!Run.empty() && X != RunX)) Flush(false);
    RunX = X;
    Run.push_back(Y);
}

// Takes a whole column at once, without copying: the caller's values must stay in place and
// unchanged until the next Add, AddRun or Break has emitted them. Scale and Offset are applied at
// that time.
void TColumnPath::AddRun(int32_t X, std::span<const double> Values, double Scale, double Offset) {
    if (Values.empty()) return;
    Flush(false);
    RunX = X;
    Span = Values;
    SpanScale = Scale;
    SpanOffset = Offset;
}

// Ends a stretch: the last column is emitted as final and the line goes to Out, so samples after a
// gap start a separate line. With nothing gathered it adds no empty line.
void TColumnPath::Break() {
    Flush(true);
    if (!Current.empty()) Out.push_back(std::move(Current));
    // A moved-from vector has no promised content, so it is emptied before the next stretch uses
    // it.
    Current.clear();
}

// Either Span or Run is waiting, not both, because Add and AddRun flush before they switch. With
// neither waiting this does nothing.
void TColumnPath::Flush(bool Last) {
    if (!Span.empty()) {
        const double* v = Span.data();
        const double scale = SpanScale, offset = SpanOffset;
        Emit(
            Span.size(), [v, scale, offset](size_t I) { return v[I] * scale + offset; }, Last);
        Span = {};
    } else if (!Run.empty()) {
        const double* y = Run.data();
        Emit(
            Run.size(), [y](size_t I) { return y[I]; }, Last);
        Run.clear();
    }
}

// Inside one column a path covers every row between its lowest and highest point, save its
// last point's row, which the next segment draws. At the end of a stretch nothing comes next:
// that row is drawn exactly when the path left it earlier, which the first lowest, the first
// highest and the last point whose row differs from the last one's reproduce.
template <class F> void TColumnPath::Emit(size_t N, F Y, bool Last) {
    // Rounding the whole run is needed for pixels and for the end of a stretch. In the middle of a
    // line just the kept points are rounded, which saves work on long runs.
    if (Pixels || Last) {
        Rounded.resize(N);
        for (size_t i = 0; i < N; ++i)
            Rounded[i] = PlotY(Y(i));
    }
    if (Pixels) {
        // One pixel for each distinct row: y values 10.2, 12 and 10.4 give rows 10 and 12.
        std::sort(Rounded.begin(), Rounded.end());
        Rounded.erase(std::unique(Rounded.begin(), Rounded.end()), Rounded.end());
        for (int32_t y : Rounded)
            Current.emplace_back(RunX, y);
        return;
    }
    // Room for the most that can be kept: first, lowest, highest, last point on a different row,
    // and last.
    std::array<size_t, 5> keep{};
    size_t k = 0;
    keep[k++] = 0;
    if (Last) {
        const auto lo = std::min_element(Rounded.begin(), Rounded.end());
        const auto hi = std::max_element(Rounded.begin(), Rounded.end());
        keep[k++] = static_cast<size_t>(lo - Rounded.begin());
        keep[k++] = static_cast<size_t>(hi - Rounded.begin());
        // Walks back over the points that share the last row. For rows 3, 9, 3, 6, 6 it finds
        // index 2, so the kept rows are 3, 9, 3, 6 and the path enters row 6 from the same side as
        // the full one. If all rows are equal nothing is added.
        for (size_t i = N; i-- > 0;)
            if (Rounded[i] != Rounded[N - 1]) {
                keep[k++] = i;
                break;
            }
    } else {
        // Strict comparisons keep the first lowest and first highest point. They work on unrounded
        // values, so the run needs no buffer.
        size_t lo = 0, hi = 0;
        double low = Y(0), high = low;
        for (size_t i = 1; i < N; ++i) {
            const double y = Y(i);
            if (y < low) {
                low = y;
                lo = i;
            } else if (y > high) {
                high = y;
                hi = i;
            }
        }
        keep[k++] = lo;
        keep[k++] = hi;
    }
    keep[k++] = N - 1;
    // Back to sample order, so that the path runs through the kept points as the full one would.
    // The same index may be there twice; the check for repeated points below drops it.
    std::sort(keep.begin(), keep.begin() + static_cast<ptrdiff_t>(k));
    for (size_t j = 0; j < k; ++j) {
        const QPoint p(RunX, Last ? Rounded[keep[j]] : PlotY(Y(keep[j])));
        // A repeated point draws nothing more.
        if (Current.empty() || Current.back() != p) Current.push_back(p);
    }
}

// Managers

void TDataMan::Create(TComponent* Owner, int32_t AIndex) {
    TManager::Create(Owner, AIndex);
    DefaultEvent = evUpdate;
}

TDisplayEngine* TDataMan::Display() const {
    return dynamic_cast<TDisplayEngine*>(Engine);
}

int32_t TDataMan::GetCount() const {
    return View ? View->Length : 0;
}

int32_t TDataMan::GetLead() const {
    return View ? View->Lead : 0;
}

int32_t TDataMan::GetTrail() const {
    return View ? View->Trail : 0;
}

// Drawers use this to choose between the two colours of a channel.
bool TDataMan::IsBusy() const {
    const TChannel* channel = View ? View->GetChannel() : nullptr;
    return channel && channel->IsBusy();
}

// Clears first, so after a failed fetch the drawers find empty arrays and not the samples of an
// earlier one. A view that is not fetched, or is at most one sample long, counts as having none.
bool TDataMan::Fetch() {
    Values.clear();
    MinValues.clear();
    MaxValues.clear();
    if (!View || !View->Fetched || View->Length <= 1) return false;
    Values = View->Values;
    MinValues = View->MinValues;
    MaxValues = View->MaxValues;
    return true;
}

// The order matters: samples first, then the drawers, then the signal, because a listener such as
// another channel's XY plot reads this manager's values. A fetch without samples is signalled too,
// so that old traces go away.
void TDataMan::Refetch() {
    if (!Enabled || !View) return;
    Fetch();
    for (TComponent* child : GetComponents())
        if (auto* drawer = dynamic_cast<TDrawData*>(child)) drawer->Invalidate();
    Signal(evUpdate, false);
}

// Views of this channel on this display: the display's index is the views' ViewIndex.
void TDataMan::Update(TActor* Sender, TActorEvent Event) {
    TManager::Update(Sender, Event);
    auto* view = dynamic_cast<TDataView*>(Sender);
    if (!view || view->Index != Index || !Engine || view->ViewIndex != Engine->Index) return;
    // Subscribes to the view and takes no samples yet; they come with the view's later events.
    if (Event == evReset) {
        view->Subscribe(this, true);
        return;
    }
    if (!InMask(ViewEvents, Event)) return;
    const TChannel* channel = view->GetChannel();
    const bool samples = channel && channel->HasSamples();
    // The manager is enabled while the view is enabled and its channel has samples. If it is off
    // and would stay off there is nothing to do.
    if (!Enabled && !(view->Enabled && samples)) return;
    const bool want = view->Enabled && samples;
    // Must come before Refetch, which returns at once on a disabled manager. Set only on a change,
    // so that repeated view events do not repeat the enable signal.
    if (Enabled != want) SetEnabled(want);
    if (!Enabled) return;
    Assign(view);
    Refetch();
}

void TAnalogMan::Create(TComponent* Owner, int32_t AIndex) {
    TDataMan::Create(Owner, AIndex);
    // A value times YScale is a fraction of the pane height. With 8 rows YScale is 0.125, so one
    // unit fills one row.
    YScale = 1.0 / GridDivisor(Engine, 1);
    // The trigger display needs the single trace alone, so it gets no spectrum. Code that uses
    // Spectrum must allow for null.
    if (!Engine || !Engine->TriggerDisplay) {
        Spectrum = new TSpectrum(this);
        Spectrum->SetSize(Engine ? Engine->PixelWidth : 0);
        Make<TDrawPhase>(this, Index);
        Make<TDrawPower>(this, Index);
        Make<TDrawPlot>(this, Index);
        Make<TDrawWaveSpan>(this, Index);
    }
    Make<TDrawWave>(this, Index);
}

bool TAnalogMan::Fetch() {
    const bool samples = TDataMan::Fetch();
    const TChannel* channel = View ? View->GetChannel() : nullptr;
    // The offset is left out without a channel, and on the trigger display when the channel's
    // offset is at its range.
    const bool zero = !channel || (Engine && Engine->TriggerDisplay && channel->IsOffsetAtRange());
    // Also a fraction of the pane height. It has to be set before SpectrumInput, which adds it to
    // each sample.
    YOffset = zero ? 0 : channel->GetOffset() * YScale;
    if (Spectrum) {
        if (!samples) {
            // Empty data replaces the earlier input, so no spectrum of old samples remains.
            Spectrum->SetData({});
            return samples;
        }
        Spectrum->SetData(SpectrumInput());
    }
    return samples;
}

std::vector<double> TAnalogMan::SpectrumInput() const {
    const int32_t n = std::min(GetCount(), static_cast<int32_t>(Values.size()));
    if (n <= 0) return {};
    // Each side is limited to n zeros, so the input is at most three times the sample count. With
    // 100 samples, a lead of 30 and a trail of 500 the length is 30 + 100 + 100 = 230.
    const int32_t pre = std::clamp(GetLead(), 0, n), post = std::clamp(GetTrail(), 0, n);
    std::vector<double> input(static_cast<size_t>(pre + n + post), 0.0);
    for (int32_t i = 0; i < n; ++i)
        input[static_cast<size_t>(pre + i)] = YScale * Values[static_cast<size_t>(i)] + YOffset;
    return input;
}

// Product is the span of values that fills the pane height. Zero, a non-finite product, or one so
// small that its reciprocal overflows leaves the old scale in place. Refetch then works out offset
// and spectrum input again, as both depend on YScale.
void TAnalogMan::TakeScale(double Product) {
    if (Product == 0 || !std::isfinite(Product) || !std::isfinite(1.0 / Product)) return;
    YScale = 1.0 / Product;
    Refetch();
}

// Volts is the value of one grid row: with 8 rows and 0.5 the pane spans 4 and YScale becomes
// 0.25. The signal is sent here as well because Refetch sends none while the manager is disabled.
void TAnalogMan::SetVoltScale(double Volts) {
    TakeScale(GridDivisor(Engine, 1) * Volts);
    Signal(DefaultEvent, false);
}

// Range counts to both sides of zero: 5 gives a span of 10, so without an offset 5 is at the top
// edge and -5 at the bottom.
void TAnalogMan::SetVoltRange(double Range) {
    TakeScale(Range * 2.0);
}

void TAnalogMan::SetDataMode(uint8_t Mode) {
    EnvelopeMode = Mode == TDisplayEngine::DataEnhanced || Mode == TDisplayEngine::DataWideBand;
}

void TAnalogMan::SetDisplayModeSeen() {
    DisplayModeSeen = true;
}

void TAnalogMan::Update(TActor* Sender, TActorEvent Event) {
    TDataMan::Update(Sender, Event);
    if (!Sender) return;
    // The spectrum takes the new column count before Refetch hands it the samples.
    if (Sender == Engine && Event == evSize) {
        if (Spectrum) Spectrum->SetSize(Engine->PixelWidth);
        Refetch();
    } else if (auto* trigger = dynamic_cast<TTriggerSource*>(Sender);
               trigger && Event == evUpdate && Engine && Engine->TriggerDisplay) {
        const int32_t source = trigger->GetTriggerSource();
        // Any other source is not an analog manager's index and leaves each manager as it was. For
        // 0 to 3 just the manager of that index stays enabled, and Refetch does nothing in the
        // rest.
        if (source < 0 || source > 3) return;
        if (Enabled != (source == Index)) SetEnabled(source == Index);
        Refetch();
    }
}

void TLogicMan::Create(TComponent* Owner, int32_t AIndex) {
    TDataMan::Create(Owner, AIndex);
    Make<TDrawLogicSpan>(this, Index);
    Make<TDrawLogicMin>(this, Index);
    Make<TDrawLogicMax>(this, Index);
    Make<TDrawLogic>(this, Index);
}

// Drawers

void TDrawData::Create(TComponent* Owner, int32_t AIndex) {
    TArtisan::Create(Owner, AIndex);
    Pass = 0;
    Manager = dynamic_cast<TDataMan*>(Owner);
    if (Manager) Handler = Manager;
    if (Engine && Engine->ColourMap) TakeColours(*Engine->ColourMap);
}

TDisplayEngine* TDrawData::Display() const {
    return dynamic_cast<TDisplayEngine*>(Engine);
}

uint8_t TDrawData::DisplayMode() const {
    const TDisplayEngine* display = Display();
    return display ? display->DisplayMode : TDisplayEngine::DisplaySmooth;
}

uint8_t TDrawData::DataMode() const {
    const TDisplayEngine* display = Display();
    return display ? display->DataMode : 0;
}

double TDrawData::GetYScale() const {
    return Manager ? Manager->YScale : 1.0;
}

double TDrawData::GetYOffset() const {
    return Manager ? Manager->YOffset : 0.0;
}

TRect TDrawData::PaneRect() const {
    return Pane ? Pane->GetRect() : TRect{};
}

// X is measured from the pane's left edge. N = 0 stands for the manager's lead, count and trail
// together: 100 + 800 + 100 over 500 pixels gives DX = 0.5 and X0 = 50. On false X0 and DX may be
// unset and must not be used.
bool TDrawData::GetXTransform(double& X0, double& DX, int32_t N) const {
    const int32_t lead = Manager ? Manager->GetLead() : 0;
    if (N == 0 && Manager)
        N = static_cast<int32_t>(std::min<int64_t>(
            int64_t{lead} + Manager->GetCount() + Manager->GetTrail(), INT32_MAX));
    if (N < 1) return false;
    DX = static_cast<double>(Pane ? Pane->GetWidth() : 0) / N;
    X0 = lead * DX;
    return true;
}

// Y is measured from the pane's top and grows downwards, hence the negative scales. Callers add
// the pane's top themselves.
void TDrawData::GetYTransform(double& Scale, double& Offset) const {
    const double h = Pane ? Pane->GetHeight() : 0;
    switch (Kind) {
    case 1:
        // Zero is at the top edge and each row takes 20 units: 8 rows in 160 pixels give one pixel
        // per unit, so -40 is drawn 40 pixels down.
        Scale = -h / (GridDivisor(Engine, 3) * 20.0);
        Offset = 0;
        break;
    case 2:
        // The height covers pi, with zero in the middle: pi / 2 is at the top edge and -pi / 2 at
        // the bottom.
        Scale = -h / std::numbers::pi;
        Offset = h / 2;
        break;
    case 3: {
        // Lanes count up from the bottom, starting with Index 4, and a level unit is an eighth of
        // a lane. For 160 pixels and 8 lanes, level 0 is at 157.5 for Index 4 and at 137.5 for
        // Index 5.
        const double d = -h / GridDivisor(Engine, 5);
        Scale = d / 8;
        Offset = h + d / 8 + d * (Index - 4);
        break;
    }
    default:
        // Zero without an offset is in the middle: at 400 pixels and YScale 0.125 a value of 1 is
        // at 200 - 50 = 150. A positive YOffset moves the trace up.
        Scale = -h * GetYScale();
        Offset = h / 2 - h * GetYOffset();
    }
}

// Just marks the cache as stale. Several events between two draws therefore cost one build.
void TDrawData::Invalidate() {
    Dirty = true;
    Cache.clear();
}

void TDrawData::TakeColours(const TColourMap& Map) {
    const int32_t base = Index + (Index < 4 ? 18 : 22);
    // The colours depend on Style, so a drawer that sets its Style after the inherited Create has
    // to take them again.
    const double scale = Style == StylePolyline ? 1.0 : 0.8;
    const std::array<int32_t, 3> rows{0, 0, 1};
    for (size_t which = 0; which < 3; ++which)
        for (size_t busy = 0; busy < 2; ++busy)
            Colours[which][busy] = ScaleColour(
                Map.LevelColour(base, rows[which], static_cast<int32_t>(busy) + 1), scale);
}

uint32_t TDrawData::GetDrawColour(int32_t Which) const {
    const size_t busy = Manager && Manager->IsBusy() ? 1 : 0;
    return Colours[static_cast<size_t>(std::clamp(Which, 0, 2))][busy];
}

void TDrawData::DrawList(TCanvas& Canvas, const TVectors& Lists, uint8_t AStyle,
                         int32_t Which) const {
    const uint32_t colour = GetDrawColour(Which);
    Canvas.SetPenColour(colour);
    Canvas.SetBrushColour(colour);
    for (const TVector& points : Lists) {
        if (AStyle == StyleFilled)
            Canvas.Polygon(points);
        else if (AStyle == StylePolyline)
            Canvas.Polyline(points);
        else
            Canvas.Pixels(points);
    }
}

void TDrawData::Paint(TCanvas& Canvas, uint8_t AStyle) {
    DrawList(Canvas, Cache, AStyle, std::min<uint8_t>(AStyle, StyleFilled));
}

bool TDrawData::Draw(uint8_t AStyle) {
    // A drawer paints only in panes of its own Kind; a disabled one, or one without a pane,
    // reports that it drew nothing.
    if (!Enabled || !Pane || Pane->Defn.Kind[0] != Kind || !TArtisan::Draw(AStyle)) return false;
    TCanvas* canvas = Pane->GetCanvas();
    if (!canvas) return false;
    // Style 3 asks for the drawer's own Style; other values are taken as they are.
    const uint8_t style = AStyle == 3 ? Style : AStyle;
    // Lines and pixels need different point lists, so a cache that is up to date is still rebuilt
    // when it has the other form.
    if (Dirty || !CacheFits(style)) {
        Cache.clear();
        CachedPixels = style == StylePixels;
        Build(style);
        Dirty = false;
    }
    // Paths can run outside the pane, so painting is clipped to it. The earlier clip is put back
    // for whatever draws next on this canvas.
    const TRect clip = canvas->Clip();
    canvas->SetClip(PaneRect());
    Paint(*canvas, style);
    canvas->SetClip(clip);
    return true;
}

void TDrawData::Update(TActor* Sender, TActorEvent Event) {
    TArtisan::Update(Sender, Event);
    if (!Sender) return;
    if (Sender == Manager && Event == evEnable) {
        FollowManager();
    } else if (Sender == Engine && (Event == evSize || Event == evMode)) {
        // The cache holds pane coordinates, and a new view places the panes anew.
        Invalidate();
    } else if (auto* map = dynamic_cast<TColourMap*>(Sender); map && Event == evReset) {
        TakeColours(*map);
    }
}

void TDrawAnalog::StyleFromDisplayMode() {
    Style = DisplayMode() == TDisplayEngine::DisplaySmooth ? StylePolyline : StylePixels;
}

void TDrawAnalog::Update(TActor* Sender, TActorEvent Event) {
    TDrawData::Update(Sender, Event);
    // Runs after the inherited Update, which has already made the cache stale for the same events.
    if (Sender && Sender == Engine && (Event == evMode || Event == evSize)) StyleFromDisplayMode();
}

// Single trace

void TDrawWave::Build(uint8_t AStyle) {
    if (!Manager) return;
    const std::vector<double>& values = Manager->Values;
    // c is the index of the last sample used, so c + 1 points are drawn: a count of 1000 needs
    // 1001 values to reach the far end, and a shorter array lowers c.
    const int64_t c = std::min<int64_t>(Manager->GetCount(), int64_t(values.size()) - 1);
    double x0, dx, scale, offset;
    if (c <= 0 || !GetXTransform(x0, dx, 0)) return;
    GetYTransform(scale, offset);
    const TRect r = PaneRect();
    offset += r.Top;
    TColumnPath path(Cache, AStyle == StylePixels);
    // Runs of finite samples in one column, found without truncating each x: x >= 0 here, so
    // the column ends where x reaches the next integer.
    const double* v = values.data();
    for (int64_t i = 0; i <= c;) {
        if (std::isnan(v[i])) {
            path.Break();
            ++i;
            continue;
        }
        const int32_t column = PlotX(x0 + static_cast<double>(i) * dx);
        // The last permitted column has no next one, so it takes the rest of the finite run.
        const double next = column < FarY ? column + 1.0 : Inf;
        int64_t j = i + 1;
        // With x0 = 0 and dx = 0.25, samples 0 to 3 make up the run of column 0 and sample 4
        // starts column 1.
        while (j <= c && !std::isnan(v[j]) && x0 + static_cast<double>(j) * dx < next)
            ++j;
        path.AddRun(r.Left + column, std::span<const double>(v + i, static_cast<size_t>(j - i)),
                    scale, offset);
        i = j;
    }
    path.Break();
}

// Envelope

void TDrawWaveSpan::Create(TComponent* Owner, int32_t AIndex) {
    TDrawWave::Create(Owner, AIndex);
    Style = StyleFilled;
    // Taken again because the inherited Create chose them before Style became filled.
    if (Engine && Engine->ColourMap) TakeColours(*Engine->ColourMap);
}

void TDrawWaveSpan::FollowManager() {
    // POINTS hides the envelope, except in WIDE BAND data mode.
    const bool modes = DataMode() == TDisplayEngine::DataWideBand ||
                       DisplayMode() != TDisplayEngine::DisplayPoints;
    SetEnabled(Manager && Manager->Enabled && modes);
}

void TDrawWaveSpan::Update(TActor* Sender, TActorEvent Event) {
    TDrawWave::Update(Sender, Event);
    if (Sender && Sender == Engine && (Event == evMode || Event == evSize)) FollowManager();
}

void TDrawWaveSpan::Build(uint8_t AStyle) {
    if (!Manager) return;
    const std::vector<double>& high = Manager->MaxValues;
    const std::vector<double>& low = Manager->MinValues;
    const int64_t c = std::min<int64_t>(Manager->GetCount(), int64_t(high.size()) - 1);
    double x0, dx, scale, offset;
    if (c <= 0 || low.size() != high.size() || !GetXTransform(x0, dx, 0)) {
        // Without a usable envelope the cache stays empty and Style falls back to lines; the next
        // build that has one sets it to filled again.
        Style = StylePolyline;
        return;
    }
    Style = StyleFilled;
    GetYTransform(scale, offset);
    const TRect r = PaneRect();
    offset += r.Top;
    TColumnPath path(Cache, AStyle == StylePixels);
    const auto add = [&](const std::vector<double>& Values, int64_t I) {
        const double v = Values[static_cast<size_t>(I)];
        if (!std::isnan(v))
            path.Add(r.Left + PlotX(x0 + static_cast<double>(I) * dx), v * scale + offset);
    };
    // The outline runs left to right along the maxima and back along the minima, which makes one
    // closed shape to fill. Missing values are skipped without a break, as a break would cut the
    // shape in two.
    for (int64_t i = 0; i <= c; ++i)
        add(high, i);
    for (int64_t i = c; i >= 0; --i)
        add(low, i);
    path.Break();
}

void TDrawWaveSpan::Paint(TCanvas& Canvas, uint8_t AStyle) {
    if (DisplayMode() == TDisplayEngine::DisplayPoints &&
        DataMode() == TDisplayEngine::DataWideBand)
        AStyle = StylePixels;
    // The pixel form may have been chosen just above, after Draw built the cache as an outline, so
    // it is checked again here.
    if (!CacheFits(AStyle)) {
        Cache.clear();
        CachedPixels = AStyle == StylePixels;
        Build(AStyle);
    }
    TDrawWave::Paint(Canvas, AStyle);
}

// XY plot

void TDrawPlot::Create(TComponent* Owner, int32_t AIndex) {
    TDrawAnalog::Create(Owner, AIndex);
    Kind = 4;
    // The drawer's own manager as X source means that there is no second channel, and Draw then
    // paints nothing.
    XSource = Manager;
}

void TDrawPlot::Update(TActor* Sender, TActorEvent Event) {
    TDrawAnalog::Update(Sender, Event);
    auto* man = dynamic_cast<TAnalogMan*>(Sender);
    if (!man || man->Engine != Engine || man->Index < 0 || man->Index > 3) return;
    if (Event != evEnable && Event != evUpdate) return;
    Managers[static_cast<size_t>(man->Index)] = man;
    if (Event == evUpdate) {
        if (man == XSource) Invalidate();
        return;
    }
    const int32_t own = Manager ? Manager->Index : 0;
    // X is the enabled channel with the highest index above the drawer's own. Channel 0 with 1 and
    // 3 enabled plots against 3, and goes back to 1 when 3 is disabled.
    if (man->Enabled && man->Index > own &&
        (XSource == Manager || !XSource || man->Index > XSource->Index)) {
        XSource = man;
        Invalidate();
    } else if (man == XSource && !man->Enabled && man != Manager) {
        XSource = Manager;
        for (int32_t c = 3; c > own; --c)
            if (TDataMan* m = Managers[static_cast<size_t>(c)]; m && m->Enabled) {
                XSource = m;
                break;
            }
        Invalidate();
    }
}

bool TDrawPlot::Draw(uint8_t AStyle) {
    return XSource && XSource != Manager && TDrawAnalog::Draw(AStyle);
}

// Samples of the same time pair up; windows that do not overlap pair none.
void TDrawPlot::Build(uint8_t) {
    if (!Manager || !XSource || XSource == Manager) return;
    const std::vector<double>& ys = Manager->Values;
    const std::vector<double>& xs = XSource->Values;
    int64_t a = Manager->GetLead(), b = XSource->GetLead();
    int64_t c = Manager->GetCount(), d = XSource->GetCount();
    if (b >= a + c || a >= b + d) return;
    int64_t xOffset = 0, yOffset = 0;
    // Skips the start of the window that begins earlier. With Y's lead at 100 and X's at 40,
    // xOffset is 60, so Y sample 0 pairs with X sample 60.
    if (b < a) {
        xOffset = a - b;
        d -= xOffset;
    } else {
        yOffset = b - a;
        c -= yOffset;
    }
    // The arrays are limited to their last index, size - 1, since the loop below includes c.
    c = std::min({c, d, int64_t(ys.size()) - 1 - yOffset, int64_t(xs.size()) - 1 - xOffset});
    if (c < 1) return;
    double sy, oy;
    GetYTransform(sy, oy);
    const TRect r = PaneRect();
    const double w = r.Width();
    // X is scaled to the pane width as Y is to its height, with zero in the middle and a positive
    // offset moving it right.
    const double sx = w * XGain * XSource->YScale;
    const double ox = w / 2 + w * XSource->YOffset;
    TVector points;
    points.reserve(static_cast<size_t>(c + 1));
    for (int64_t i = 0; i <= c; ++i) {
        const double x = xs[static_cast<size_t>(i + xOffset)];
        const double y = ys[static_cast<size_t>(i + yOffset)];
        if (std::isnan(x) || std::isnan(y)) continue;
        points.emplace_back(r.Left + PlotX(x * sx + ox), r.Top + PlotY(y * sy + oy));
    }
    if (!points.empty()) Cache.push_back(std::move(points));
}

void TDrawPlot::Paint(TCanvas& Canvas, uint8_t AStyle) {
    // In SHARP the points are first filled as a polygon, and the usual drawing goes on top.
    if (DisplayMode() == TDisplayEngine::DisplaySharp)
        DrawList(Canvas, Cache, StyleFilled, StyleFilled);
    TDrawAnalog::Paint(Canvas, AStyle);
}

// Spectra

bool TDrawSpectrum::GetXTransform(double& X0, double& DX, int32_t N) const {
    if (!TDrawAnalog::GetXTransform(X0, DX, N)) return false;
    // The bins spread over the whole pane width, so the lead of the time window must not shift
    // them.
    X0 = 0;
    return true;
}

TSpectrum* TDrawSpectrum::Spectrum() const {
    auto* man = dynamic_cast<TAnalogMan*>(Manager);
    return man ? man->Spectrum : nullptr;
}

TVector TDrawSpectrum::SpectrumPoints(const std::vector<double>& Values) const {
    TVector points;
    double x0, dx, scale, offset;
    // An empty spectrum passes 0, which selects the manager's own width, but the loop then adds no
    // points.
    if (!GetXTransform(x0, dx, static_cast<int32_t>(Values.size()))) return points;
    GetYTransform(scale, offset);
    const TRect r = PaneRect();
    points.reserve(Values.size());
    for (size_t i = 0; i < Values.size(); ++i)
        points.emplace_back(r.Left + TruncToInt(x0 + static_cast<double>(i) * dx),
                            r.Top + TruncToInt(scale * Values[i] + offset));
    return points;
}

void TDrawPower::Create(TComponent* Owner, int32_t AIndex) {
    TDrawSpectrum::Create(Owner, AIndex);
    Kind = 1;
}

void TDrawPower::Invalidate() {
    TDrawSpectrum::Invalidate();
    // Paint fills Area separately from Cache, so both have to go together.
    Area.clear();
}

void TDrawPower::Build(uint8_t) {
    Area.clear();
    TSpectrum* spectrum = Spectrum();
    if (!spectrum) return;
    TVector points = SpectrumPoints(spectrum->GetPower());
    if (points.empty()) return;
    const TRect r = PaneRect();
    // The curve is copied before it moves to the cache, then closed through the bottom right and
    // bottom left corners, so that the fill reaches the pane's lower edge.
    Area = points;
    Area.emplace_back(r.Right, r.Bottom);
    Area.emplace_back(r.Left, r.Bottom);
    Cache.push_back(std::move(points));
}

void TDrawPower::Paint(TCanvas& Canvas, uint8_t AStyle) {
    if (!Area.empty()) DrawList(Canvas, {Area}, StyleFilled, StyleFilled);
    TDrawSpectrum::Paint(Canvas, AStyle);
}

void TDrawPhase::Create(TComponent* Owner, int32_t AIndex) {
    TDrawSpectrum::Create(Owner, AIndex);
    Kind = 2;
}

void TDrawPhase::Build(uint8_t) {
    TSpectrum* spectrum = Spectrum();
    if (!spectrum) return;
    TVector points = SpectrumPoints(spectrum->GetPhase());
    if (!points.empty()) Cache.push_back(std::move(points));
}

void TDrawPhase::Paint(TCanvas& Canvas, uint8_t AStyle) {
    // In WIDE BAND the curve is drawn first as a line in the fill colour, under the usual drawing.
    if (DataMode() == TDisplayEngine::DataWideBand)
        DrawList(Canvas, Cache, StylePolyline, StyleFilled);
    TDrawSpectrum::Paint(Canvas, AStyle);
}

// Logic

void TDrawLogic::Create(TComponent* Owner, int32_t AIndex) {
    TDrawData::Create(Owner, AIndex);
    Kind = 3;
}

const std::vector<double>& TDrawLogic::GetLevels() const {
    return Manager ? Manager->Values : TChannel::NoSamples;
}

const std::vector<double>& TDrawLogicMin::GetLevels() const {
    return Manager ? Manager->MinValues : TChannel::NoSamples;
}

const std::vector<double>& TDrawLogicMax::GetLevels() const {
    return Manager ? Manager->MaxValues : TChannel::NoSamples;
}

std::vector<TPathPoint> TDrawLogic::BuildLevels(const std::vector<double>& Levels) const {
    std::vector<TPathPoint> points;
    const int64_t size = static_cast<int64_t>(Levels.size());
    int64_t n = Manager ? Manager->GetCount() : 0;
    // One sample past the count is used when there is one, so that the trace reaches the end of
    // its window.
    if (size > n) ++n;
    n = std::min(n, size);
    double x0, dx, scale, offset;
    if (n <= 0 || !GetXTransform(x0, dx, 0)) return points;
    GetYTransform(scale, offset);
    const TRect r = PaneRect();
    offset += r.Top;
    // With samples less than two pixels apart, a change of level becomes a vertical step: an extra
    // point at the new x keeps the old level. Wider spacing joins the samples directly.
    const bool steps = dx < 2.0;
    points.reserve(static_cast<size_t>(steps ? 2 * n : n));
    for (int64_t i = 0; i < n; ++i) {
        const double level = Levels[static_cast<size_t>(i)];
        if (std::isnan(level)) continue;
        const TPathPoint p{r.Left + PlotX(x0 + static_cast<double>(i) * dx),
                           level * scale + offset};
        // Compares rounded rows, so a difference too small to see adds no point.
        if (steps && !points.empty() && PlotY(points.back().Y) != PlotY(p.Y))
            points.push_back({p.X, points.back().Y});
        points.push_back(p);
    }
    return points;
}

void TDrawLogic::Build(uint8_t AStyle) {
    // GetLevels chooses the samples, which lets the minimum and maximum drawers share this build.
    TColumnPath path(Cache, AStyle == StylePixels);
    for (const TPathPoint& p : BuildLevels(GetLevels()))
        path.Add(p.X, p.Y);
    path.Break();
}

void TDrawLogicSpan::Create(TComponent* Owner, int32_t AIndex) {
    TDrawLogic::Create(Owner, AIndex);
    Style = StyleFilled;
    if (Engine && Engine->ColourMap) TakeColours(*Engine->ColourMap);
}

void TDrawLogicSpan::Build(uint8_t AStyle) {
    if (!Manager) return;
    const std::vector<TPathPoint> high = BuildLevels(Manager->MaxValues);
    const std::vector<TPathPoint> low = BuildLevels(Manager->MinValues);
    TColumnPath path(Cache, AStyle == StylePixels);
    for (const TPathPoint& p : high)
        path.Add(p.X, p.Y);
    // The minima go backwards, so the two edges form one closed outline.
    for (auto it = low.rbegin(); it != low.rend(); ++it)
        path.Add(it->X, it->Y);
    path.Break();
}
