/*
 * Google Test checks for the three displays that CreateDisplay makes: how they bind, lay out
 * panes, pace redraws, follow other actors and put pixels on the screen. DisplayFixture joins a
 * form with paint boxes to the director D, and the later fixtures add a trigger band, an info line
 * or the scope's mode buttons to it. A test usually makes its actors first, sets sizes, then calls
 * D->Activate(), because activation is when a display takes up its window size. After that it
 * drives the display by signals, clicks or setters. Redraw(1) leaves a dirt flag that the next
 * Tick draws, while Redraw(0) draws at once, so pixel tests end with one of these before they read
 * Composite.Image.
 */
#include "display/Display.h"

#include "CountingBox.h"
#include "PixelTest.h"
#include "acquisition/Korvane.h"
#include "acquisition/KyrManager.h"
#include "acquisition/KyrRequest.h"
#include "acquisition/KyrTrace.h"
#include "acquisition/KyrTrigger.h"
#include "display/Graticule.h"
#include "display/Plot.h"
#include "display/Scope.h"
#include "instrument/DeviceSupport.h"
#include "kernel/Clock.h"
#include "kernel/Words.h"
#include "models/KyrModel.h"
#include "scope/CaptureDevice.h"
#include "scope/CaptureTrigger.h"
#include "scope/Engine.h"
#include "scope/ScopeModel.h"
#include "scope/Timebase.h"
#include "widgets/Colour.h"
#include "widgets/MainForm.h"
#include "widgets/Mouse.h"
#include "widgets/TokenList.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QPaintEvent>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

// The window's three paint boxes, the main one at 409 × 332.
struct TTestForm {
    TMainForm Form;
    // The boxes and frames are created with Form as their parent, so Qt deletes them with it. Form
    // is declared first because this initialiser already needs it.
    TCountingBox* Main = new TCountingBox(&Form);
    TTestForm() {
        Form.MainDisplay = Main;
        Form.TriggerFrame = new TFrameTrigger(&Form);
        Form.AWGFrame = new TFrameWave(&Form);
        Form.resize(800, 600);
        // This size gives a lone pane of exactly 400 × 300, from (4, 4) to (404, 304), with a
        // 24-row strip below it. Many pixel positions in the tests count on it.
        Main->setGeometry(0, 0, 409, 332);
    }
};

// Values by vocabulary index, as the on-screen values give them.
class TTestValues : public TInfoValues {
public:
    // Public so that a test can change or erase single entries between two draws.
    std::map<int32_t, TInfoValue> Table;
    std::optional<TInfoValue> GetInfoValue(int32_t Index) const override {
        // An index without an entry yields no value rather than a default one; find is used
        // because operator[] would insert an entry and is not allowed in a const method.
        const auto found = Table.find(Index);
        if (found == Table.end()) return std::nullopt;
        return found->second;
    }
};

// The form goes after the actors bound to its controls.
struct DisplayFixture : TTestForm, DeviceFixture {
    TColourMap* Map = nullptr;
    TClock* Clock = nullptr;

    // The form is handed to the director before any display exists, since the displays look for
    // their paint boxes through it. The clock is enabled with kind evUpdate, the event that tests
    // use to pace redraws through Tick.
    DisplayFixture() {
        D->Form = &Form;
        Map = Make<TColourMap>(D, 0);
        Clock = Make<TClock>(D, 0);
        Clock->SetKind(evUpdate);
        Clock->SetEnabled(true);
    }
    // Makes a display through the public factory and checks its type. A wrong type fails the test
    // but does not stop it, and the caller then gets null.
    template <class T> T* Make1(int32_t Index) {
        auto* display = dynamic_cast<T*>(CreateDisplay(D, Index));
        EXPECT_NE(display, nullptr);
        return display;
    }
    // Plays one frame of the clock by hand, so a test decides when pending redraws happen and does
    // not depend on real time.
    void Tick() { Clock->Changed(nullptr); }
};

// Collects the components of type T from the owner's list and keeps their order, which the cast
// test relies on. A component of a derived type is included as well, because dynamic_cast accepts
// it.
template <class T> std::vector<T*> Owned(TActor* Owner) {
    std::vector<T*> found;
    for (TComponent* child : Owner->GetComponents())
        if (auto* t = dynamic_cast<T*>(child)) found.push_back(t);
    return found;
}

// Counts the redraws of an engine: its default event after each.
class TRedrawLog : public TActor {
public:
    using TActor::TActor;
    TEngine* Source = nullptr;
    int Redraws = 0;
    void Update(TActor* Sender, TActorEvent Event) override {
        TActor::Update(Sender, Event);
        // The default event is read from the engine at each call. An engine whose default is still
        // evDefault is not counted, so plain default events do not pass for redraws.
        if (Sender == Source && Event == Source->DefaultEvent && Event != evDefault) ++Redraws;
    }
};

} // namespace

// The dereference inside typeid gives the dynamic type of the object behind the base pointer.
// Indices just outside 0 to 2 must give null, not a fallback display.
TEST_F(DisplayFixture, CreateDisplayGivesTheThreeDisplays) {
    EXPECT_EQ(typeid(*CreateDisplay(D, 0)), typeid(TScopeDisplay));
    EXPECT_EQ(typeid(*CreateDisplay(D, 1)), typeid(TTriggerDisplay));
    EXPECT_EQ(typeid(*CreateDisplay(D, 2)), typeid(TPreviewDisplay));
    EXPECT_EQ(CreateDisplay(D, 3), nullptr);
    EXPECT_EQ(CreateDisplay(D, -1), nullptr);
}

TEST_F(DisplayFixture, DisplaysBindToTheirPaintBoxes) {
    // The cross is set beforehand so that the arrow checked below can only come from the binding,
    // not from the widget's default.
    Main->setCursor(Qt::CrossCursor);
    auto* scope = Make1<TScopeDisplay>(0);
    auto* trigger = Make1<TTriggerDisplay>(1);
    auto* preview = Make1<TPreviewDisplay>(2);
    EXPECT_EQ(scope->Control, Main);
    EXPECT_EQ(Main->cursor().shape(), Qt::ArrowCursor) << "binding resets the pointer";
    EXPECT_EQ(trigger->Control, Form.TriggerFrame->TriggerDisplay);
    EXPECT_EQ(preview->Control, Form.AWGFrame->WaveDisplay);
    // The vector's element type is written out because the three pointers have different classes.
    // The trigger display starts at 25.6e6, the other two at a neutral rate of 1.
    for (TDisplayEngine* display : std::vector<TDisplayEngine*>{scope, trigger, preview}) {
        EXPECT_TRUE(display->Enabled);
        EXPECT_EQ(display->Rate, display == trigger ? 25.6e6 : 1.0);
    }
}

