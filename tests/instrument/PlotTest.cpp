/*
 * Checks how captured samples become points and pixels on a plot display. The path tests feed a
 * column path by hand; most of the others use a fixture that builds a capture device, data views,
 * managers and a display. Such a test usually sets the time window, pushes a frame into a channel,
 * and then reads the manager's state, a drawer's cached point lists or the pane's image. Expected
 * points are worked out from the pane size and the scale. The last tests draw random frames and
 * compare them pixel by pixel with the whole, unreduced point lists drawn on a plain canvas.
 */
#include "display/Plot.h"

#include "PixelTest.h"
#include "acquisition/KyrFrame.h"
#include "display/Graticule.h"
#include "instrument/DeviceSupport.h"
#include "kernel/Rounding.h"
#include "widgets/Colour.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <string>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
// The expected points below depend on this size. With the default YScale of 0.125 a unit of signal
// is 200 × 0.125 = 25 rows, and zero lies on row 100.
constexpr int Width = 400;
constexpr int Height = 200;

// Redraws on its managers' Update and Enable, as the instrument's displays do.
class TPlotDisplay : public TDisplayEngine {
public:
    using TDisplayEngine::TDisplayEngine;
    // The base class handles the message first, then a redraw is asked for. Only messages of
    // managers whose Engine is this display count, so a second display's managers cause no redraw
    // here.
    void Update(TActor* Sender, TActorEvent Event) override {
        TDisplayEngine::Update(Sender, Event);
        if (IsMessageWhere<TDataMan>(
                EventMask({evUpdate, evEnable}),
                [this](TDataMan* Man, TActorEvent) { return Man->Engine == this; }))
            Redraw(1);
    }
};

// The capture trigger as the trigger display sees it.
class TFakeTrigger : public TActor, public TTriggerSource {
public:
    using TActor::TActor;
    // Changing this tells nobody; a test must also signal evUpdate for the managers to read it
    // again.
    int32_t Source = 0;
    int32_t GetTriggerSource() const override { return Source; }
};

class TBusyScript : public TScriptDevice {
public:
    using TScriptDevice::TScriptDevice;
    // Selects the second column of the drawers' colour table while it is true.
    bool Busy = false;
    bool IsBusy() const override { return Busy; }
};

template <class T> T* Find(TActor* Owner) {
    for (TComponent* child : Owner->GetComponents())
        if (auto* found = dynamic_cast<T*>(child)) return found;
    return nullptr;
}
// Compares the dynamic type as well, because a dynamic_cast alone would also accept a child of a
// class derived from T that was made earlier. Returns null when no child is exactly a T, which the
// trigger display test relies on.
template <class T> T* FindExact(TActor* Owner) {
    for (TComponent* child : Owner->GetComponents())
        if (auto* found = dynamic_cast<T*>(child); found && typeid(*found) == typeid(T))
            return found;
    return nullptr;
}

// The views of one pane each, in view-index order: A, E, D, (A, D), B, C, (B, A).
TLayoutDefn Layouts() {
    // The first byte corresponds to the Kind of the drawers shown in the pane: 0 trace and
    // envelope, 1 power, 2 phase, 3 logic, 4 XY. ShowView(4), for example, selects the power pane.
    const auto pane = [](uint8_t Style) { return TPaneDefn{{Style, 0, 0}, 0, {}, {1, 1}}; };
    TLayoutDefn defn;
    defn.Views = {{{pane(0)}, 1, 1},          {{pane(4)}, 1, 1}, {{pane(3)}, 1, 1},
                  {{pane(0), pane(3)}, 1, 2}, {{pane(1)}, 1, 1}, {{pane(2)}, 1, 1},
                  {{pane(1), pane(0)}, 1, 2}};
    // The largest views above hold two panes.
    defn.PaneCount = 2;
    return defn;
}

// A display of Width × Height with the twelve managers, and twelve data views over a source
// device, each following its channel of the capture device.
struct PlotFixture : DeviceFixture {
    // Member initialisers run before the constructor's body, so the colour map exists before the
    // display and its drawers are made.
    TColourMap* Map = Make<TColourMap>(D, 0);
    TPlotDisplay* Display = nullptr;
    TLayout* Layout = nullptr;
    TDisplayGrid* Grid = nullptr;
    // Indexed by channel: 0 to 3 are analog managers, 4 to 11 logic managers.
    std::array<TDataMan*, 12> Man{};
    TBusyScript* Capture = nullptr;
    std::array<TDataView*, 12> Views{};
    QImage Shown;

    // Builds the tree from the display down to the views and activates it at the end. DisplayIndex
    // also becomes the views' ViewIndex, which is how a display's managers tell their own views
    // from those of another display.
    explicit PlotFixture(int32_t DisplayIndex = 0, bool Trigger = false) {
        Display = Make<TPlotDisplay>(D, DisplayIndex);
        // The views keep the time grid each test gives them.
        TComponent::Free(Display->View);
        // Cleared so that the display keeps no pointer to the freed view.
        Display->View = nullptr;
        // Set before the managers are made; on a trigger display they have no spectrum and no XY
        // drawer.
        Display->TriggerDisplay = Trigger;
        Grid = Make<TDisplayGrid>(Display, DisplayIndex);
        Display->Grid = Grid;
        Layout = Display->Layout;
        // The order of creation shows up in Display->Artists: channels 3, 2, 1, 0 and then 4 to
        // 11. TheCastIsMadeInItsOrder checks it, so these two loops must keep their order.
        for (int32_t c : {3, 2, 1, 0})
            Man[static_cast<size_t>(c)] = Make<TAnalogMan>(Display, c);
        for (int32_t c = 4; c < 12; ++c)
            Man[static_cast<size_t>(c)] = Make<TLogicMan>(Display, c);
        // Index 4 must match the DeviceIndex given to the views below, since that number is what
        // ties them to this device.
        Capture = Make<TBusyScript>(D, 4);
        Capture->DataDevice = Data.get();
        for (int32_t c = 0; c < Data->GetChannelCount(); ++c)
            TSourceChannel::CreateFor(Capture, Data->GetChannel(c))->Enabled = true;
        for (int32_t c = 0; c < 12; ++c) {
            auto* view = Make<TDataView>(D, c);
            view->ViewIndex = DisplayIndex;
            view->Source->DeviceIndex = 4;
            view->Enabled = true;
            Views[static_cast<size_t>(c)] = view;
        }
        Window(1e6, 100, 0);
        Display->SetEnabled(true);
        Display->Resize({0, 0, Width, Height});
        Layout->SetLayout(Layouts());
        // Comes last, when the whole tree is in place. A view that a test makes later has to be
        // activated on its own.
        D->Activate();
    }

