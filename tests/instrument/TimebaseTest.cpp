/*
 * Drives a scope's time base, which derives the sample rate from the sample count, the divisions
 * and the seconds per division, or from a table of clocks in BAND. The fixtures build on each
 * other: the first finds the time base in its control, the next its widgets, the last the zoom.
 * Tests that involve widgets start the director, fill the widgets' tables by hand and then act
 * through modes, signals or the form's controls. A log listening to the time base shows which
 * events it sends and in what order.
 */
#include "scope/Timebase.h"
#include "acquisition/KyrVector.h"
#include "display/Graticule.h"
#include "display/View.h"
#include "instrument/SwitchFixture.h"
#include "kernel/Idle.h"
#include "scope/Device.h"

#include <QAction>
#include <QTest>
#include <QWindow>

#include <string>

namespace {

// A graticule of given settings.
class TTestGrid : public TGraticule {
public:
    using TGraticule::TGraticule;
    // One number answers for whichever setting is asked, so the time base reads Columns as its
    // divisions.
    int32_t Columns = 10;
    int32_t GetSetting(int32_t) const override { return Columns; }
    void SetSetting(int32_t, int32_t Value) override { Columns = Value; }
};

// The base class constructor runs before these member initialisers, so D and the switch already
// exist when the control is made.
struct TimeFixture : SwitchFixture {
    TTimeControl* Control = Make<TTimeControl>(D, 0);
    TTimeBase* Base = nullptr;
    TEventLog* Log = nullptr;

    TimeFixture() {
        // The control makes its time base itself, so it is looked up by type among the children.
        // Base stays null if there is none, which the first test checks before using it.
        for (TComponent* child : Control->GetComponents())
            if (auto* base = dynamic_cast<TTimeBase*>(child)) Base = base;
        Log = Make<TEventLog>(D, 0);
        Log->Source = Base;
    }
    void Clocks(const std::vector<double>& Rates) { Base->Clock->Table = Rates; }
    // These are plain assignments: the sample rate keeps its old value until Refresh, or a setter
    // that refreshes, runs.
    void Axis(int32_t Count, int32_t Divisions, double SecondsPerDiv, uint8_t Mode) {
        Base->SampleCount = Count;
        Base->Divisions = Divisions;
        Base->SecondsPerDiv = SecondsPerDiv;
        Base->TimeBaseMode = Mode;
    }
};

} // namespace

TEST_F(TimeFixture, StartsWithTheInitialAxis) {
    ASSERT_NE(Base, nullptr);
    EXPECT_EQ(Base->GetSecondsPerDiv(), 0.0005);
    // The starting rate is a value of its own, not derived: 1000 samples over 10 * 0.0005 s would
    // give 200 kSa/s.
    EXPECT_EQ(Base->GetSampleRate(), 1e6);
    EXPECT_EQ(Base->GetSampleCount(), 1000);
    EXPECT_EQ(Base->GetBufferCount(), 2000);
    EXPECT_EQ(Base->GetDivisions(), 10);
    EXPECT_EQ(Base->GetZoom(), 1.0);
    EXPECT_EQ(Base->Clock->Index, 0);
    EXPECT_EQ(Base->Kind, evUpdate);
}