TEST_F(DisplayFixture, LayoutsOfTheSevenViews) {
    auto* scope = Make1<TScopeDisplay>(0);
    auto* trigger = Make1<TTriggerDisplay>(1);
    D->Activate();
    struct Case {
        int32_t View;
        std::vector<uint8_t> Styles;
    };
    // Styles are listed from the top pane down, so view 3 has style 0 above 3, and view 6 has
    // style 1 above 0.
    const std::vector<Case> cases = {{0, {0}}, {1, {4}}, {2, {3}},   {3, {0, 3}},
                                     {4, {1}}, {5, {2}}, {6, {1, 0}}};
    // Of 332 rows, margins of 4 at top and bottom leave 324. Two strips of 24 leave 276, or 138
    // for each pane: the top one runs from 4 to 142, its strip to 166, and the bottom one from
    // there to 304.
    const TRect one{4, 4, 404, 304}, top{4, 4, 404, 142}, bottom{4, 166, 404, 304};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.View);
        scope->SetView(c.View);
        ASSERT_EQ(scope->Panes.size(), c.Styles.size());
        for (size_t i = 0; i < c.Styles.size(); ++i) {
            const TPane* pane = scope->Panes[i];
            // Kinds A to E have styles 0 to 4.
            EXPECT_EQ(pane->Defn.Kind, scope->PaneKinds.at(c.Styles[i]));
            EXPECT_EQ(pane->Defn.Direct, 0);
            EXPECT_EQ(pane->Defn.Span, QPoint(1, 1));
            const TRect main = c.Styles.size() == 1 ? one : i == 0 ? top : bottom;
            EXPECT_EQ(pane->Rects[0], main);
            // Rects[2] is the strip right below the pane, as wide as the pane and 24 rows high.
            // The info line is drawn there.
            EXPECT_EQ(pane->Rects[2], (TRect{4, main.Bottom, 404, main.Bottom + 24}));
        }
    }
    ASSERT_EQ(trigger->Panes.size(), 1u);
    EXPECT_EQ(trigger->Panes[0]->Rects[0], (TRect{3, 3, 132, 115})) << "base margins, no gap";
    EXPECT_TRUE(trigger->Panes[0]->Rects[2].IsEmpty());
}