    // Gives all twelve views the same time grid. Count is the number of intervals across the pane,
    // so a frame needs Count + 1 samples to reach the right edge: with Count 3 they fall at x = 0,
    // 133, 266 and 400.
    void Window(double Rate, int32_t Count, double Start) {
        for (TDataView* view : Views) {
            view->TimeVector->SetRate(Rate);
            view->TimeVector->SetCount(Count);
            view->TimeVector->SetStartTime(Start);
        }
    }
    TAnalogMan* Analog(int32_t C) const { return dynamic_cast<TAnalogMan*>(Man[size_t(C)]); }
    template <class T> T* Drawer(int32_t C) const { return FindExact<T>(Man[size_t(C)]); }
    TPane* Pane() const { return Layout->Panes[0]; }
    void ShowView(int32_t V) { Display->SetView(V); }
    // Asks for a redraw and then carries it out: the call with 1 leaves a request in DirtyFlags,
    // and after the call with 0 the pane's bitmap holds the new picture.
    void Redraw() {
        Display->Redraw(1);
        Display->Redraw(0);
        Shown = Pane()->Bitmap->Image;
    }
    // The drawer alone on a black pane, with a style; what it drew.
    QImage Alone(TDrawData* Drawer, uint8_t Style) {
        // Drawing goes straight to the pane's own bitmap, past the display. The fill removes what
        // earlier drawing left there, so that a comparison sees this drawer's pixels alone.
        TCanvas* bitmap = Pane()->Bitmap.get();
        bitmap->Fill(0);
        // The drawer takes its transforms from the pane's size, so it needs a pane for the length
        // of the call; it is taken away again afterwards.
        Drawer->Pane = Pane();
        Pane()->Part = 0;
        Pane()->Pass = 0;
        Drawer->Draw(Style);
        Drawer->Pane = nullptr;
        return Shown = bitmap->Image;
    }
    // The points a drawer of a pane of this size builds, for the first list.
    TVector Built(TDrawData* Drawer, uint8_t Style) {
        // Drawing is what fills the cache. Only the stretch before the first gap is returned, and
        // Shown is replaced as a side effect, so a test can look at the pixels of the same drawing
        // afterwards.
        Alone(Drawer, Style);
        return Drawer->Cache.empty() ? TVector{} : Drawer->Cache.front();
    }
};

// Of the run 5, 9, 1, 4, 6 in column 3 the 4 is dropped: it is neither an end nor an extreme, so
// the vertical line through the column covers it anyway.
TEST(PlotPath, ColumnRunsKeepTheirEndsAndExtremes) {
    TVectors out;
    TColumnPath path(out, false);
    for (double y : {5.0, 9.0, 1.0, 4.0, 6.0})
        path.Add(3, y);
    for (double y : {2.0, 2.0})
        path.Add(4, y);
    // Ends the list. No later column closes the run of column 4, so without this its point would
    // be missing.
    path.Break();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], (TVector{{3, 5}, {3, 9}, {3, 1}, {3, 6}, {4, 2}}))
        << "first, highest, lowest and last of a run; one point for a flat run";

    TVectors pixels;
    TColumnPath dots(pixels, true);
    // In pixel mode the rows come out sorted and without duplicates: 5.0 and 5.2 both round to row
    // 5, while 1e9 and minus infinity end at the limits of 32767 and -32767.
    for (double y : {5.0, 9.0, 5.2, 1e9, -Inf})
        dots.Add(3, y);
    dots.Break();
    ASSERT_EQ(pixels.size(), 1u);
    EXPECT_EQ(pixels[0], (TVector{{3, -32767}, {3, 5}, {3, 9}, {3, 32767}}))
        << "distinct pixels, far values clamped";
}

// Reduced and full lists of a last column that leaves its extreme and comes back: the last
// point's row is drawn only because the path left it before.
TEST(PlotPath, TheLastColumnDrawsWhatTheFullPathDraws) {
    // Each run is the whole of column 1, entered from the point (0, 2). The runs return to their
    // highest or lowest value, stay flat, end between the extremes or repeat their last value,
    // which are the cases where dropping points could change the final pixel.
    const std::vector<std::vector<double>> runs = {{0, 5, 3, 5}, {0, 5, 5}, {5, 0, 2, 0},
                                                   {3, 3, 3},    {1, 4, 2}, {4, 4, 1, 4, 4}};
    for (const auto& run : runs) {
        TVectors out;
        TColumnPath path(out, false);
        path.Add(0, 2);
        for (double y : run)
            path.Add(1, y);
        path.Break();
        // The reference holds every point of the run, rounded to rows but not reduced.
        TVector full{{0, 2}};
        for (double y : run)
            full.emplace_back(1, RoundToInt(y));
        TCanvas a, b;
        a.SetSize(4, 8);
        b.SetSize(4, 8);
        a.SetPenColour(0xFFFFFF);
        b.SetPenColour(0xFFFFFF);
        a.Polyline(full);
        b.Polyline(out.front());
        EXPECT_EQ(a.Image, b.Image) << ::testing::PrintToString(run);
    }
}

// PixelWidth is the display's width times Multiplier, divided by Divisor as integers, and is
// worked out on Resize. FixedWidth makes Resize leave a width that was set by hand.
TEST(PlotDisplayEngine, ColumnsFollowTheOverlayWidthUnlessFixed) {
    TOwned<TTestDirector> director = MakeOwned<TTestDirector>(-1);
    auto* display = Make<TDisplayEngine>(director.get(), 0);
    EXPECT_EQ(display->Rate, 1.0);
    EXPECT_EQ(display->PixelWidth, 2);
    EXPECT_EQ(display->Multiplier, 2);
    EXPECT_EQ(display->Divisor, 2);
    display->Resize({0, 0, 801, 300});
    EXPECT_EQ(display->PixelWidth, 801) << "801 × 2 div 2";
    display->Divisor = 1;
    display->Resize({0, 0, 801, 300});
    EXPECT_EQ(display->PixelWidth, 1602) << "the same size still recomputes";
    display->FixedWidth = true;
    display->PixelWidth = 128;
    display->Resize({0, 0, 300, 300});
    EXPECT_EQ(display->PixelWidth, 128);
}