TEST_F(TimeFixture, RefreshDerivesTheSampleRate) {
    struct Case {
        std::string Name;
        int32_t Count, Divisions;
        double SecondsPerDiv;
        uint8_t Mode;
        std::vector<double> Clocks;
        double Rate;
    };
    // The rate is Count / (Divisions * SecondsPerDiv): 1600 / (10 * 50e-6) = 3.2e6. In BAND the
    // axis asks for 1000 / (10 * 10e-6) = 10e6, which the table lacks, so the 20e6 clock runs;
    // with no usable clock the derived rate stands.
    const std::vector<Case> cases = {
        {"10 divisions", 1600, 10, 50e-6, 0, {}, 3.2e6},
        {"8 divisions", 1600, 8, 50e-6, 0, {}, 4e6},
        {"no divisions count as one", 1600, 0, 50e-6, 0, {}, 32e6},
        {"clocks unused on the time axis", 1000, 10, 10e-6, 0, {100e6, 50e6, 20e6}, 10e6},
        {"BAND runs a clock of the table", 1000, 10, 10e-6, 1, {100e6, 50e6, 20e6}, 20e6},
        {"BAND without clocks", 1000, 10, 10e-6, 1, {}, 10e6},
        {"BAND on a clock of no rate", 1000, 10, 10e-6, 1, {0}, 10e6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Clocks(c.Clocks);
        Axis(c.Count, c.Divisions, c.SecondsPerDiv, c.Mode);
        Base->Refresh();
        EXPECT_DOUBLE_EQ(Base->GetSampleRate(), c.Rate);
    }
}

TEST_F(TimeFixture, CaptureSizeAndBandDividerSetTheDecimation) {
    D->Activate();
    Clocks({100e6, 50e6, 20e6});
    Axis(1000, 10, 10e-6, 1);
    Log->Heard.clear();

    Base->SetCaptureSize(1000000, 1);
    EXPECT_EQ(Base->CaptureSize, 1000000);
    EXPECT_EQ(Base->Clock->DecimationLimit, 1000000);
    // The raised limit lets the 100e6 clock be divided by 10 to meet the 10e6 that the axis asks
    // for, where the table alone offered 20e6.
    EXPECT_EQ(Base->Clock->Decimation, 10);
    EXPECT_DOUBLE_EQ(Base->GetSampleRate(), 10e6) << "refreshed before the Update";
    EXPECT_EQ(Log->Heard, std::vector<TActorEvent>{evUpdate});
    Base->SetCaptureSize(1000000, 1);
    EXPECT_EQ(Log->Heard.size(), 1u) << "the same size";

    Base->SetBandDivider(3);
    // A divider of 3 is held as 4, so the first clock runs at 100e6 / 4 = 25e6, whatever the axis
    // asks for.
    EXPECT_EQ(Base->BandDivider, 4);
    EXPECT_DOUBLE_EQ(Base->GetSampleRate(), 25e6);
    EXPECT_DOUBLE_EQ(Base->GetClockRate(), 25e6);

    // An empty size table keeps the limit.
    Base->SetCaptureSize(500, 0);
    EXPECT_EQ(Base->CaptureSize, 500);
    EXPECT_EQ(Base->Clock->DecimationLimit, 1000000);

    // Starting from a known 0 makes the first call below a change to the same index, which must
    // signal nothing.
    Base->Clock->PreferredIndex = 0;
    Log->Heard.clear();
    Base->SetCapturePreferred(0);
    EXPECT_TRUE(Log->Heard.empty());
    Base->SetCapturePreferred(2);
    EXPECT_EQ(Base->Clock->PreferredIndex, 2);
    EXPECT_EQ(Log->Heard, std::vector<TActorEvent>{evUpdate});
}

TEST_F(TimeFixture, ModeChangesReachTheTimeBaseThroughTheControl) {
    D->Activate();
    EXPECT_TRUE(Base->Enabled) << "the switch's start";
    // Starting the director has already sent events; clearing them leaves just those of the mode
    // change, whose order is checked below.
    Log->Heard.clear();
    SetMode(smBand);
    TScopeModeRecord band = Switch->GetModeRecord(smBand);
    EXPECT_EQ(Base->TimeBaseMode, band.TimeBaseMode);
    EXPECT_EQ(Base->TimeGroup, band.TimeGroup);
    // Then the widget of BAND's group, enabled, is taken: without a table its value of 0 keeps
    // the seconds per division.
    EXPECT_EQ(Log->Heard, (std::vector<TActorEvent>{evEnable, evSelect, evUpdate}));
    EXPECT_EQ(Base->GetSecondsPerDiv(), 0.0005);
    EXPECT_TRUE(Form.TimeFrame->Zoom->isHidden()) << "no zoom in BAND";
    SetMode(smLogic);
    // Leaving BAND puts the time base back on the time axis, and the zoom panel hidden in BAND
    // must return with it.
    EXPECT_EQ(Base->TimeBaseMode, 0);
    EXPECT_FALSE(Form.TimeFrame->Zoom->isHidden());
}

TEST_F(TimeFixture, FollowsViewZeroTheGraticuleAndTheDevicesClock) {
    auto* view = Make<TView>(D, 0);
    auto* otherView = Make<TView>(D, 1);
    auto* grid = Make<TTestGrid>(D, 0);
    auto* deviceClock = Make<TSampleClockTable>(D, 1);
    auto* ownIndexClock = Make<TSampleClockTable>(D, 0);
    D->Activate();
    // Of the two views, the one of index 0 gains a subscriber at the start. A time base that
    // followed both would take the count of 50 sent by view 1 further down.
    EXPECT_EQ(view->SubscriberCount(), 1);
    EXPECT_EQ(otherView->SubscriberCount(), 0);
    // Assigned directly, this signals nothing. It serves the decimation limit checked below:
    // 100000 / 800 = 125.
    Base->CaptureSize = 100000;
    Log->Heard.clear();

    // The second number is the total of events heard so far. The first 1600 replaces the initial
    // 1000 and sends one Update, its repeat and the empty vector send none, and 800 sends the
    // second.
    const std::vector<std::pair<int32_t, size_t>> counts = {{1600, 1}, {1600, 1}, {0, 1}, {800, 2}};
    for (const auto& [count, heard] : counts) {
        view->Vector->SetCount(count);
        view->Signal(evUpdate, false);
        EXPECT_EQ(Log->Heard.size(), heard) << "count " << count;
    }
    EXPECT_EQ(Base->GetSampleCount(), 800);
    EXPECT_EQ(Base->Clock->DecimationLimit, 125);
    otherView->Vector->SetCount(50);
    otherView->Signal(evUpdate, false);
    EXPECT_EQ(Base->GetSampleCount(), 800);

    grid->Columns = 8;
    // The signal makes the time base read the graticule and refresh: 800 / (8 * 0.0005) = 200000.
    // It passes nothing on to its own listeners, so the log does not grow.
    grid->Signal(evEnable, false);
    EXPECT_EQ(Base->GetDivisions(), 8);
    EXPECT_DOUBLE_EQ(Base->GetSampleRate(), 800 / (8 * 0.0005));

    ownIndexClock->Table = {1e6};
    ownIndexClock->Signal(evSelect, false);
    EXPECT_TRUE(Base->Clock->Table.empty()) << "clock 0 is the time base's own kind";
    deviceClock->Table = {100e6, 50e6};
    deviceClock->Signal(evSelect, false);
    EXPECT_EQ(Base->Clock->Table, (std::vector<double>{100e6, 50e6}));
    EXPECT_EQ(Log->Heard.size(), 2u) << "the graticule and the clock signal nothing";
}

namespace {

struct WidgetFixture : TimeFixture {
    TTimeBaseGroup* Group = nullptr;
    TTimeBasePalette* Palette = nullptr;

    WidgetFixture() {
        // The second loop goes through the children of Group, so the group has to be found first.
        for (TComponent* child : Base->GetComponents())
            if (auto* group = dynamic_cast<TTimeBaseGroup*>(child)) Group = group;
        for (TComponent* child : Group->GetComponents())
            if (auto* palette = dynamic_cast<TTimeBasePalette*>(child)) Palette = palette;
    }
    // Members is indexed by scope mode, and modes of one time group return the same widget. The
    // tests start the director before calling this.
    TTimeBaseWidget* WidgetOf(uint8_t Mode) const {
        return dynamic_cast<TTimeBaseWidget*>(Group->Members.at(Mode));
    }
    // Counting the group's components counts a shared widget once, which Members, with an entry
    // for each mode, would not.
    int WidgetCount() const {
        int n = 0;
        for (TComponent* child : Group->GetComponents())
            n += dynamic_cast<TTimeBaseWidget*>(child) != nullptr;
        return n;
    }
    // The window shown with the Time frame on top, the idle hook on, and the director started.
    bool ShowAndStart() {
        Make<TIdle>(D, 0)->SetEnabled(true);
        Form.resize(600, 400);
        Form.TimeFrame->raise();
        Form.show();
        // If the window does not appear in time the director is not started, and the caller's
        // ASSERT_TRUE ends the test before any mouse event is sent.
        if (!QTest::qWaitForWindowExposed(&Form)) return false;
        D->Activate();
        return true;
    }
    // Every widget gets the tables of a model with these capabilities.
    void BuildTables(const TKyrCapabilities& Has) {
        for (uint8_t mode = 0; mode < ScopeModeCount; ++mode)
            WidgetOf(mode)->BuildTable(Has);
    }
};

} // namespace

TEST_F(WidgetFixture, SecondsPerDivisionTablesPerKind) {
    D->Activate();
    struct Case {
        std::string Name;
        uint8_t Mode;
        bool Capability6;
        int Count;
        double First, Last;
        int32_t Start, Toggle;
    };
    // The times step by 1, 2, 5, so the toggle entry, three places above the start, is ten times
    // as long: SCOPE starts on entry 5, 50 us, and toggles to entry 8, 500 us.
    const std::vector<Case> cases = {
        {"SCOPE", smScope, false, 16, 1e-6, 0.1, 5, 8},
        {"CHOP with capability 6", smChop, true, 16, 1e-6, 0.1, 5, 8},
        {"CHOP without capability 6", smChop, false, 14, 50e-6, 1, 3, 6},
        {"MIXED", smMixed, false, 23, 100e-9, 2, 8, 11},
        {"LOGIC", smLogic, false, 23, 100e-9, 2, 8, 11},
        {"WAVE", smWave, false, 20, 100e-9, 0.2, 8, 11},
        {"BAND", smBand, false, 18, 1e-6, 0.5, 0, 3},
        {"SSO", smSSO, false, 12, 50e-6, 0.2, 1, 4},
        {"SCAN", smScan, false, 19, 1e-3, 1000, 3, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TKyrCapabilities has;
        has[6] = c.Capability6;
        TTimeBaseWidget* widget = WidgetOf(c.Mode);
        widget->BuildTable(has);
        ASSERT_EQ(widget->GetCount(), c.Count);
        EXPECT_EQ(widget->GetItemIndex(), c.Start);
        EXPECT_EQ(widget->PreviousIndex, c.Toggle);
        // The default action swaps the current entry with PreviousIndex, so it is tried before
        // SetItemIndex moves the widget. The tolerances below scale with the value, since the
        // times run from 100 ns to 1000 s.
        widget->DefaultAction();
        EXPECT_EQ(widget->GetItemIndex(), c.Toggle);
        widget->SetItemIndex(0);
        EXPECT_NEAR(widget->GetValue(), c.First, c.First * 1e-9);
        widget->SetItemIndex(c.Count - 1);
        EXPECT_NEAR(widget->GetValue(), c.Last, c.Last * 1e-9);
    }
    // Building a table again returns the widget to its start entry: the loop left SCOPE on its
    // last entry, and it now reads 50 us.
    BuildTables({});
    EXPECT_EQ(WidgetOf(smScope)->GetName(), "50 us/Div");
    WidgetOf(smMixed)->SetItemIndex(0);
    EXPECT_EQ(WidgetOf(smMixed)->GetName(), "100 ns/Div");
}

TEST_F(WidgetFixture, ModesOfOneTimeGroupShareAWidget) {
    // The start makes one widget for each time group, so the modes have to be put into one group
    // before it.
    Switch->ModeRecords[smMixed].TimeGroup = 0;
    D->Activate();
    ASSERT_EQ(Group->Count(), ScopeModeCount);
    EXPECT_EQ(WidgetOf(smMixed), WidgetOf(smScope));
    EXPECT_NE(WidgetOf(smLogic), WidgetOf(smScope));
    EXPECT_EQ(WidgetCount(), 7);
    EXPECT_EQ(Group->Selected, WidgetOf(smScope));

    // A second start finds the widgets again.
    Switch->Signal(evReset, false);
    EXPECT_EQ(WidgetCount(), 7);
    EXPECT_EQ(Group->Count(), ScopeModeCount);

    BuildTables({});
    // Next moves the SCOPE widget from 50 us to 100 us. MIXED uses that same widget and so keeps
    // the time, while LOGIC brings its own start entry of 50 us.
    Form.TimeFrame->Value->Next->click();
    EXPECT_DOUBLE_EQ(Base->GetSecondsPerDiv(), 100e-6);
    SetMode(smMixed);
    EXPECT_DOUBLE_EQ(Base->GetSecondsPerDiv(), 100e-6) << "the same widget";
    EXPECT_TRUE(WidgetOf(smMixed)->Active);
    SetMode(smLogic);
    EXPECT_DOUBLE_EQ(Base->GetSecondsPerDiv(), 50e-6) << "LOGIC's own";
    EXPECT_FALSE(WidgetOf(smScope)->Active);
}

TEST_F(WidgetFixture, OnlyTheCurrentGroupsWidgetSetsTheSecondsPerDivision) {
    D->Activate();
    // Building the tables does not reach the time base: it keeps 0.0005, although the SCOPE widget
    // now stands on 50 us. The first Next therefore leads to 100 us, not to 1 ms.
    BuildTables({});
    Log->Heard.clear();
    WidgetOf(smLogic)->SetItemIndex(0);
    WidgetOf(smLogic)->Signal(evChange, false);
    EXPECT_EQ(Base->GetSecondsPerDiv(), 0.0005) << "another group's widget";
    EXPECT_TRUE(Log->Heard.empty());

    Form.TimeFrame->Value->Next->click();
    EXPECT_DOUBLE_EQ(Base->GetSecondsPerDiv(), 100e-6);
    EXPECT_DOUBLE_EQ(Base->GetSampleRate(), 1000 / (10 * 100e-6));
    EXPECT_EQ(Log->Heard.back(), evUpdate);
    Form.TimeFrame->Value->Prev->click();
    EXPECT_DOUBLE_EQ(Base->GetSecondsPerDiv(), 50e-6);
}

TEST_F(WidgetFixture, BandWidthSuspendsTheWidgetAndItsChangeResumesIt) {
    D->Activate();
    BuildTables({});
    Clocks({100e6, 50e6, 20e6});
    Base->SetCaptureSize(1000000, 1);
    SetMode(smBand);
    TTimeBaseWidget* band = WidgetOf(smBand);
    ASSERT_TRUE(band->GetEnabled());
    EXPECT_TRUE(Palette->Enabled);
    EXPECT_EQ(Form.TimeFrame->Value->Display->Colour(), 0x868600u);
    // The widget governs the rate: 1 us/Div asks 100 MSa/s, the first clock undecimated.
    EXPECT_EQ(Base->Clock->Decimation, 1);
    EXPECT_DOUBLE_EQ(Base->GetSampleRate(), 100e6);

    Base->SetBandDivider(3);
    // While the widget is enabled its time sets the rate. Suspended, it hands over to the band
    // divider, 3 held as 4, and the first clock runs at 100e6 / 4.
    band->Suspend();
    EXPECT_FALSE(band->GetEnabled());
    EXPECT_FALSE(Palette->Enabled) << "the Value display's other shade";
    EXPECT_EQ(Form.TimeFrame->Value->Display->Colour(), 0x5E5E00u);
    EXPECT_EQ(Base->Clock->Decimation, 4) << "the band divider";
    EXPECT_DOUBLE_EQ(Base->GetSampleRate(), 25e6);

    // A step on the frame resumes the widget and moves it from 1 us to 2 us, which asks for 1000 /
    // (10 * 2e-6) = 50e6.
    Form.TimeFrame->Value->Next->click();
    EXPECT_FALSE(band->Suspended);
    EXPECT_TRUE(Palette->Enabled);
    EXPECT_DOUBLE_EQ(Base->GetSecondsPerDiv(), 2e-6);
    EXPECT_DOUBLE_EQ(Base->GetSampleRate(), 50e6) << "the first clock decimated by 2";
}

TEST(TimeZoom, StepCountFromTheTraceBuffer) {
    // A longer trace buffer allows more zoom entries. One shorter than the 500 given here, or none
    // at all, still leaves one entry, so a zoom table is never empty.
    const std::vector<std::pair<int32_t, int32_t>> cases = {{4096, 4},  {12288, 5},  {16384, 6},
                                                            {65536, 7}, {131072, 8}, {524288, 10},
                                                            {340, 1},   {100, 1},    {0, 1}};
    for (const auto& [buffer, steps] : cases)
        EXPECT_EQ(ZoomStepCount(buffer, 500), steps) << "buffer " << buffer;
}

TEST(TimeZoom, EntriesPerKey) {
    TKyrCapabilities none, fast;
    fast[5] = true;
    struct Case {
        int32_t Key;
        // This is a reference, so the two capability sets are declared before the cases and
        // outlive them.
        const TKyrCapabilities& Has;
        int32_t Entries;
    };
    const std::vector<Case> cases = {{0, none, 7}, {1, fast, 6}, {1, none, 4},
                                     {2, none, 7}, {3, none, 1}, {4, none, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(ZoomEntryCount(c.Key, 7, c.Has), c.Entries) << "key " << c.Key;
    // Key 1 takes one entry off with capability 5 and three without: 7 becomes 6 or 4. From a
    // single entry that would leave none, hence the lower bound.
    EXPECT_EQ(ZoomEntryCount(1, 1, fast), 1) << "never below one entry";
}

namespace {

struct ZoomFixture : WidgetFixture {
    TTimeZoom* Zoom = nullptr;

    ZoomFixture() {
        // The zoom is a child of the control, beside the time base, whereas the widgets for the
        // seconds per division hang below the time base.
        for (TComponent* child : Control->GetComponents())
            if (auto* zoom = dynamic_cast<TTimeZoom*>(child)) Zoom = zoom;
    }
    TTimeZoomWidget* ZoomOf(uint8_t Mode) const {
        return dynamic_cast<TTimeZoomWidget*>(Zoom->Group->Members.at(Mode));
    }
};

} // namespace

TEST_F(ZoomFixture, ZoomTableShowsRatiosAndZoomAtTheDefault) {
    D->Activate();
    TTimeZoomWidget* widget = ZoomOf(smScope);
    widget->BuildTable(4096, {});
    ASSERT_EQ(widget->GetCount(), 4);
    EXPECT_EQ(widget->GetItemIndex(), 1);
    EXPECT_EQ(widget->GetValue(), 1.0);
    // The first call goes from entry 1 to the toggle entry 3, 5:1, and the second comes back, so
    // the table is at its default again before the texts are read.
    widget->DefaultAction();
    EXPECT_EQ(widget->GetValue(), 5.0) << "the toggle entry";
    widget->DefaultAction();
    EXPECT_EQ(widget->GetValue(), 1.0);
    const std::vector<std::string> texts = {"1:2", "ZOOM", "2:1", "5:1"};
    for (int32_t i = 0; i < 4; ++i) {
        widget->SetItemIndex(i);
        EXPECT_EQ(widget->GetName(), texts[static_cast<size_t>(i)]);
    }
    // A second start of the switch keeps the zoom widgets.
    Switch->Signal(evReset, false);
    EXPECT_EQ(ZoomOf(smScope), widget);
    EXPECT_EQ(Zoom->Group->Count(), ScopeModeCount);
    TTimeZoomWidget* band = ZoomOf(smBand);
    band->BuildTable(4096, {});
    // BAND keeps just the first entry of the table, 1:2, so its zoom is 0.5 and there is nothing
    // to step to.
    EXPECT_EQ(band->GetCount(), 1);
    EXPECT_EQ(band->GetValue(), 0.5);
}

TEST_F(ZoomFixture, EachModeKeepsItsSecondsPerDivisionAndZoom) {
    D->Activate();
    BuildTables({});
    for (uint8_t mode = 0; mode < ScopeModeCount; ++mode)
        ZoomOf(mode)->BuildTable(4096, {});
    Form.TimeFrame->Value->Next->click();
    ZoomOf(smScope)->SetItemIndex(2);
    Log->Heard.clear();
    // The index was set in code, so the test sends evChange itself to make the time base read the
    // widget. The value now differs from 1 and one evScale follows.
    ZoomOf(smScope)->Signal(evChange, false);
    EXPECT_EQ(Base->GetZoom(), 2.0);
    EXPECT_EQ(Log->Heard, std::vector<TActorEvent>{evScale});
    ZoomOf(smScope)->Signal(evChange, false);
    EXPECT_EQ(Log->Heard.size(), 1u) << "an equal zoom signals nothing";

    // Time and zoom are kept in the widgets of each mode, not in the time base: MIXED shows its
    // start entries, and going back to SCOPE restores the 100 us and 2:1 chosen above.
    SetMode(smMixed);
    EXPECT_DOUBLE_EQ(Base->GetSecondsPerDiv(), 50e-6);
    EXPECT_EQ(Base->GetZoom(), 1.0);
    SetMode(smScope);
    EXPECT_DOUBLE_EQ(Base->GetSecondsPerDiv(), 100e-6);
    EXPECT_EQ(Base->GetZoom(), 2.0);
}

// Gestures on the Value frame as the window gets them.
TEST_F(WidgetFixture, ValueFrameTakesDoubleClicksDragsAndSteps) {
    ASSERT_TRUE(ShowAndStart());
    BuildTables({});
    App.Idle();
    QWindow* window = Form.windowHandle();
    TFrameRange* value = Form.TimeFrame->Value;
    // Mouse events go to the form's window, so points on the display are mapped to the form's
    // coordinates.
    auto at = [&](int X) { return value->Display->mapTo(&Form, QPoint(X, 10)); };
    auto idle = [&] { App.Idle(); };

    // The gesture takes effect through the idle run, so the time is read after it. The double
    // click swaps 50 us with the toggle entry of 500 us.
    QTest::mouseDClick(window, Qt::LeftButton, {}, at(30));
    idle();
    EXPECT_DOUBLE_EQ(Base->GetSecondsPerDiv(), 500e-6) << "the toggle entry";
    QTest::mouseDClick(window, Qt::LeftButton, {}, at(30));
    idle();
    EXPECT_DOUBLE_EQ(Base->GetSecondsPerDiv(), 50e-6);

    QTest::mouseMove(window, at(30));
    idle();
    QTest::mousePress(window, Qt::LeftButton, {}, at(30));
    idle();
    // Moving from 30 to 55 halves 50 us to 25 us, which lies between the table's 20 and 50 us.
    // Next then goes to the nearest longer entry, 50 us, and not one entry beyond it.
    QTest::mouseMove(window, at(55));
    idle();
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(55));
    idle();
    EXPECT_NEAR(Base->GetSecondsPerDiv(), 25e-6, 1e-12) << "a 25 px drag to the right";
    value->Next->click();
    EXPECT_DOUBLE_EQ(Base->GetSecondsPerDiv(), 50e-6) << "back on the table";

    // Next stops at the last entry.
    for (int i = 0; i < 20; ++i)
        value->Next->click();
    // From 50 us, entry 5, the last entry 15 is ten clicks away; the other clicks must change
    // nothing.
    EXPECT_DOUBLE_EQ(Base->GetSecondsPerDiv(), 0.1);
    EXPECT_FALSE(value->Next->isEnabled());
    value->Prev->click();
    EXPECT_DOUBLE_EQ(Base->GetSecondsPerDiv(), 0.05);

    // A choice from the Display's menu.
    WidgetOf(smScope)->Menu->Item(2)->trigger();
    App.Idle();
    EXPECT_DOUBLE_EQ(Base->GetSecondsPerDiv(), 5e-6);
}

TEST_F(ZoomFixture, ScalePanelStepsAndToggles) {
    ASSERT_TRUE(ShowAndStart());
    for (uint8_t mode = 0; mode < ScopeModeCount; ++mode)
        ZoomOf(mode)->BuildTable(4096, {});
    App.Idle();
    TPanel* scale = Form.TimeFrame->Scale;
    QWindow* window = Form.windowHandle();
    auto at = [&](int X) { return scale->mapTo(&Form, QPoint(X, 10)); };
    TBinaryPalette* palette = nullptr;
    // This palette follows the zoom: enabled at the default entry, disabled at 5:1 and 2:1.
    for (TComponent* child : Zoom->GetComponents())
        if (auto* found = dynamic_cast<TBinaryPalette*>(child)) palette = found;
    ASSERT_NE(palette, nullptr);
    EXPECT_TRUE(palette->Enabled) << "entry 1 at the default zoom";

    // The middle of the panel lies outside the right third, whose clicks step up, so the double
    // click just toggles between entries 1 and 3.
    QTest::mouseDClick(window, Qt::LeftButton, {}, at(scale->width() / 2));
    App.Idle();
    EXPECT_EQ(Base->GetZoom(), 5.0) << "a double click toggles";
    EXPECT_EQ(scale->Caption(), "5:1");
    EXPECT_FALSE(palette->Enabled);
    QTest::mouseDClick(window, Qt::LeftButton, {}, at(scale->width() / 2));
    App.Idle();
    EXPECT_EQ(Base->GetZoom(), 1.0);
    EXPECT_EQ(scale->Caption(), "ZOOM");
    EXPECT_TRUE(palette->Enabled);

    QTest::mouseMove(window, at(scale->width() - 3));
    App.Idle();
    // Three pixels from the right edge is inside the stepping third, so one click moves from entry
    // 1, ZOOM, to entry 2, 2:1.
    QTest::mouseClick(window, Qt::LeftButton, {}, at(scale->width() - 3));
    App.Idle();
    EXPECT_EQ(Base->GetZoom(), 2.0) << "the right third steps up";
    EXPECT_EQ(scale->Caption(), "2:1");
    EXPECT_FALSE(palette->Enabled);
}