TEST_F(DisplayFixture, ScopeDisplayCastInOrder) {
    auto* scope = Make1<TScopeDisplay>(0);
    std::vector<std::string> kinds;
    for (TComponent* child : scope->GetComponents())
        kinds.push_back(typeid(*child).name());
    const std::vector<std::string> expected = {
        typeid(TDisplayView).name(), typeid(TLayout).name(),        typeid(TMouseWidget).name(),
        typeid(TMouseFocus).name(),  typeid(TModeGroup).name(),     typeid(TPhosphorMode).name(),
        typeid(TDrawInfo).name(),    typeid(TDrawGraticule).name(), typeid(TAnalogMan).name()};
    // The nine kinds listed above are followed by 3 + 8 + 1 + 12 more, 33 in all. The next checks
    // use fixed positions, so a size mismatch must stop the test here.
    ASSERT_EQ(kinds.size(), expected.size() + 3 + 8 + 1 + 12);
    EXPECT_EQ(std::vector<std::string>(kinds.begin(), kinds.begin() + 9), expected);
    // The button stands at 9 + 11 = 20, behind the twelve data managers, the first of which is
    // already the last entry of the expected list.
    EXPECT_EQ(kinds[expected.size() + 11], typeid(TGratButton).name());
    for (size_t c = 0; c < 12; ++c) {
        EXPECT_EQ(scope->DataViews[c]->Index, int32_t(c));
        EXPECT_EQ(scope->DataViews[c]->ViewIndex, 0);
        // Device index 4 is the one under which FramesReachEveryView makes its source device.
        EXPECT_EQ(scope->DataViews[c]->Source->DeviceIndex, 4);
    }
    std::vector<int32_t> channels;
    for (TDataMan* man : Owned<TDataMan>(scope))
        channels.push_back(man->Index);
    // The order of creation matters for the picture: channels 3 to 0 run backwards so that channel
    // 0 is drawn last, on top of the others.
    EXPECT_EQ(channels, (std::vector<int32_t>{3, 2, 1, 0, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(scope->Grid, scope->Graticule->Grid);
    EXPECT_EQ(scope->Graticule->Index, 0);
    EXPECT_TRUE(Owned<TMouseWidget>(scope).front()->Enabled);
    EXPECT_EQ(scope->Handler, D) << "the owner's handler once the cast is made";
}

TEST_F(DisplayFixture, PixelWidthFollowsTheWindow) {
    // Sized before POWER: Qt sends no resize, activation takes the width.
    Main->setGeometry(0, 0, 1600, 900);
    auto* scope = Make1<TScopeDisplay>(0);
    TEventLog* log = Make<TEventLog>(D, 0);
    log->Source = scope;
    D->Activate();
    EXPECT_EQ(scope->Composite.Width(), 1600);
    EXPECT_EQ(scope->PixelWidth, 1600);
    ASSERT_EQ(scope->Panes.size(), 1u);
    // The right edge is 5 less than the width and the bottom 28 less than the height, the same
    // distances as in the 409 × 332 window: 1600 - 5 = 1595 and 900 - 28 = 872.
    EXPECT_EQ(scope->Panes[0]->Rects[0], (TRect{4, 4, 1595, 872}));

    struct Case {
        int32_t Width, Divisor, Columns;
    };
    // A zero-width window gives no columns.
    for (const Case& c : std::vector<Case>{{1600, 1, 3200}, {800, 2, 800}, {0, 2, 0}}) {
        scope->Divisor = c.Divisor;
        const size_t sizes = log->Heard.size();
        scope->Resize({0, 0, c.Width, 100});
        EXPECT_EQ(scope->PixelWidth, c.Columns);
        // A resize announces itself with exactly one event. A second one would make followers
        // recompute twice.
        EXPECT_EQ(log->Heard.size(), sizes + 1);
        EXPECT_EQ(log->Heard.back(), evSize);
    }
}

TEST_F(DisplayFixture, AuxDisplaysKeepTheirColumns) {
    auto* trigger = Make1<TTriggerDisplay>(1);
    auto* preview = Make1<TPreviewDisplay>(2);
    D->Activate();
    trigger->Resize({0, 0, 400, 300});
    // The trigger display stays at 128 columns whatever its window measures, unlike the scope
    // display.
    EXPECT_EQ(trigger->PixelWidth, 128);
    // The X scale is the time that the columns span, their count divided by the rate: 128 / 25.6e6
    // = 5e-6 seconds.
    EXPECT_DOUBLE_EQ(trigger->GetXScale(), 5e-6);
    EXPECT_EQ(trigger->Origin, 0.0);
    EXPECT_TRUE(trigger->TriggerDisplay);
    EXPECT_EQ(trigger->Grid->GetSetting(0), 2);
    EXPECT_EQ(trigger->Grid->GetSetting(1), 2);
    EXPECT_TRUE(trigger->Graticule->Enabled);
    EXPECT_EQ(trigger->Graticule->Index, 1);
    EXPECT_EQ(Owned<TDataMan>(trigger).size(), 12u);
    for (TAnalogMan* man : Owned<TAnalogMan>(trigger))
        EXPECT_EQ(man->Spectrum, nullptr);
    // The preview's own count is taken as the reference, since without a scope display there is
    // nothing for it to copy and a resize must leave it alone.
    const int32_t columns = preview->PixelWidth;
    preview->Resize({0, 0, 400, 300});
    EXPECT_EQ(preview->PixelWidth, columns);
    EXPECT_EQ(Owned<TDataMan>(preview).size(), 4u);
}

TEST_F(DisplayFixture, PreviewCopiesTheScopeDisplay) {
    Main->setGeometry(0, 0, 1600, 900);
    auto* scope = Make1<TScopeDisplay>(0);
    auto* preview = Make1<TPreviewDisplay>(2);
    TEventLog* log = Make<TEventLog>(D, 0);
    log->Source = preview;
    D->Activate();
    // The preview's own window was never set to this width, so 1600 can only have come from the
    // scope display.
    EXPECT_EQ(preview->PixelWidth, 1600);
    // Setting the field changes nothing elsewhere; it is the signal after it that makes the
    // preview copy the value. The same goes for Origin.
    scope->Rate = 3.2e6;
    scope->Signal(evRate, true);
    scope->Origin = -1e-3;
    scope->Signal(evPoint, true);
    EXPECT_EQ(preview->Rate, 3.2e6);
    EXPECT_EQ(preview->Origin, -1e-3);
    // Each copy is announced again, so the preview's own followers take it.
    for (TActorEvent e : {evSize, evRate, evPoint})
        EXPECT_NE(std::find(log->Heard.begin(), log->Heard.end(), e), log->Heard.end()) << e;
    // Earlier copies may have left dirt, so the flags are cleared to show what this one signal
    // adds. Layer n is bit n: layer 1 gives 2.
    preview->DirtyFlags = 0;
    scope->Signal(evUpdate, false);
    EXPECT_EQ(preview->DirtyFlags, 2u) << "the scope display's Update redraws layer 1";
}

TEST_F(DisplayFixture, RedrawsArePacedByTheFrameClock) {
    // Qt sends no paint events to a hidden window, so the paint count needs a shown form.
    Form.show();
    auto* scope = Make1<TScopeDisplay>(0);
    auto* log = Make<TRedrawLog>(D, 0);
    log->Source = scope;
    scope->Subscribe(log, true);
    D->Activate();
    // Lets the paints caused by showing and activating the form happen first, so that the count
    // below starts from a settled window.
    QCoreApplication::processEvents();
    const int paints = Main->Paints;
    // Ten requests set the same dirt bit, and the tick turns them into one redraw.
    for (int i = 0; i < 10; ++i)
        scope->Redraw(1);
    EXPECT_EQ(log->Redraws, 0) << "nothing before the tick";
    Tick();
    EXPECT_EQ(log->Redraws, 1);
    EXPECT_EQ(scope->DirtyFlags, 0u);
    QCoreApplication::processEvents();
    // The redraw asks Qt for a repaint, which arrives only when events are processed; hence the
    // call before the count is read.
    EXPECT_EQ(Main->Paints, paints + 1) << "one update()";

    Tick();
    EXPECT_EQ(log->Redraws, 1) << "no dirt, no redraw";
    scope->SetEnabled(false);
    // Requested while disabled: the following tick must not draw it.
    scope->Redraw(1);
    Tick();
    EXPECT_EQ(log->Redraws, 1) << "disabled";
    scope->SetEnabled(true);

    // A manager's Update, a graticule's Enable and the display's Mode are dirt too.
    scope->Redraw(1);
    Tick();
    // Read after a tick, so that nothing left from the disabled phase is counted with the redraw
    // at the end.
    const int before = log->Redraws;
    Owned<TDataMan>(scope).front()->Signal(evUpdate, false);
    EXPECT_EQ(scope->DirtyFlags, 2u);
    // The flags are reset between the sources so that each must raise the bit by itself and cannot
    // pass on the dirt of the one before.
    scope->DirtyFlags = 0;
    scope->Graticule->SetEnabled(true);
    EXPECT_EQ(scope->DirtyFlags, 2u);
    scope->DirtyFlags = 0;
    // 6 is bits 1 and 2 together. Bit 2 is what a change adds when the old pane contents must go,
    // where a plain update raises bit 1 alone.
    scope->SetView(3);
    EXPECT_EQ(scope->DirtyFlags, 6u) << "a new view clears the panes";
    Tick();
    EXPECT_EQ(log->Redraws, before + 1);
}

TEST_F(DisplayFixture, TheMouseFocusSetsThePointer) {
    auto* scope = Make1<TScopeDisplay>(0);
    D->Activate();
    auto* focus = Owned<TMouseFocus>(scope).front();
    focus->Track(0, 1, 3);
    // Binding has already set the arrow, so the cross must come from Track; the second call shows
    // that the pointer goes back when the focus changes.
    EXPECT_EQ(focus->GetFocus(), -3);
    EXPECT_EQ(Main->cursor().shape(), Qt::CrossCursor);
    focus->Track(0, 1, 1);
    EXPECT_EQ(Main->cursor().shape(), Qt::ArrowCursor);
}

// Any window size draws inside the images.
TEST_F(DisplayFixture, OddWindowsDrawInside) {
    auto* scope = Make1<TScopeDisplay>(0);
    D->Activate();
    // The two small sizes leave less room than the margins take, so pane rectangles come out empty
    // or inverted. The large one is beyond the size of the form. Drawing has to get through all
    // seven views in each.
    for (const QSize size : {QSize(0, 0), QSize(1, 1), QSize(4000, 3000)}) {
        SCOPED_TRACE(size.width());
        scope->Resize({0, 0, size.width(), size.height()});
        for (int32_t view = 0; view < 7; ++view) {
            scope->SetView(view);
            scope->Graticule->SetEnabled(true);
            scope->Redraw(1);
            scope->Redraw(0);
        }
        EXPECT_EQ(scope->Composite.Width(), size.width());
    }
}

// Trigger band

namespace {

// One input of the band with the rectangles expected for it, each as left, top, right, bottom.
// Rects is empty where nothing is shown.
struct BandCase {
    TRect Pane;
    int32_t Direction;
    uint8_t Level, Mask;
    TGrid Rects;
};

// A pane of the given rectangle as the band sees it on the overlay.
struct BandFixture : DisplayFixture {
    // Member initialisers run after the DisplayFixture constructor, so the director and the form
    // are ready here. Band depends on Trigger and has to stay below it.
    TTriggerDisplay* Trigger = Make1<TTriggerDisplay>(1);
    TTriggerBand* Band = Trigger->Band;

    // Overwrites the first pane's rectangle and style in place, then asks the band for its
    // rectangles. No layout or drawing is involved, so a test can pass shapes that no window would
    // give.
    TGrid Segments(const TRect& R, uint8_t Style = 0) {
        TPane* pane = Trigger->Panes.at(0);
        pane->Defn.Kind[0] = Style;
        pane->Rects[0] = R;
        pane->Part = 0;
        pane->Pass = 1;
        return Band->GetSegments(pane, 2);
    }
};

} // namespace

TEST_F(BandFixture, SegmentsOfTheBand) {
    Band->SetEnabled(true);
    // big has 255 rows, so a code moves the edge by about a row. small is the pane that the
    // trigger display has in its normal window and shows the scaling.
    const TRect big{0, 0, 100, 255}, small{3, 3, 132, 115};
    // Direction 1 fills from the level up, -1 from the level down, and 0 marks the matching codes.
    // With 0, bits set in Mask are ignored: 0x80 with mask 0x0F matches 0x80 to 0x8F, here 16
    // rows, and mask 0xFF matches any code. Level 0 with mask 0x80 matches 0x00 and 0x80, which
    // lie apart and give two rectangles. In small, level 128 is half of 256, so the edge is 115 -
    // 112 / 2 = 59. Right edges are one past the pane's.
    const std::vector<BandCase> cases = {
        {big, 1, 128, 0, {{0, 0, 101, 127}}},
        {big, -1, 128, 0, {{0, 127, 101, 256}}},
        {big, 0, 0x80, 0, {{0, 126, 101, 128}}},
        {big, 0, 0x80, 0x0F, {{0, 112, 101, 128}}},
        {big, 0, 0x3C, 0xFF, {{0, 0, 101, 255}}},
        {small, 1, 128, 0, {{3, 3, 133, 59}}},
        {small, 0, 0x84, 0, {{3, 57, 133, 58}}},
        // Codes that match apart: one rectangle per run.
        {big, 0, 0x00, 0x80, {{0, 126, 101, 128}, {0, 254, 101, 255}}},
    };
    for (const BandCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.Rects.size()) + " " + std::to_string(c.Direction) +
                     " " + std::to_string(c.Level));
        Band->Direction = c.Direction;
        Band->Level = c.Level;
        Band->Mask = c.Mask;
        EXPECT_EQ(Segments(c.Pane), c.Rects);
    }
    // The band still holds the last case, which gives two rectangles on a normal pane. An empty
    // result therefore comes from the height, the style or the hidden state.
    EXPECT_TRUE(Segments({0, 10, 100, 10}).empty()) << "zero height";
    EXPECT_TRUE(Segments({0, 10, 100, 5}).empty()) << "negative height";
    EXPECT_TRUE(Segments(big, 3).empty()) << "only time-domain panes";
    Band->SetEnabled(false);
    EXPECT_TRUE(Segments(big).empty()) << "hidden";
}

TEST_F(BandFixture, TheBandFollowsTheCaptureTrigger) {
    TComponent models;
    auto* trigger = Make<TCaptureTrigger>(D, 4);
    // An older-generation device's trigger, for the band entries.
    auto* older = Make<TCaptureTrigger>(D, 5);
    D->Activate();
    Trigger->SetEnabled(true);
    // Nothing chosen yet: nothing changes.
    Band->Direction = 5;
    trigger->Signal(evUpdate, false);
    EXPECT_EQ(Band->Direction, 5);

    trigger->DeviceSelected(Make<TKyrModel>(&models, 4), false);
    trigger->SetMachineMode(0);
    auto* analog = dynamic_cast<TKyrTriggerAnalog*>(trigger->GetTrigger());
    ASSERT_NE(analog, nullptr);
    ASSERT_EQ(analog->Width, 16);
    analog->SetNormalLevel(0.0001);
    // The low bits are not zero, which makes the check on the top 8 bits meaningful: 0x8002
    // shifted right by 8 is 0x80, or 128.
    ASSERT_EQ(analog->GetValue(), 0x8002);
    struct Case {
        // Captureless lambdas convert to this plain function pointer. Their result is not checked
        // at the call; the assertion on the entry's type shows whether the setting took.
        bool (*Set)(TCaptureTrigger&);
        uint8_t Type;
        int32_t Direction;
        bool Shown;
    };
    // The newer generation's 16-bit comparator, then the older one's band and the port's mask.
    const std::vector<Case> cases = {
        {[](TCaptureTrigger& t) { return t.SetMode(2); }, 2, 1, true},  // COMP RISE
        {[](TCaptureTrigger& t) { return t.SetMode(3); }, 2, -1, true}, // COMP FALL
        {[](TCaptureTrigger& t) { return t.SetType(1); }, 1, 0, true},  // BAND
        {[](TCaptureTrigger& t) { return t.SetMachineMode(3) && t.SetSource(4); }, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Direction);
        if (c.Type == 1) {
            // From the band case on, trigger means the older device's trigger. The port case after
            // it runs on that one too, so the order of the cases matters.
            trigger = older;
            trigger->DeviceSelected(Make<TKyrModel>(&models, 7), false);
            trigger->SetMachineMode(0);
        }
        c.Set(*trigger);
        ASSERT_EQ(trigger->GetEntry().Type, c.Type);
        // The port case is left out, since it has no level to show as a band.
        if (c.Shown) trigger->GetTrigger()->SetNormalLevel(0.0001);
        // Changing the trigger's settings is not enough for this check: the signal has the display
        // read kind, level and direction again.
        trigger->Signal(evSource, false);
        EXPECT_EQ(Band->Enabled, c.Shown);
        EXPECT_EQ(Band->Direction, c.Direction);
        if (c.Type == 2) {
            EXPECT_EQ(Band->Level, 128) << "the top 8 of 16 bits";
        }
        EXPECT_EQ(Trigger->TriggerKind, c.Shown ? 0 : 4);
        EXPECT_EQ(Trigger->ViewIndex, c.Shown ? 0 : 2) << "the logic view for the port";
    }
}

TEST_F(BandFixture, OnTheCompositeTheBandOrsWithTheGrid) {
    // 136 × 119 gives the pane (3, 3) to (132, 115). Level 128 puts the band's lower edge at row
    // 59, so row 20 lies inside and row 100 below, and column 68 is the vertical centre line.
    Form.TriggerFrame->TriggerDisplay->resize(136, 119);
    D->Activate();
    Band->SetEnabled(true);
    Band->Direction = 1;
    Band->Level = 128;
    Trigger->Redraw(1);
    Trigger->Redraw(0);
    const QImage& image = Trigger->Composite.Image;
    // QImage::pixel returns opaque pixels with an alpha of 0xFF, so the expected colours need it
    // as well.
    const QRgb band = RgbOf(Map->LevelColour(3, 1, 1)) | 0xFF000000;
    const QRgb grid = RgbOf(Map->LevelColour(3, 0, 1)) | 0xFF000000;
    const QRgb back = RgbOf(Map->LevelColour(2, 0, 1)) | 0xFF000000;
    // Inside the band, away from the lines; below it; the centre line drawn over the band.
    EXPECT_EQ(image.pixel(20, 20), band | back);
    EXPECT_EQ(image.pixel(20, 100), back);
    EXPECT_EQ(image.pixel(68, 20), grid | back);
    EXPECT_EQ(image.pixel(68, 100), grid | back);
}

// Info line

namespace {

struct InfoFixture : DisplayFixture {
    TScopeDisplay* Scope = Make1<TScopeDisplay>(0);
    TDrawInfo* Info = Scope->Info;
    TTestValues Values;
    QImage Shown;

    InfoFixture() {
        for (int32_t i = 0; i < 26; ++i) {
            // InfoKeys packs its keys three characters apart, two for the key and one separator:
            // key 2 starts at character 6. Even keys get colour entry 14 and odd ones 15, so the
            // tests can tell them apart by colour.
            const std::string key = TDrawInfo::InfoKeys + 3 * static_cast<size_t>(i);
            Values.Table[i] = {key.substr(0, 2), 14 + i % 2, "1.00 ms"};
        }
        D->Activate();
    }
    // Sets Values on each call, so a test that took them away gets them back with the next Draw.
    // The picture is complete on return, with no tick needed.
    QImage Draw() {
        Info->Values = &Values;
        Scope->Redraw(2);
        Scope->Redraw(0);
        return Scope->Composite.Image;
    }
    // The columns with a pixel of Colour in rows Top..Bottom - 1.
    static std::vector<int> Columns(const QImage& Image, int Top, int Bottom, QRgb Colour) {
        std::vector<int> xs;
        for (int x = 0; x < Image.width(); ++x)
            for (int y = Top; y < Bottom; ++y)
                if (Image.pixel(x, y) == Colour) {
                    xs.push_back(x);
                    break;
                }
        return xs;
    }
};

} // namespace

TEST_F(InfoFixture, KeyListsAndTheirTable) {
    EXPECT_EQ(Info->KeyLists[0]->GetIndexWords(), TDrawInfo::InfoKeys);
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(Info->KeyLists[i]->Tokens->GetWords(), TDrawInfo::ShownKeys[i]) << i;
        // Addresses are compared: the twelve lists must share one dictionary, not hold equal
        // copies, so that an index means the same key in each.
        EXPECT_EQ(&Info->KeyLists[i]->Tokens->IndexDictionary(),
                  &Info->KeyLists[0]->Tokens->IndexDictionary());
    }
    EXPECT_EQ(Info->KeyLists[4]->Tokens->ItemToIndex(2), 1) << "BF";
    // ListOf takes a pane style. Style 1 has list 4, or list 7 while cursors are shown; style 5 is
    // past the last one and gets null.
    EXPECT_EQ(Info->ListOf(1), Info->KeyLists[4]);
    EXPECT_EQ(Info->ListOf(5), nullptr);
    Info->SetCursorsShown(true);
    EXPECT_EQ(Info->ListOf(1), Info->KeyLists[7]) << "[1][1]";
    EXPECT_EQ(Info->ListOf(0), Info->KeyLists[0]) << "list 0 in every state";
    EXPECT_EQ(Info->ListOf(3), Info->KeyLists[11]);
    Info->SetCursorsShown(false);
    EXPECT_EQ(Info->ListOf(2), Info->KeyLists[8]);
}