// The fixture with its defaults: display 0, not a trigger display.
struct Plot : PlotFixture {};

TEST_F(Plot, TheCastIsMadeInItsOrder) {
    std::vector<std::string> kinds;
    for (TArtisan* a : Display->Artists)
        if (auto* d = dynamic_cast<TDrawData*>(a); d && d->Index == 0)
            kinds.push_back(std::to_string(d->Kind) + "/" + std::to_string(d->Style));
    EXPECT_EQ(kinds, (std::vector<std::string>{"2/1", "1/1", "4/1", "0/2", "0/1"}))
        << "phase, power, XY, envelope, trace";
    // Neighbouring drawers of one channel collapse to one entry. A channel whose drawers were
    // split by those of another would appear twice and fail the comparison.
    std::vector<int32_t> order;
    for (TArtisan* a : Display->Artists)
        if (auto* d = dynamic_cast<TDrawData*>(a); d && (order.empty() || order.back() != d->Index))
            order.push_back(d->Index);
    EXPECT_EQ(order, (std::vector<int32_t>{3, 2, 1, 0, 4, 5, 6, 7, 8, 9, 10, 11}));
    std::vector<std::string> logic;
    for (TComponent* c : Man[4]->GetComponents())
        if (auto* d = dynamic_cast<TDrawData*>(c))
            logic.push_back(std::to_string(d->Kind) + "/" + std::to_string(d->Style) +
                            (dynamic_cast<TDrawLogicSpan*>(d)  ? "span"
                             : dynamic_cast<TDrawLogicMin*>(d) ? "min"
                             : dynamic_cast<TDrawLogicMax*>(d) ? "max"
                                                               : ""));
    EXPECT_EQ(logic, (std::vector<std::string>{"3/2span", "3/1min", "3/1max", "3/1"}));
    for (TDataMan* m : Man) {
        EXPECT_EQ(m->YScale, m->Index < 4 ? 0.125 : 1.0) << "one over vertical divisions";
        for (TComponent* c : m->GetComponents())
            if (auto* d = dynamic_cast<TDrawData*>(c)) {
                EXPECT_EQ(d->Pass, 0);
                EXPECT_EQ(d->Handler, m);
            }
    }
    ASSERT_NE(Analog(0)->Spectrum, nullptr);
    EXPECT_EQ(Analog(0)->Spectrum->Size, Display->PixelWidth);
}

// Uses a pane 100 rows high, so the numbers differ from those of the fixture's own pane. For the
// trace, the scale is -100 × 0.125 = -12.5 and the offset is 50 - 100 × 0.25 = 25; the scales are
// negative because rows count downwards.
TEST_F(Plot, TransformsByKind) {
    auto* pane = Make<TPane>(Layout, 7);
    pane->Rects.fill({0, 0, 400, 100});
    struct Case {
        TDrawData* Drawer;
        double Scale, Offset;
    };
    // The height of one of eight lanes, negative like the scales. Channel 5 is logic lane 1, so
    // its zero level lies one lane and an eighth of a lane above the bottom: 100 - 12.5 - 1.5625.
    const double d = -100.0 / 8;
    const std::vector<Case> cases = {
        {Drawer<TDrawWave>(1), -12.5, 25},
        {Drawer<TDrawPower>(1), -100.0 / 160, 0},
        {Drawer<TDrawPhase>(1), -100 / std::numbers::pi, 50},
        {Drawer<TDrawLogic>(5), d / 8, 100 + d / 8 + d},
        {Drawer<TDrawPlot>(1), -12.5, 25},
    };
    Man[1]->YScale = 0.125;
    Man[1]->YOffset = 0.25;
    for (const Case& c : cases) {
        c.Drawer->Pane = pane;
        double scale = 0, offset = 0;
        c.Drawer->GetYTransform(scale, offset);
        EXPECT_DOUBLE_EQ(scale, c.Scale) << int(c.Drawer->Kind);
        EXPECT_DOUBLE_EQ(offset, c.Offset) << int(c.Drawer->Kind);
        double x0 = -1, dx = -1;
        EXPECT_FALSE(c.Drawer->GetXTransform(x0, dx, -3)) << "no points for N < 1";
        ASSERT_TRUE(c.Drawer->GetXTransform(x0, dx, 8));
        EXPECT_EQ(dx, 50);
        c.Drawer->Pane = nullptr;
    }
}

// The first two values sit on half rows to show the rounding: 0.02 gives 99.5 and goes to 100,
// 0.06 gives 98.5 and goes to 98. The column 266.67 is cut to 266. Since the scale is negative, a
// huge positive sample ends at the smallest row.
TEST_F(Plot, TracePointsTruncateXAndRoundYToEven) {
    Window(1e6, 3, 0);
    NewFrame(0, 1e6, 0, {0.02, 0.06, 1e9, -Inf});
    ASSERT_TRUE(Man[0]->Enabled);
    // Scale -25, offset 100; DX 400 / 3.
    EXPECT_EQ(Built(Drawer<TDrawWave>(0), 1),
              (TVector{{0, 100}, {133, 98}, {266, -32767}, {400, 32767}}));

    Window(1e6, 1, 0);
    NewFrame(0, 1e6, 0, {0.5});
    EXPECT_TRUE(Man[0]->Values.empty()) << "one sample copies nothing";
    EXPECT_TRUE(Built(Drawer<TDrawWave>(0), 1).empty());

    // The seven samples split at the NaNs into 0 and 0.1, 0.2 and 0.3, and 0.4 alone. A lone
    // sample keeps a list of its own.
    Window(1e6, 6, 0);
    NewFrame(0, 1e6, 0, {0, 0.1, NaN, 0.2, 0.3, NaN, 0.4});
    Alone(Drawer<TDrawWave>(0), 1);
    const TVectors runs = Drawer<TDrawWave>(0)->Cache;
    ASSERT_EQ(runs.size(), 3u) << "one list per stretch of finite samples";
    EXPECT_EQ(runs[0].size(), 2u);
    EXPECT_EQ(runs[1].size(), 2u);
    EXPECT_EQ(runs[2].size(), 1u);
}

TEST_F(Plot, ManagerEnableFollowsTheChannelsSamples) {
    EXPECT_FALSE(Man[2]->Enabled);
    NewFrame(2, 1e6, 0, Ramp(100, 0.01));
    EXPECT_TRUE(Man[2]->Enabled);
    EXPECT_TRUE(Drawer<TDrawWave>(2)->Enabled) << "drawers follow";
    EXPECT_EQ(Man[2]->Values.size(), 100u);
    EXPECT_EQ(Man[2]->View, Views[2]);
    EXPECT_FALSE(Man[1]->Enabled) << "another channel's frame";

    NewFrame(2, 0, 0, Ramp(100, 0.01));
    EXPECT_FALSE(Man[2]->Enabled) << "a zero rate leaves no samples";
    EXPECT_FALSE(Drawer<TDrawWave>(2)->Enabled);

    // The manager is already off here, so this checks that an empty frame does not turn it on.
    NewFrame(2, 1e6, 0, {});
    EXPECT_FALSE(Man[2]->Enabled) << "an empty frame";
    NewFrame(2, 1e6, 0, Ramp(100, 0.01));
    EXPECT_TRUE(Man[2]->Enabled);
}

// Display 1 as a trigger display, with its views at ViewIndex 1.
struct OtherDisplay : PlotFixture {
    OtherDisplay() : PlotFixture(1, true) {}
};

TEST_F(OtherDisplay, ViewsOfAnotherDisplayAreNotFollowed) {
    auto* scopeView = Make<TDataView>(D, 2);
    // This view has the same channel and device as Views[2]; ViewIndex is what sets it apart, and
    // with 0 the manager must not subscribe to it.
    scopeView->ViewIndex = 0;
    scopeView->Source->DeviceIndex = 4;
    scopeView->Enabled = true;
    scopeView->Activate();
    EXPECT_EQ(scopeView->SubscriberCount(), 0) << "display 1 follows views 1";
    EXPECT_EQ(Views[2]->SubscriberCount(), 1);
}

TEST_F(OtherDisplay, TriggerDisplayOffsetAndTriggerSource) {
    EXPECT_EQ(Analog(0)->Spectrum, nullptr) << "no spectrum on the trigger display";
    EXPECT_EQ(Drawer<TDrawPlot>(0), nullptr);
    ASSERT_NE(Drawer<TDrawWave>(0), nullptr);

    TKyrChannel* data = Data->GetChannel(1);
    data->GetFrame()->Range = 2.0;
    data->GetFrame()->Offset = 2.0;
    ChannelOf(Capture, 1)->SetOffset(3.0);
    NewFrame(1, 1e6, 0, Ramp(100, 0.01));
    // Written again after NewFrame, so that the check does not depend on what that call leaves in
    // the frame. Changed then passes the values on to the managers.
    data->GetFrame()->Range = 2.0;
    data->GetFrame()->Offset = 2.0;
    data->Changed();
    ASSERT_TRUE(ChannelOf(Capture, 1)->IsOffsetAtRange());
    EXPECT_EQ(Man[1]->YOffset, 0) << "offset at range";
    data->GetFrame()->Offset = 0.5;
    data->Changed();
    // The capture channel's offset less the one already in the frame, times YScale: 2.5 × 0.125 =
    // 0.3125.
    EXPECT_DOUBLE_EQ(Man[1]->YOffset, (3.0 - 0.5) * 0.125);

    Analog(1)->SetVoltRange(2.0);
    EXPECT_EQ(Man[1]->YScale, 0.25);
    Analog(1)->SetVoltRange(0);
    Analog(1)->SetVoltRange(Inf);
    EXPECT_EQ(Man[1]->YScale, 0.25) << "a zero or infinite range keeps the scale";

    auto* trigger = Make<TFakeTrigger>(D, 0);
    // Both channels need samples before the trigger source is changed; otherwise a manager could
    // be off merely for lack of data.
    NewFrame(0, 1e6, 0, Ramp(100, 0.01));
    ASSERT_TRUE(Man[0]->Enabled && Man[1]->Enabled);
    trigger->Source = 1;
    trigger->Signal(evUpdate, false);
    EXPECT_FALSE(Man[0]->Enabled);
    EXPECT_TRUE(Man[1]->Enabled);
    trigger->Source = 4;
    trigger->Signal(evUpdate, false);
    EXPECT_FALSE(Man[0]->Enabled) << "a logic source changes no analog manager";
    EXPECT_TRUE(Man[1]->Enabled);
    // Manager 0 comes back without a new frame, so its samples still count after the trigger had
    // switched it off.
    trigger->Source = 0;
    trigger->Signal(evUpdate, false);
    EXPECT_TRUE(Man[0]->Enabled);
    EXPECT_FALSE(Man[1]->Enabled);
    EXPECT_TRUE(Man[4]->Enabled == false) << "logic managers are not the trigger's";
}

// YScale is 1 / (8 × volts per division), so 0.5 gives 0.25. The offset is in volts and has to be
// scaled anew whenever YScale changes, without waiting for another frame.
TEST_F(Plot, VoltScaleAndOffset) {
    ChannelOf(Capture, 0)->SetOffset(0.5);
    NewFrame(0, 1e6, 0, Ramp(100, 0.01));
    EXPECT_DOUBLE_EQ(Man[0]->YOffset, 0.5 * 0.125) << "the channel's offset × YScale";
    Analog(0)->SetVoltScale(0.5);
    EXPECT_DOUBLE_EQ(Man[0]->YScale, 1 / (8 * 0.5));
    EXPECT_DOUBLE_EQ(Man[0]->YOffset, 0.5 * 0.25) << "the offset follows the scale";
    // None of these gives a usable scale, so the old one stays. The value 1e-320 is positive and
    // finite, but its reciprocal overflows to infinity.
    for (double v : {0.0, Inf, NaN, 1e-320}) {
        Analog(0)->SetVoltScale(v);
        EXPECT_DOUBLE_EQ(Man[0]->YScale, 0.25) << v;
    }
    // Choosing wide band is not enough for an envelope; SetDisplayModeSeen has to follow. After
    // that the enhanced mode has an envelope too, and mode 3 has none.
    Analog(0)->SetDataMode(TDisplayEngine::DataWideBand);
    EXPECT_FALSE(Analog(0)->HasEnvelope());
    Analog(0)->SetDisplayModeSeen();
    EXPECT_TRUE(Analog(0)->HasEnvelope());
    Analog(0)->SetDataMode(TDisplayEngine::DataEnhanced);
    EXPECT_TRUE(Analog(0)->HasEnvelope());
    Analog(0)->SetDataMode(3);
    EXPECT_FALSE(Analog(0)->HasEnvelope());
}