TEST_F(InfoFixture, FiveSharesUnderTheTimePane) {
    Shown = Draw();
    const QRgb margin = RgbOf(Map->LevelColour(1, 0, 1)) | 0xFF000000;
    // Pins the margin colour because the text is ORed onto it, and the expected colours here and
    // in the next test write it as 0x202020.
    ASSERT_EQ(margin, 0xFF202020u);
    const QRgb colour = RgbOf(Map->LevelColour(14, 0, 1) | 0x202020) | 0xFF000000;
    const std::vector<int> xs = Columns(Shown, 304, 328, colour);
    ASSERT_FALSE(xs.empty());
    // The first lit column of each share: 2 px from its left, at most the "T" stem's offset.
    // TB, VA and FS have entry 14.
    for (int share : {0, 1, 4}) {
        const int left = 4 + 80 * share + 2;
        const auto first = std::find_if(xs.begin(), xs.end(), [&](int x) { return x >= left; });
        ASSERT_NE(first, xs.end()) << share;
        // If a share were empty, the search would run on into a later one, and this distance would
        // give it away.
        EXPECT_LE(*first - left, 2) << share;
        EXPECT_LT(*first, left + 78) << share;
    }
    // Vertically centred, and nothing outside the strip.
    QRect box;
    for (int y = 0; y < Shown.height(); ++y)
        for (int x = 0; x < Shown.width(); ++x)
            if (Shown.pixel(x, y) == colour) box |= QRect(x, y, 1, 1);
    EXPECT_GE(box.top(), 304);
    EXPECT_LT(box.bottom(), 328);
    // Compares the free rows above the text with those below. QRect::bottom is the last row
    // inside, so it is measured against 327, the strip's last row.
    EXPECT_LE(std::abs((box.top() - 304) - (327 - box.bottom())), 3);
}