TEST_F(Plot, SpectrumInputHasLeadAndTrailLimitedToTheCount) {
    struct Case {
        double Start;
        int32_t Frame;
        int32_t Lead, Trail, Count;
    };
    // A window of 100 columns at 1 MHz; the frame starts at Start and holds Frame samples.
    const std::vector<Case> cases = {
        {10e-6, 80, 10, 10, 80}, {90e-6, 50, 10, 0, 10}, {0, 30, 0, 30, 30}, {60e-6, 4, 4, 4, 4}};
    // Zeros stand for the empty columns before and after the frame, but each side gets at most as
    // many as there are samples. A start at 60 µs leaves 60 columns before and 36 after; with 4
    // samples both are cut to 4. In the second case only 10 of the 50 samples fall inside the
    // window.
    for (const Case& c : cases) {
        std::vector<double> values(static_cast<size_t>(c.Frame), 2.0);
        NewFrame(0, 1e6, c.Start, values);
        const std::vector<double> input = Analog(0)->SpectrumInput();
        ASSERT_EQ(input.size(), static_cast<size_t>(c.Lead + c.Count + c.Trail)) << c.Start;
        EXPECT_EQ(input[static_cast<size_t>(c.Lead)], 0.25) << "YScale × value + YOffset";
        if (c.Lead > 0) {
            EXPECT_EQ(input[static_cast<size_t>(c.Lead - 1)], 0);
        }
        EXPECT_EQ(input.back(), c.Trail > 0 ? 0 : 0.25);
    }
}

TEST_F(Plot, SizeSetsTheSpectrumAndEmptiesCaches) {
    NewFrame(0, 1e6, 0, Ramp(101, 0.01));
    const TVector before = Built(Drawer<TDrawWave>(0), 1);
    ASSERT_FALSE(before.empty());
    EXPECT_EQ(before.back().x(), 400);
    // Cached points are pixel positions, so a new size makes them useless. The last sample moves
    // from x = 400 to x = 200 once the list is built again.
    Display->Resize({0, 0, 200, 100});
    EXPECT_EQ(Analog(0)->Spectrum->Size, 200);
    EXPECT_TRUE(Drawer<TDrawWave>(0)->Cache.empty());
    EXPECT_TRUE(Drawer<TDrawWave>(0)->Dirty) << "rebuilt at the new size";
    EXPECT_EQ(Built(Drawer<TDrawWave>(0), 1).back().x(), 200);
}

TEST_F(Plot, StyleFollowsTheDisplayMode) {
    auto* wave = Drawer<TDrawWave>(0);
    auto* span = Drawer<TDrawWaveSpan>(0);
    Display->DisplayMode = TDisplayEngine::DisplaySharp;
    Display->Signal(evMode, false);
    EXPECT_EQ(wave->Style, 0);
    EXPECT_EQ(Drawer<TDrawPower>(0)->Style, 0);
    EXPECT_EQ(span->Style, 2) << "the envelope keeps its own";
    // The first change was announced with evMode; this one relies on Resize, which must apply the
    // mode as well.
    Display->DisplayMode = TDisplayEngine::DisplaySmooth;
    Display->Resize({0, 0, Width, Height});
    EXPECT_EQ(wave->Style, 1);
    EXPECT_EQ(Drawer<TDrawLogic>(4)->Style, 1) << "logic is not analog";
}

// The outline runs along the maxima from left to right and back along the minima, which makes a
// closed shape. A maximum of 1 lies on row 75 and a minimum of 0 on row 100. Style 3 leaves the
// way of drawing to the drawer: filled here, single pixels in the points mode below.
TEST_F(Plot, EnvelopeOutline) {
    Views[0]->WantEnvelope = true;
    Window(1e6, 4, 0);
    NewFrame(0, 1e6, 0, Ramp(5, 0.1), {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1});
    auto* span = Drawer<TDrawWaveSpan>(0);
    ASSERT_TRUE(span->Enabled);
    // Scale -25, offset 100, DX 100.
    EXPECT_EQ(Built(span, 3), (TVector{{0, 75},
                                       {100, 75},
                                       {200, 75},
                                       {300, 75},
                                       {400, 75},
                                       {400, 100},
                                       {300, 100},
                                       {200, 100},
                                       {100, 100},
                                       {0, 100}}))
        << "2(c + 1) points";
    EXPECT_EQ(span->Style, 2);
    // Rows 76 to 99 across the pane are 9600 pixels, so more than 9000 means a filled shape and
    // not just its outline.
    EXPECT_GT(CountColour(Shown, QRect(0, 76, 400, 24), RgbOf(span->GetDrawColour(2))), 9000)
        << "filled";

    // Four minima against five samples cannot be paired, so no outline is built and the style
    // falls back to 1.
    NewFrame(0, 1e6, 0, Ramp(5, 0.1), {0, 0, 0, 0}, {1, 1, 1, 1, 1});
    EXPECT_TRUE(Built(span, 3).empty()) << "a minimum of another length";
    EXPECT_EQ(span->Style, 1);

    // Valid limits are restored first, so that the envelope disappears below because of the
    // display mode and not for lack of data.
    NewFrame(0, 1e6, 0, Ramp(5, 0.1), {0, 0, 0, 0, 0}, {1, 1, 1, 1, 1});
    Display->DisplayMode = TDisplayEngine::DisplayPoints;
    Display->Signal(evMode, false);
    EXPECT_FALSE(span->Enabled) << "POINTS without WIDE BAND shows no envelope";
    Display->DataMode = TDisplayEngine::DataWideBand;
    Display->Signal(evMode, false);
    ASSERT_TRUE(span->Enabled);
    const QImage dots = Alone(span, 3);
    EXPECT_EQ(CountColour(dots, QRect(0, 0, 400, 200), RgbOf(span->GetDrawColour(0))), 8)
        << "POINTS with WIDE BAND: the outline's pixels (x 400 is off the pane)";
}

TEST_F(Plot, LogicStepsAndSlopes) {
    auto* logic = Drawer<TDrawLogic>(4);
    const std::vector<double> levels = {0, 1, 1, 0};
    struct Case {
        int32_t Count;
        TVector Points;
    };
    // Lane 0 of 8 on a 200-high pane: d = -25, Scale -3.125, Offset 200 - 3.125.
    const std::vector<Case> cases = {
        {160, {{0, 197}, {2, 194}, {5, 194}, {7, 197}}},                     // DX 2.5: slopes
        {800, {{0, 197}, {0, 197}, {0, 194}, {1, 194}, {1, 194}, {1, 197}}}, // DX 0.5: corners
    };
    // Level 0 lies at 196.875, row 197, and level 1 at 193.75, row 194. When samples are 2.5
    // pixels apart, a change is a sloping line between them. At 0.5 pixels each change adds a
    // corner, the old level at the new x, so that the step is vertical.
    for (const Case& c : cases) {
        Window(1e6, c.Count, 0);
        std::vector<double> frame(static_cast<size_t>(c.Count) + 1, 0);
        std::copy(levels.begin(), levels.end(), frame.begin());
        NewFrame(4, 1e6, 0, frame);
        // BuildLevels is called outside Draw here, so the test lends the drawer a pane itself. The
        // window supplies the sample distance.
        logic->Pane = Pane();
        std::vector<TPathPoint> points = logic->BuildLevels(levels);
        logic->Pane = nullptr;
        TVector rounded;
        for (const TPathPoint& p : points)
            rounded.emplace_back(p.X, PlotY(p.Y));
        EXPECT_EQ(rounded, c.Points) << c.Count;
    }
    logic->Pane = Pane();
    EXPECT_TRUE(logic->BuildLevels({}).empty()) << "an empty array";
    TVector gap;
    // The window of the last case is still set, so samples are 0.5 pixels apart. The third level
    // stays at its own time, x = 1, and its corner starts from level 0, the last one that was not
    // NaN.
    for (const TPathPoint& p : logic->BuildLevels({0, NaN, 1}))
        gap.emplace_back(p.X, PlotY(p.Y));
    EXPECT_EQ(gap, (TVector{{0, 197}, {1, 197}, {1, 194}})) << "a NaN level is left out";
    logic->Pane = nullptr;
}

// A channel takes its x values from the highest enabled analog channel above it, or from itself
// when there is none, in which case nothing is drawn. A frame with rate 0 switches a channel off,
// so the choice is made again.
TEST_F(Plot, XYPlotSources) {
    ShowView(1);
    auto* plot = Drawer<TDrawPlot>(0);
    Window(1e6, 100, 0);
    NewFrame(0, 1e6, 0, Ramp(101, 0.01));
    EXPECT_EQ(plot->XSource, Man[0]);
    Redraw();
    EXPECT_EQ(DrawnBox(Shown, Pane()->Background), QRect()) << "A alone draws nothing";

    NewFrame(2, 1e6, 0, Ramp(101, 0.01));
    EXPECT_EQ(plot->XSource, Man[2]) << "C takes over";
    EXPECT_EQ(Drawer<TDrawPlot>(2)->XSource, Man[2]) << "no higher channel for C";
    NewFrame(1, 1e6, 0, Ramp(101, 0.01));
    EXPECT_EQ(plot->XSource, Man[2]) << "B is lower than C";
    Redraw();
    EXPECT_NE(DrawnBox(Shown, Pane()->Background), QRect());

    NewFrame(2, 0, 0, {});
    EXPECT_EQ(plot->XSource, Man[1]) << "C off: the highest enabled above A";
    NewFrame(1, 0, 0, {});
    EXPECT_EQ(plot->XSource, Man[0]);
}

TEST_F(Plot, XYPlotPairsSamplesOfOneTime) {
    ShowView(1);
    auto* plot = Drawer<TDrawPlot>(0);
    struct Case {
        double StartA, StartC;
        int32_t CountA, CountC;
        TVector Points;
    };
    // 10 columns; A (y) is 0, 1, 2, ... and C (x) is 0, 1, 2, ... per sample of its own.
    // SX = 400 × 0.8 × 0.125 = 40, OX = 200; SY = -25, OY = 100.
    const std::vector<Case> cases = {
        {3e-6, 5e-6, 4, 3, {{200, 50}, {240, 25}, {280, 0}}},
        {5e-6, 3e-6, 3, 5, {{280, 100}, {320, 75}, {360, 50}, {400, 25}}},
        {0, 6e-6, 3, 4, {}},
    };
    // Samples are paired by time, not by index. In the first case A covers 3 to 7 µs and C 5 to 8
    // µs, so they share 5, 6 and 7 µs: there A is 2, 3, 4 and C is 0, 1, 2, which gives the points
    // (200, 50), (240, 25) and (280, 0).
    for (const Case& c : cases) {
        Window(1e6, 10, 0);
        NewFrame(0, 1e6, c.StartA, Ramp(c.CountA + 1));
        NewFrame(2, 1e6, c.StartC, Ramp(c.CountC + 1));
        ASSERT_EQ(plot->XSource, Man[2]);
        EXPECT_EQ(Built(plot, 1), c.Points) << c.StartA << " " << c.StartC;
    }
    Analog(2)->SetVoltScale(0.25);
    ChannelOf(Capture, 2)->SetOffset(1.0);
    Window(1e6, 3, 0);
    // A has its NaN at the second sample and C at the fourth, so two pairs remain. They stay in
    // one list, whereas a trace would start a new list at a NaN.
    NewFrame(0, 1e6, 0, {0, NaN, 2, 3});
    NewFrame(2, 1e6, 0, {0, 1, 2, NaN});
    EXPECT_EQ(Built(plot, 1).size(), 2u) << "pairs with a NaN are left out";
    Window(1e6, 2, 0);
    NewFrame(0, 1e6, 0, Ramp(3));
    NewFrame(2, 1e6, 0, {0, 1, 1e6});
    // SX = 400 × 0.8 × 0.5 = 160, OX = 200 + 400 × 0.5.
    EXPECT_EQ(Built(plot, 1).front(), QPoint(400, 100));
    EXPECT_EQ(Built(plot, 1).back().x(), 32767) << "clamped";
}

TEST_F(Plot, XYPlotSharpFillsFirst) {
    ShowView(1);
    auto* plot = Drawer<TDrawPlot>(0);
    Window(1e6, 4, 0);
    NewFrame(0, 1e6, 0, {0, 2, 2, 0, 0});
    NewFrame(2, 1e6, 0, {-2, -2, 2, 2, -2});
    Display->DisplayMode = TDisplayEngine::DisplaySharp;
    Display->Signal(evMode, false);
    // The path is a square with x from 120 to 280 and y from 50 to 100. The counted rectangle lies
    // inside it and has 4200 pixels, so the outline cannot affect the count.
    const QImage image = Alone(plot, 3);
    EXPECT_GT(CountColour(image, QRect(130, 60, 140, 30), RgbOf(plot->GetDrawColour(2))), 4000)
        << "the square filled";
}