TEST_F(InfoFixture, StylesListsAndEmptyCases) {
    const QRgb even = RgbOf(Map->LevelColour(14, 0, 1) | 0x202020) | 0xFF000000;
    const QRgb odd = RgbOf(Map->LevelColour(15, 0, 1) | 0x202020) | 0xFF000000;
    // Joins the columns of both colours, so an empty result means that no text of either kind is
    // in the 24 rows from Top. The joined list is not sorted.
    const auto lit = [&](const QImage& Image, int Top) {
        std::vector<int> xs = Columns(Image, Top, Top + 24, even);
        const std::vector<int> more = Columns(Image, Top, Top + 24, odd);
        xs.insert(xs.end(), more.begin(), more.end());
        return xs;
    };
    // A power pane: three shares of list 4, BW (odd), FS (even), BF (odd).
    Scope->SetView(4);
    Shown = Draw();
    std::vector<int> xs = Columns(Shown, 304, 328, odd);
    ASSERT_FALSE(xs.empty());
    // Three shares of 400 columns are about 133 wide, so the second one starts near column 137.
    EXPECT_LT(xs.front(), 4 + 133) << "BW in the first third";
    EXPECT_GE(Columns(Shown, 304, 328, even).front(), 4 + 133) << "FS in the second";

    // MIXED SIGNAL SCOPE: a line under each pane.
    Scope->SetView(3);
    Shown = Draw();
    EXPECT_FALSE(lit(Shown, 142).empty());
    EXPECT_FALSE(lit(Shown, 304).empty());

    // A key outside the vocabulary has no value; texts of any length stay in their share.
    Values.Table.erase(0);
    Values.Table[14].Text = std::string(400, 'W');
    // Gives VA a colour of its own. With TB erased, FS is then the one text left in the even
    // colour, and the clipping of VA can be measured separately.
    Values.Table[14].ColourEntry = 16;
    Scope->SetView(0);
    Shown = Draw();
    EXPECT_TRUE(Columns(Shown, 304, 328, even).size() > 0);
    EXPECT_GE(Columns(Shown, 304, 328, even).front(), 4 + 320) << "no TB: FS alone";
    xs = Columns(Shown, 304, 328, RgbOf(Map->LevelColour(16, 0, 1) | 0x202020) | 0xFF000000);
    ASSERT_FALSE(xs.empty());
    EXPECT_GE(xs.front(), 4 + 80 + 2);
    EXPECT_LT(xs.back(), 4 + 160) << "VA's long text clipped to its share";

    // No values, an empty list or a zero-height strip: nothing.
    Info->Values = nullptr;
    Scope->Redraw(1);
    Scope->Redraw(0);
    EXPECT_TRUE(lit(Scope->Composite.Image, 304).empty());
    Info->KeyLists[0]->SetTokens("");
    Shown = Draw();
    EXPECT_TRUE(lit(Shown, 304).empty());
    // Puts the tokens back, so that the last check finds nothing because of the missing strip and
    // not because of an empty list.
    Info->KeyLists[0]->SetTokens(TDrawInfo::ShownKeys[0]);
    // The panes carry their own copy of the definition, so the gap is cleared in both places
    // before Arrange computes the rectangles anew.
    Scope->Layout->Defn.Gap = {0, 0};
    for (TPane* pane : Scope->Layout->Panes)
        pane->Defn.Gap = {0, 0};
    Scope->Layout->Arrange();
    Shown = Draw();
    EXPECT_TRUE(lit(Shown, 300).empty());
}