TEST_F(Plot, PowerAreaClosesAlongTheBottom) {
    ShowView(4);
    auto* power = Drawer<TDrawPower>(0);
    std::vector<double> sine(400);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = std::sin(2 * std::numbers::pi * 40 * static_cast<double>(i) / 400);
    Window(1e6, 400, 0);
    NewFrame(0, 1e6, 0, sine);
    Redraw();
    ASSERT_FALSE(power->Cache.empty());
    // Refers to the drawer's own cache, so it is read before the next Redraw, which may rebuild
    // the list.
    const TVector& curve = power->Cache.front();
    // The filled area is the curve plus the two bottom corners, right and then left, so that the
    // polygon closes along the lower edge.
    ASSERT_EQ(power->Area.size(), curve.size() + 2);
    EXPECT_EQ(power->Area[curve.size()], QPoint(400, 200));
    EXPECT_EQ(power->Area.back(), QPoint(0, 200));
    EXPECT_EQ(curve.size(), static_cast<size_t>(Analog(0)->Spectrum->Size));
    EXPECT_EQ(curve[1].x(), 1) << "DX = 400 / 400";
    EXPECT_GT(CountColour(Shown, QRect(0, 0, 400, 200), RgbOf(power->GetDrawColour(2))), 0)
        << "the area";

    ShowView(5);
    auto* phase = Drawer<TDrawPhase>(0);
    Display->DisplayMode = TDisplayEngine::DisplaySharp;
    Display->Signal(evMode, false);
    Redraw();
    EXPECT_EQ(CountColour(Shown, QRect(0, 0, 400, 200), RgbOf(phase->GetDrawColour(2))), 0);
    EXPECT_GT(CountColour(Shown, QRect(0, 0, 400, 200), RgbOf(phase->GetDrawColour(0))), 0);
    // Set without a signal, so the drawing itself must look at the mode when Redraw runs.
    Display->DataMode = TDisplayEngine::DataWideBand;
    Redraw();
    EXPECT_GT(CountColour(Shown, QRect(0, 0, 400, 200), RgbOf(phase->GetDrawColour(2))), 0)
        << "WIDE BAND: the phase polyline in the filled colour under the pixels";
}

TEST_F(Plot, ColoursByChannelLevelAndBusy) {
    for (int32_t c = 0; c < 12; ++c) {
        // Colours is indexed by style and then by idle or busy. Styles 0 and 1 share one shade and
        // style 2 has the filled one. Analog channels start at map entry 18 and logic channel 4 at
        // entry 26, hence the two formulas.
        auto* trace = c < 4 ? static_cast<TDrawData*>(Drawer<TDrawWave>(c)) : Drawer<TDrawLogic>(c);
        const int32_t entry = c < 4 ? 18 + c : 22 + c;
        EXPECT_EQ(trace->Colours[0][0], Map->LevelColour(entry, 0, 1)) << c;
        EXPECT_EQ(trace->Colours[1][0], Map->LevelColour(entry, 0, 1)) << c;
        EXPECT_EQ(trace->Colours[2][0], Map->LevelColour(entry, 1, 1)) << c;
        EXPECT_EQ(trace->Colours[0][1], Map->LevelColour(entry, 0, 2)) << c;
        EXPECT_EQ(trace->Colours[2][1], Map->LevelColour(entry, 1, 2)) << c;
    }
    EXPECT_EQ(Drawer<TDrawWaveSpan>(1)->Colours[2][0],
              ScaleColour(Map->LevelColour(19, 1, 1), 0.8));
    EXPECT_EQ(Drawer<TDrawLogicSpan>(9)->Colours[1][1],
              ScaleColour(Map->LevelColour(31, 0, 2), 0.8));

    NewFrame(0, 1e6, 0, Ramp(101, 0.01));
    auto* wave = Drawer<TDrawWave>(0);
    EXPECT_EQ(wave->GetDrawColour(1), Map->LevelColour(18, 0, 1));
    // No signal follows, so GetDrawColour must ask the device each time it is called.
    Capture->Busy = true;
    EXPECT_EQ(wave->GetDrawColour(1), Map->LevelColour(18, 0, 2)) << "busy column";
}

TEST_F(Plot, ASineThroughTheWholeChainIsYellow) {
    std::vector<double> sine(1001);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = 3 * std::sin(2 * std::numbers::pi * static_cast<double>(i) / 250);
    Window(1e6, 1000, 0);
    NewFrame(0, 1e6, 0, sine);
    ASSERT_TRUE(Display->DirtyFlags & 2u) << "the manager's Update asks for a redraw";
    // Called without Redraw(1) before it: the request must come from the manager's Update, or the
    // pane would keep its old picture.
    Display->Redraw(0);
    Shown = Pane()->Bitmap->Image;
    constexpr QRgb Yellow = 0xFFFFFF00;
    // Scale -25, offset 100: samples at x = 0.4 i.
    for (size_t i = 0; i < 1000; i += 37) {
        const int x = static_cast<int>(0.4 * static_cast<double>(i));
        const int y = RoundToInt(100 - 25 * sine[i]);
        EXPECT_EQ(Shown.pixel(x, y), Yellow) << i;
    }
    // An amplitude of 3 is 75 rows either side of row 100, so the curve fills rows 25 to 175,
    // which makes 151. Every pixel outside that box must still be background.
    EXPECT_EQ(DrawnBox(Shown, Pane()->Background), QRect(0, 25, 400, 151));
}

// Random frames drawn through the managers against the whole point list drawn by the canvas.
struct Exactness : PlotFixture {
    // Makes N + 1 samples, repeatable through Seed. Noise fills each column with different values,
    // steps hold a level for about a thousand samples with slight jitter, and every other kind has
    // a NaN about once in a thousand samples and spreads half of the rest thirty times wider, far
    // off the pane.
    static std::vector<double> Frame(const std::string& Kind, int32_t N, uint32_t Seed) {
        std::mt19937 random(Seed);
        std::normal_distribution<double> noise(0, 1.5);
        std::uniform_real_distribution<double> uniform(-4, 4);
        std::vector<double> v(static_cast<size_t>(N) + 1);
        double level = 0;
        for (size_t i = 0; i < v.size(); ++i) {
            if (Kind == "noise") {
                v[i] = 2 * std::sin(static_cast<double>(i) * 6e-5) + noise(random);
            } else if (Kind == "steps") {
                if (random() % 997 == 0) level = uniform(random);
                v[i] = level + 0.01 * noise(random);
            } else {
                v[i] = random() % 3001 < 3 ? NaN : uniform(random) * (random() % 2 ? 1 : 30);
            }
        }
        return v;
    }
    // Whole levels from 0 to 5 that last about seven samples each, so a column holds many steps.
    static std::vector<double> Levels(int32_t N, uint32_t Seed) {
        std::mt19937 random(Seed);
        std::vector<double> v(static_cast<size_t>(N) + 1);
        double level = 0;
        for (double& x : v) {
            if (random() % 7 == 0) level = static_cast<double>(random() % 6);
            x = level;
        }
        return v;
    }
    // The canvas's drawing of the whole lists, in Colour with Style.
    QImage Reference(const TVectors& Lists, uint8_t Style, uint32_t Colour) {
        TCanvas canvas;
        canvas.SetSize(Width, Height);
        canvas.SetPenColour(Colour);
        canvas.SetBrushColour(Colour);
        // Each list is drawn on its own, so that no line crosses a gap.
        for (const TVector& v : Lists) {
            if (Style == 2)
                canvas.Polygon(v);
            else if (Style == 1)
                canvas.Polyline(v);
            else
                canvas.Pixels(v);
        }
        return canvas.Image;
    }
    // Builds one point for each sample, with the rounding and clamping that the drawers use. A
    // difference in the images then comes from leaving out points and not from another way of
    // computing them.
    TVectors FullTrace(TDrawData* Drawer, const std::vector<double>& V, int32_t N) {
        Drawer->Pane = Pane();
        double x0, dx, s, o;
        Drawer->GetXTransform(x0, dx, 0);
        Drawer->GetYTransform(s, o);
        Drawer->Pane = nullptr;
        TVectors lists(1);
        for (int32_t i = 0; i <= N; ++i) {
            const double v = V[static_cast<size_t>(i)];
            if (std::isnan(v)) {
                // Several NaNs in a row must start only one new list, so an empty one is used
                // again. One left empty at the end is removed after the loop.
                if (!lists.back().empty()) lists.emplace_back();
                continue;
            }
            lists.back().emplace_back(TruncToInt(x0 + i * dx), PlotY(v * s + o));
        }
        if (lists.back().empty()) lists.pop_back();
        return lists;
    }
};

TEST_F(Exactness, TracesAndEnvelopesDrawTheWholeListsPixels) {
    struct Case {
        std::string Kind;
        int32_t N;
    };
    for (const Case& c :
         std::vector<Case>{{"noise", 10000}, {"steps", 1000000}, {"gaps", 100000}}) {
        SCOPED_TRACE(c.Kind);
        const std::vector<double> v = Frame(c.Kind, c.N, 7);
        std::vector<double> low(v.size()), high(v.size());
        for (size_t i = 0; i < v.size(); ++i) {
            // The limits stay on their own side of the trace, but their distance changes with
            // periods of 5 and 3 samples, so their extremes need not fall where the trace has its
            // own. A NaN in the trace gives a NaN in both.
            low[i] = v[i] - 0.7 - (i % 5) * 0.3;
            high[i] = v[i] + 0.4 + (i % 3) * 0.5;
        }
        Views[0]->WantEnvelope = true;
        Window(1e6, c.N, 0);
        NewFrame(0, 1e6, 0, v, low, high);
        auto* wave = Drawer<TDrawWave>(0);
        const TVectors full = FullTrace(wave, v, c.N);
        // The whole lists' fill at a million points takes the reference canvas most of a minute.
        const std::vector<uint8_t> styles =
            c.N > 100000 ? std::vector<uint8_t>{0, 1} : std::vector<uint8_t>{0, 1, 2};
        for (uint8_t style : styles) {
            const QImage image = Alone(wave, style);
            EXPECT_EQ(image, Reference(full, style, wave->GetDrawColour(style)))
                << "trace, style " << int(style);
            size_t kept = 0;
            for (const TVector& list : wave->Cache)
                kept += list.size();
            if (style != 0) {
                // Leaves room for five points per column, and five more for each list because a
                // gap may split a column. For 10000 samples of noise that is 2005 points in place
                // of 10001. Style 0 is not held to this, as it keeps each distinct pixel.
                EXPECT_LE(kept, 5u * 400 + 5 * full.size()) << "per column";
            }
        }
        auto* span = Drawer<TDrawWaveSpan>(0);
        // The envelope is one closed outline even where the samples have gaps, so the stretches
        // are joined: all maxima forwards and then all minima backwards.
        TVector joined;
        for (const TVector& list : FullTrace(span, high, c.N))
            joined.insert(joined.end(), list.begin(), list.end());
        TVector back;
        for (const TVector& list : FullTrace(span, low, c.N))
            back.insert(back.end(), list.begin(), list.end());
        joined.insert(joined.end(), back.rbegin(), back.rend());
        for (uint8_t style : styles)
            EXPECT_EQ(Alone(span, style), Reference({joined}, style, span->GetDrawColour(style)))
                << "envelope, style " << int(style);
    }
}

// The reference comes from the drawer's own BuildLevels, since steps add corners that FullTrace
// does not make. LogicStepsAndSlopes checks those points against fixed numbers; here only the
// reduction is tested, with 25 and 2500 samples to a pixel.
TEST_F(Exactness, LogicDrawsTheWholeListsPixels) {
    ShowView(2);
    for (int32_t n : {10000, 1000000}) {
        const std::vector<double> v = Levels(n, 11);
        Window(1e6, n, 0);
        NewFrame(6, 1e6, 0, v);
        auto* logic = Drawer<TDrawLogic>(6);
        logic->Pane = Pane();
        TVector full;
        for (const TPathPoint& p : logic->BuildLevels(v))
            full.emplace_back(p.X, PlotY(p.Y));
        logic->Pane = nullptr;
        for (uint8_t style : {0, 1, 2})
            EXPECT_EQ(Alone(logic, style), Reference({full}, style, logic->GetDrawColour(style)))
                << n << " style " << int(style);
    }
}

} // namespace