// Views, modes and the tool buttons

namespace {

// The scope's switch, tools and colours beside the scope display.
struct DisplayModes : DisplayFixture {
    TScopeModel* Model = nullptr;
    TSwitch* Switch = nullptr;
    TScopeDisplay* Scope = nullptr;
    TEventLog* Log = nullptr;

    DisplayModes() {
        // The frames are on the form before the tools and the display are made, since those actors
        // attach to the frames' buttons and panels.
        Form.ModeFrame = new TFrameButtons(&Form);
        Form.ToolsFrame = new TFrameButtons(&Form);
        Form.CaptureFrame = new TFrameCapture(&Form);
        Model = Make<TScopeModel>(D, 0);
        Model->ModeMask = 0xFF;
        Model->Flags = 0x1FFF;
        Switch = Make<TSwitch>(D, 0);
        Make<TScopeTools>(D, 0);
        // Sized before activation, which takes the width: with the starting divisor of 2 the scope
        // has 1600 columns.
        Main->setGeometry(0, 0, 1600, 900);
        Scope = Make1<TScopeDisplay>(0);
        Log = Make<TEventLog>(D, 0);
        Log->Source = Scope;
        D->Activate();
    }
    // The members are indexed by scope mode. A mode out of range throws through at().
    TDisplayMode* DisplayMode(int32_t Mode) const {
        return dynamic_cast<TDisplayMode*>(Scope->DisplayModes->Members.at(size_t(Mode)));
    }
    // Calls the panel's click hook directly, so no mouse event or visible window is needed.
    static void Click(TPanel* Panel) { TControlHooks::Of(Panel).OnClick(Panel); }
    size_t Heard(TActorEvent Event) const {
        return size_t(std::count(Log->Heard.begin(), Log->Heard.end(), Event));
    }
};

} // namespace

TEST_F(DisplayModes, TheDisplayModeSetsTheColumns) {
    TPanel* panel = Form.CaptureFrame->DisplayMode;
    TDisplayMode* mode = DisplayMode(smScope);
    ASSERT_TRUE(mode->Active);
    EXPECT_EQ(panel->Caption(), "SMOOTH");
    EXPECT_EQ(Scope->PixelWidth, 1600);
    EXPECT_EQ(panel->Colour(), 0x59405Au);
    struct Case {
        int Item;
        uint8_t Mode;
        int32_t Columns;
        unsigned Colour;
    };
    // A click toggles to SHARP and back; the menu chooses POINTS.
    const std::vector<Case> cases = {{-1, 1, 3200, 0x7F5B80},
                                     {-1, 0, 1600, 0x59405A},
                                     {2, 2, 3200, 0x7F5B80},
                                     {0, 0, 1600, 0x59405A}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Item);
        const size_t sizes = Heard(evSize);
        if (c.Item < 0)
            Click(panel);
        else
            mode->Menu->Item(c.Item)->trigger();
        EXPECT_EQ(Scope->DisplayMode, c.Mode);
        EXPECT_EQ(Scope->Divisor, c.Mode == 0 ? 2 : 1);
        EXPECT_EQ(Scope->PixelWidth, c.Columns);
        // Mode, divisor and width change together but must be announced once, or followers would
        // see a state in between.
        EXPECT_EQ(Heard(evSize), sizes + 1) << "one Size";
        EXPECT_EQ(panel->Colour(), c.Colour);
        EXPECT_EQ(Scope->View->Vector->GetCount(), c.Columns) << "the view follows";
    }
    for (TAnalogMan* man : Scope->Managers<TAnalogMan>())
        EXPECT_TRUE(man->DisplayModeSeen);
}

TEST_F(DisplayModes, EachScopeModeKeepsItsDisplayMode) {
    // SHARP is chosen for the scope mode alone. The mixed mode still has its own SMOOTH, and
    // coming back must bring SHARP and its 3200 columns again without a click.
    Click(Form.CaptureFrame->DisplayMode);
    ASSERT_EQ(Scope->DisplayMode, 1);
    Form.ModeFrame->GetButton(smMixed)->click();
    EXPECT_TRUE(DisplayMode(smMixed)->Active);
    EXPECT_EQ(Scope->DisplayMode, 0);
    EXPECT_EQ(Scope->PixelWidth, 1600);
    EXPECT_EQ(Form.CaptureFrame->DisplayMode->Colour(), 0x59405Au);
    Form.ModeFrame->GetButton(smScope)->click();
    EXPECT_EQ(Scope->DisplayMode, 1);
    EXPECT_EQ(Scope->PixelWidth, 3200);
}

TEST_F(DisplayModes, ThePhosphorModeClearsThePanes) {
    TPanel* panel = Form.CaptureFrame->PhosphorMode;
    EXPECT_EQ(panel->Caption(), "NORMAL");
    EXPECT_EQ(panel->Colour(), 0x7F5B80u);
    Scope->Redraw(1);
    Scope->Redraw(0);
    // Clicks switch between NORMAL and DECAY; OVERLAY is reached through the menu.
    Click(panel);
    EXPECT_EQ(Scope->Phosphor, TEngine::PhosphorDecay);
    EXPECT_EQ(panel->Colour(), 0x59405Au);
    EXPECT_EQ(Scope->DirtyFlags, 6u) << "Mode: every pane cleared";
    Click(panel);
    EXPECT_EQ(Scope->Phosphor, TEngine::PhosphorNormal);
    Scope->PhosphorMode->Menu->Item(1)->trigger();
    EXPECT_EQ(Scope->Phosphor, TEngine::PhosphorOverlay);
    // OVERLAY keeps the panes, but not across a phosphor change.
    TCanvas* pane = Scope->Panes[0]->OwnBitmap();
    // White stands for an old picture. The phosphor change has left its dirt, so the first
    // Redraw(0) clears the pane to the background. After the second fill a plain Redraw(1) must
    // leave the white in place.
    pane->Fill(0xFFFFFF);
    Scope->Redraw(0);
    EXPECT_EQ(pane->Image.pixel(10, 10), RgbOf(Map->LevelColour(2, 0, 1)) | 0xFF000000);
    pane->Fill(0xFFFFFF);
    Scope->Redraw(1);
    Scope->Redraw(0);
    EXPECT_EQ(pane->Image.pixel(10, 10), 0xFFFFFFFFu) << "OVERLAY keeps what the pane holds";
}

TEST_F(DisplayModes, TheViewSelectorChoosesTheLayout) {
    // From view 0 a click goes to view 6, which has two panes.
    Click(Form.CaptureFrame->ViewMode);
    EXPECT_EQ(Scope->ViewIndex, 6) << "MIXED DOMAIN SCOPE";
    EXPECT_EQ(Scope->Panes.size(), 2u);
    EXPECT_EQ(Scope->DirtyFlags, 6u);
}

TEST_F(DisplayModes, TheGridButtonAndTheOrigin) {
    EXPECT_TRUE(Scope->GratButton->GetDown());
    EXPECT_TRUE(Scope->GratButton->Enabled);
    EXPECT_EQ(Scope->GratButton->ToolKey, tkGrid);
    EXPECT_TRUE(Scope->Graticule->Enabled) << "the GRID button is down";
    Scope->SetOrigin(-2e-3);
    // The origin has to reach the view's vector, because that is where the drawn data takes its
    // start time from.
    EXPECT_EQ(Scope->View->Vector->GetStartTime(), -2e-3);
    EXPECT_EQ(Scope->View->Vector->GetRate(), Scope->Rate);
    const size_t modes = Heard(evMode);
    Scope->SetDataMode(4);
    EXPECT_EQ(Scope->DataMode, 4);
    EXPECT_EQ(Heard(evMode), modes + 1);
}

TEST_F(DisplayModes, TheWaveButtonSwapsTriggerAndPreview) {
    auto* trigger = Make1<TTriggerDisplay>(1);
    auto* preview = Make1<TPreviewDisplay>(2);
    auto* wave = Make<TToolButton>(D, 0);
    wave->ToolKey = tkWave;
    // The director became active in the fixture's constructor, so actors made later are activated
    // one by one.
    trigger->Activate();
    preview->Activate();
    wave->Activate();
    // The swap must change Enabled alone. Equal flags after both directions show that it asks for
    // no redraw.
    const uint32_t dirt = trigger->DirtyFlags;
    for (bool down : {true, false}) {
        wave->SetDown(down);
        wave->Signal(evUpdate, false);
        EXPECT_EQ(preview->Enabled, down);
        EXPECT_EQ(trigger->Enabled, !down);
    }
    EXPECT_EQ(trigger->DirtyFlags, dirt) << "no redraw";
}

// Trigger display's rate

namespace {

// A trace whose clock rate a test gives.
class TTestTrace : public TKyrTrace {
public:
    using TKyrTrace::TKyrTrace;
    double ClockRate = 0;
    double GetClockRate() const override { return ClockRate; }
    void Program() override {}
    void Run() override {}
};

} // namespace

TEST_F(DisplayFixture, TheTriggerDisplayTakesTheFramesRate) {
    auto* trigger = Make1<TTriggerDisplay>(1);
    auto* engine = Make<TCaptureEngine>(D, 4);
    TEventLog* log = Make<TEventLog>(D, 0);
    log->Source = trigger;
    D->Activate();
    // Declared before owner, so that owner and the trace made under it are destroyed first, while
    // the driver they refer to still exists.
    TKorvane driver(nullptr, 7);
    TComponent owner;
    auto* result = new TKyrResult(&owner, 0);
    engine->Slots[0].Result = result;
    auto* trace = Make<TTestTrace>(&owner, &driver, 0);
    // The fractions test the rounding: 12.5e6 + 0.4 goes down, and 50e6 + 0.5 is a tie that goes
    // to the even 50e6, where rounding half up would give 50000001.
    trace->ClockRate = 12.5e6 + 0.4;
    trace->SetRawRate(50e6 + 0.5);
    const auto rates = [&] { return std::count(log->Heard.begin(), log->Heard.end(), evRate); };

    // Without an acquisition the rate stays.
    engine->Signal(evValue, false);
    EXPECT_EQ(trigger->Rate, 25.6e6);
    result->FAcquisition = trace;
    struct Case {
        uint8_t Mode;
        double Rate;
    };
    // The clock rate for trace mode 1, the raw rate for 0 and 10, to the nearest integer (ties
    // to even).
    for (const Case& c : std::vector<Case>{{1, 12.5e6}, {0, 50e6}, {10, 50e6}}) {
        SCOPED_TRACE(int(c.Mode));
        trace->Mode = c.Mode;
        const auto before = rates();
        engine->Signal(evValue, false);
        EXPECT_EQ(trigger->Rate, c.Rate);
        EXPECT_EQ(rates(), before + (c.Mode == 10 ? 0 : 1)) << "an equal rate signals nothing";
    }
    // Mode is still 10 here, so the raw rate is the one in use. A rate that is zero, negative or
    // not finite is ignored and the last good one stays.
    for (double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        trace->SetRawRate(bad);
        engine->Signal(evValue, false);
        EXPECT_EQ(trigger->Rate, 50e6) << bad;
    }
    EXPECT_EQ(trigger->View->Vector->GetRate(), 50e6) << "the view follows";
    EXPECT_EQ(trigger->View->Vector->GetCount(), 128);
    EXPECT_EQ(trigger->View->Vector->GetStartTime(), 0.0);
    // The result belongs to owner, which is destroyed at the end of this test, while the engine
    // lives on until the fixture goes. The slot must not keep the pointer.
    engine->Slots[0].Result = nullptr;
}

TEST_F(DisplayFixture, ADeviceSelectResetsTheRateUnlessBand) {
    auto* trigger = Make1<TTriggerDisplay>(1);
    D->Activate();
    TOwned<TKyrManager> drivers = MakeOwned<TKyrManager>();
    // Model 3 has capability 10, model 6 not.
    ASSERT_EQ(drivers->ScanDevices(10, "NIL:QM010803\nNIL:QM011600", true), 2);
    for (int32_t i = 0; i < 2; ++i) {
        auto* device = TKorvaneDevice::CreateForDriver(D, 4 + i, drivers->GetDevice(i));
        ASSERT_EQ(device->GetModel()->Capabilities[10], i == 0);
        // Neither the default nor a likely device rate, so a reset to 25.6e6 is plain to see and
        // 1e6 proves that nothing was written.
        trigger->Rate = 1e6;
        device->Signal(evSelect, false);
        EXPECT_EQ(trigger->Rate, i == 0 ? 1e6 : 25.6e6) << i;
        // Freed while drivers still holds the driver that the device was made for.
        TComponent::Free(device);
    }
}

// Frames to the screen: a capture-like device 4 feeds the scope display's own data views, its
// managers and drawers, in every view.

namespace {

// The window is 409 pixels wide and at divisor 2 has 409 columns. With frame and display both at
// 1e6, a frame has one sample for each column.
constexpr int32_t FrameLength = 409;

// Test signals by channel. Kinds 0 to 3 run between -1 and 1 with a period of 100 samples. Higher
// kinds are bits of the sample number: kind 4 changes at every sample, and kind 11 takes bit 7 and
// changes every 128. Kinds below 0 are not meant, as they would shift by a negative count.
std::vector<double> Wave(int32_t Kind) {
    std::vector<double> v(FrameLength);
    for (int32_t i = 0; i < FrameLength; ++i) {
        const double phase = static_cast<double>(i % 100) / 100.0;
        switch (Kind) {
        case 0: // sine
            v[size_t(i)] = std::sin(2 * M_PI * phase);
            break;
        case 1: // square
            v[size_t(i)] = phase < 0.5 ? 1.0 : -1.0;
            break;
        case 2: // triangle
            v[size_t(i)] = 4 * std::abs(phase - 0.5) - 1;
            break;
        case 3: // ramp
            v[size_t(i)] = 2 * phase - 1;
            break;
        default: // a count: bit Kind - 4
            v[size_t(i)] = static_cast<double>((i >> (Kind - 4)) & 1);
            break;
        }
    }
    return v;
}

} // namespace

TEST_F(DisplayFixture, FramesReachEveryView) {
    auto* scope = Make1<TScopeDisplay>(0);
    MakeSourceDevice(4);
    D->Activate();
    scope->Rate = 1e6;
    scope->Signal(evRate, true);
    for (int32_t c = 0; c < 12; ++c)
        NewFrame(c, 1e6, 0, Wave(c));
    // The managers must be enabled once their frames have come, as the pixel counts below need
    // their traces.
    for (TDataMan* man : scope->Managers<TDataMan>())
        ASSERT_TRUE(man->Enabled) << man->Index;

    const auto colour = [&](int32_t Entry, int32_t Row) {
        return RgbOf(Map->LevelColour(Entry, Row, 1)) | 0xFF000000;
    };
    // Counts within the pane's own rectangle, so that coloured text in the strip below does not
    // pass for a trace.
    const auto count = [&](const TPane* Pane, QRgb Colour) {
        const TRect& r = Pane->Rects[0];
        return CountColour(scope->Composite.Image,
                           QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top), Colour);
    };
    const QString folder = QDir::temp().filePath("display-views");
    QDir().mkpath(folder);
    for (int32_t view = 0; view < 7; ++view) {
        SCOPED_TRACE(view);
        scope->SetView(view);
        // SetView has only marked the panes as dirty; the tick draws the new layout before the
        // picture is taken.
        Tick();
        QImage shown = scope->Composite.Image;
        // Saved for looking at by eye. The result of saving is not checked, so an unwritable
        // folder does not fail the test.
        shown.save(QString("%1/view%2.png").arg(folder).arg(view));
        for (const TPane* pane : scope->Panes) {
            switch (pane->Defn.Kind[0]) {
            case 0: // A to D on their rows, A drawn last
                for (int32_t c = 0; c < 4; ++c)
                    EXPECT_GT(count(pane, colour(18 + c, 0)), 50) << c;
                break;
            case 3: // the lanes
                for (int32_t c = 4; c < 12; ++c)
                    EXPECT_GT(count(pane, colour(22 + c, 0)), 20) << c;
                break;
            case 4: // A against D
                EXPECT_GT(count(pane, colour(18, 0)), 50);
                break;
            default: // the spectra of A to D
                // The two colour rows are added, because a spectrum may be drawn in either of
                // them.
                EXPECT_GT(count(pane, colour(18, 0)) + count(pane, colour(18, 1)), 50);
                break;
            }
        }
    }
    // Full scale is one division: the sine stays within a division of the centre line.
    scope->SetView(0);
    Tick();
    const TPane* pane = scope->Panes[0];
    const int32_t centre = (pane->Rects[0].Top + pane->Rects[0].Bottom) / 2;
    // The pane from row 4 to 304 has its centre at 154 and divisions of 300 / 8 = 37 rows. The
    // sine should therefore reach from about 117 to 191.
    const int32_t division = (pane->Rects[0].Bottom - pane->Rects[0].Top) / 8;
    const QRect box = [&] {
        QRect b;
        const QImage& image = scope->Composite.Image;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) == colour(18, 0)) b |= QRect(x, y, 1, 1);
        return b;
    }();
    EXPECT_NEAR(box.top(), centre - division, 2);
    EXPECT_NEAR(box.bottom(), centre + division, 2);
}

// The time base sets the column rate from the display's own column count.
TEST_F(DisplayModes, TheTimeBaseSetsTheRate) {
    auto* timeBase = Make<TTimeBase>(D, 0);
    // The span works out at ten divisions: 10 * 50e-6 = 0.5e-3 seconds. The rate is the column
    // count over the span, 1600 / 0.5e-3 = 3.2e6.
    timeBase->SecondsPerDiv = 50e-6;
    // Activated by hand, as the director is already active.
    timeBase->Activate();
    timeBase->SetEnabled(true);
    // Made after the view's Reset, the time base follows the view as its Reset would have made it.
    Scope->View->Subscribe(timeBase, true);
    // The window's width reaches the time base through the display's view.
    Scope->Resize({0, 0, 1601, 900});
    // The step over 1601 makes this a real change of width, ending at the size the following
    // numbers assume.
    Scope->Resize({0, 0, 1600, 900});
    EXPECT_EQ(timeBase->GetSampleCount(), 1600);
    EXPECT_DOUBLE_EQ(Scope->Rate, 3.2e6);
    EXPECT_DOUBLE_EQ(Scope->GetXScale(), 0.5e-3);
    EXPECT_DOUBLE_EQ(Scope->View->Vector->GetRate(), 3.2e6);
    // SHARP: twice the columns and the rate, the same span.
    Click(Form.CaptureFrame->DisplayMode);
    // 3200 columns over the same 0.5e-3 seconds give 6.4e6.
    EXPECT_EQ(timeBase->GetSampleCount(), 3200);
    EXPECT_DOUBLE_EQ(Scope->Rate, 6.4e6);
    EXPECT_DOUBLE_EQ(Scope->GetXScale(), 0.5e-3);
    // Zoom 2 halves the span.
    timeBase->Zoom = 2;
    // Cleared so that the 6 checked below comes from the time base's update. With zoom 2 the rate
    // becomes 3200 / 0.25e-3 = 12.8e6.
    Scope->DirtyFlags = 0;
    timeBase->Signal(evUpdate, false);
    EXPECT_DOUBLE_EQ(Scope->GetXScale(), 0.25e-3);
    EXPECT_DOUBLE_EQ(Scope->View->Vector->GetRate(), 12.8e6);
    EXPECT_EQ(Scope->DirtyFlags, 6u) << "the time base's Update clears the panes";
    // A disabled time base leaves the rate.
    timeBase->SetEnabled(false);
    // If it were applied, zoom 4 would double the rate again to 25.6e6, so an unchanged 12.8e6
    // shows that the update was ignored.
    timeBase->Zoom = 4;
    timeBase->Signal(evUpdate, false);
    EXPECT_DOUBLE_EQ(Scope->Rate, 12.8e6);
}
