#include "scope/Machine.h"

#include "kernel/ManualApplication.h"
#include "kernel/Number.h"
#include "kernel/SIUnit.h"
#include "scope/VirtualDevice.h"
#include "support/OwnedComponent.h"
#include "support/TestDirector.h"
#include "widgets/Colour.h"
#include "widgets/MainForm.h"
#include "widgets/TokenList.h"

#include <QAction>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// A main window with just the time frame that the run control binds to.
struct TTimeForm : TMainForm {
    TTimeForm() { TimeFrame = new TFrameTimeBase(this); }
};

struct MachineFixture : ::testing::Test {
    TManualApplication App;
    TTimeForm Form;
    TTestDirector* D = nullptr;
    TMachineControl* Control = nullptr;

    MachineFixture() {
        SetApplicationSeam(&App);
        D = Make<TTestDirector>(nullptr, 0);
        D->Form = &Form;
    }
    ~MachineFixture() override {
        TComponent::Free(D);
        SetApplicationSeam(nullptr);
    }

    void Start() {
        Control = Make<TMachineControl>(D, 0);
        D->Activate();
    }
    TClockWidget* RateWidget() const { return Control->Clock->RateWidget; }
    TFrameRateMonitor* Monitor() const { return RateWidget()->Monitor; }
    TSpeedButton* Trace() const { return Form.TimeFrame->TraceButton; }
    TSpeedButton* Repeat() const { return Form.TimeFrame->RepeatButton; }
    // The frame-rate menu's entry I, as the user picks it.
    void PickRate(int I) const { RateWidget()->Menu->Item(I)->trigger(); }
    // Frames until the run stops, at most Limit.
    int FramesUntilStop(int32_t RepeatLimit, int Limit = 1000) const {
        int n = 0;
        while (Control->State == 1 && n < Limit) {
            Control->FrameTaken(RepeatLimit);
            ++n;
        }
        return n;
    }
};

} // namespace

TEST_F(MachineFixture, ClockStartsAtFiveMillisecondsAndFiftyHertz) {
    Start();
    TFrameClock* clock = Control->Clock;
    EXPECT_EQ(clock->Index, 0);
    EXPECT_EQ(clock->GetInterval(), 5);
    EXPECT_TRUE(clock->RealTime);
    EXPECT_EQ(clock->Divider, 4);
    EXPECT_EQ(RateWidget()->GetItemIndex(), 5);
    EXPECT_EQ(RateWidget()->GetName(), "50 Hz");
    EXPECT_EQ(Control->TraceButton->Index, 0);
    EXPECT_EQ(Control->RepeatButton->Index, 0);
    EXPECT_EQ(Control->FollowedIndex, 4);

    ASSERT_EQ(RateWidget()->Menu->ItemCount(), 7);
    const char* const texts[] = {"1 Hz", "2 Hz", "5 Hz", "10 Hz", "20 Hz", "50 Hz", "100 Hz"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(RateWidget()->Menu->Item(i)->text().toStdString(), texts[i]);
    EXPECT_EQ(RateWidget()->Palette->Entries[0].Colour, 15);
    EXPECT_EQ(RateWidget()->Control, Form.TimeFrame->Frame);
    EXPECT_EQ(Trace()->toolTip(), "Start a new trace.");
    EXPECT_EQ(Repeat()->toolTip(), "Repeatitive trace enable.");
    EXPECT_EQ(Trace()->text(), "TRACE");
    EXPECT_EQ(Repeat()->text(), "REPEAT");
}

TEST_F(MachineFixture, DividerFollowsTheChosenRate) {
    Start();
    struct TCase {
        int Entry;
        int32_t Divider;
        double Nominal;
    };
    const TCase cases[] = {{6, 2, 100}, {4, 10, 20}, {0, 200, 1}, {3, 20, 10}, {5, 4, 50}};
    for (const TCase& c : cases) {
        PickRate(c.Entry);
        EXPECT_EQ(Control->Clock->Divider, c.Divider) << c.Entry;
        EXPECT_DOUBLE_EQ(Monitor()->Record(1).Rate, c.Nominal) << c.Entry;
    }
}

TEST_F(MachineFixture, ARateOfZeroOrNotFiniteKeepsTheDivider) {
    Start();
    PickRate(4);
    ASSERT_EQ(Control->Clock->Divider, 10);
    // A free value, unbounded, as no entry of the table gives it.
    RateWidget()->Table->Maximum = std::numeric_limits<double>::infinity();
    for (double bad : {0.0, -5.0, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
        RateWidget()->Table->TableInUse = false;
        RateWidget()->Table->Value = bad;
        RateWidget()->Signal(evChange, true);
        EXPECT_EQ(Control->Clock->Divider, 10) << bad;
    }
}

TEST_F(MachineFixture, RepeatDownAtStartRunsWithoutEndOnADeviceWithoutALimit) {
    Start();
    EXPECT_TRUE(Repeat()->Down());
    EXPECT_TRUE(Trace()->Down());
    EXPECT_TRUE(Control->RepeatOn);
    EXPECT_EQ(Control->State, 1);
    EXPECT_EQ(FramesUntilStop(0), 1000);
    EXPECT_EQ(Control->FrameCount, 1000);
    EXPECT_TRUE(Trace()->Down());
}

TEST_F(MachineFixture, WithoutRepeatTraceGivesOneFrame) {
    Start();
    Repeat()->click();
    EXPECT_FALSE(Control->RepeatOn);
    // The repeated run in progress stops on its next frame.
    EXPECT_EQ(FramesUntilStop(0), 1);
    EXPECT_FALSE(Trace()->Down());
    for (int run = 0; run < 3; ++run) {
        Trace()->click();
        EXPECT_TRUE(Trace()->Down());
        EXPECT_EQ(Control->State, 1);
        EXPECT_EQ(FramesUntilStop(0), 1) << run;
        EXPECT_FALSE(Trace()->Down());
    }
    // TRACE up stops a run before its frame.
    Trace()->click();
    Trace()->click();
    EXPECT_EQ(Control->State, 0);
    // REPEAT down again starts a repeated run at once.
    Repeat()->click();
    EXPECT_TRUE(Trace()->Down());
    EXPECT_EQ(Control->State, 1);
    EXPECT_EQ(FramesUntilStop(0), 1000);
}

// The limit is learnt on the first frame of the device, so the first run makes one more.
TEST_F(MachineFixture, ALimitOfFiftyStopsTheFirstRunAfter51FramesAndLaterOnesAfter50) {
    Start();
    EXPECT_EQ(FramesUntilStop(50), 51);
    EXPECT_FALSE(Trace()->Down());
    EXPECT_EQ(Control->FrameCount, 51);
    for (int run = 0; run < 2; ++run) {
        Trace()->click();
        EXPECT_EQ(FramesUntilStop(50), 50) << run;
        EXPECT_EQ(Control->FrameCount, 50);
    }
    // Frames outside a run only keep the limit.
    Control->FrameTaken(7);
    EXPECT_EQ(Control->RepeatCount, 7);
    EXPECT_EQ(Control->FrameCount, 50);
}

TEST_F(MachineFixture, FollowedIndexComesFromTheMachineModeAndTheSelectedDevice) {
    auto* mode = Make<TMachineMode>(D, 2);
    auto* device = Make<TScriptDevice>(D, 6);
    Start();
    EXPECT_EQ(Control->FollowedIndex, 4);
    mode->SetState(2, false);
    EXPECT_EQ(Control->FollowedIndex, 2);
    mode->SetState(0, false);
    EXPECT_EQ(Control->FollowedIndex, 4);
    D->Notify(device, evSelect);
    EXPECT_EQ(Control->FollowedIndex, 6);
    mode->SetState(2, false);
    EXPECT_EQ(Control->FollowedIndex, 2);
    // Recording and live follow the device selected last, not the first device.
    for (int32_t state : {1, 0}) {
        mode->SetState(state, false);
        EXPECT_EQ(Control->FollowedIndex, 6) << state;
    }
}

TEST_F(MachineFixture, FrameBufferFollowsTheMachineModeAndTheRunState) {
    auto* mode = Make<TMachineMode>(D, 2);
    auto* buffer = TFrameBuffer::CreateFollowing(D, 2, 0);
    EXPECT_EQ(buffer->Index, 2);
    EXPECT_EQ(buffer->ControlIndex, 0);
    Start();
    EXPECT_TRUE(buffer->Enabled);
    struct TCase {
        int32_t Mode;
        int32_t State;
    };
    for (const TCase& c : {TCase{1, 6}, TCase{2, 7}, TCase{5, 7}, TCase{0, 0}, TCase{-1, 0}}) {
        mode->SetState(c.Mode, false);
        EXPECT_EQ(buffer->State, c.State) << c.Mode;
    }
    Repeat()->click();
    FramesUntilStop(0);
    EXPECT_FALSE(buffer->Enabled);
    Trace()->click();
    EXPECT_TRUE(buffer->Enabled);
    FramesUntilStop(0);
    EXPECT_FALSE(buffer->Enabled);

    // A buffer that follows another run control stays as it is.
    auto* other = TFrameBuffer::CreateFollowing(D, 3, 1);
    other->Activate();
    Trace()->click();
    EXPECT_TRUE(buffer->Enabled);
    EXPECT_FALSE(other->Enabled);
}

TEST(FrameRateMonitor, AFrameAtTheShownRateChangesNothing) {
    TManualApplication app;
    SetApplicationSeam(&app);
    auto director = MakeOwned<TTestDirector>(0);
    auto* monitor = Make<TFrameRateMonitor>(director.get(), 0);
    auto& r = monitor->Record(2);
    r.Rate = r.Shown = 50;
    app.Run(1'000'000, false);
    r.Last = app.NowMicroseconds() - 20'000;
    EXPECT_FALSE(monitor->Measure(2));
    EXPECT_DOUBLE_EQ(r.Rate, 50);
    EXPECT_EQ(r.Last, app.NowMicroseconds());

    // 100 Hz for one frame moves the rate to 51: more than 1 %, reported once.
    app.Run(10'000, false);
    EXPECT_TRUE(monitor->Measure(2));
    EXPECT_DOUBLE_EQ(r.Rate, 51);
    EXPECT_DOUBLE_EQ(r.Shown, 51);
    app.Run(20'000, false);
    EXPECT_FALSE(monitor->Measure(2));
    EXPECT_DOUBLE_EQ(r.Shown, 51);

    // A second frame within a microsecond is ignored.
    const double rate = r.Rate;
    app.Run(1, false);
    EXPECT_FALSE(monitor->Measure(2));
    EXPECT_FALSE(monitor->Measure(2));
    EXPECT_DOUBLE_EQ(r.Rate, rate);

    // Slow rates smooth over two frames.
    auto& slow = monitor->Record(3);
    slow.Last = app.NowMicroseconds();
    app.Run(1'000'000, false);
    EXPECT_TRUE(monitor->Measure(3));
    EXPECT_DOUBLE_EQ(slow.Rate, 0.5);
    SetApplicationSeam(nullptr);
}

TEST(FrameRateMonitor, NameIsTheTruncatedRate) {
    auto director = MakeOwned<TTestDirector>(0);
    auto* monitor = Make<TFrameRateMonitor>(director.get(), 0);
    struct TCase {
        double Rate;
        const char* Name;
    };
    for (const TCase& c : {TCase{50, "50 Hz"}, TCase{49.9, "49 Hz"}, TCase{0.7, "0 Hz"},
                           TCase{1234.5, "1.23E3 Hz"}}) {
        monitor->Record(1).Rate = c.Rate;
        EXPECT_EQ(monitor->GetName(), c.Name) << c.Rate;
    }
}

TEST_F(MachineFixture, MonitorChoosesItsRecordByRunStateAndMachineMode) {
    auto* mode = Make<TMachineMode>(D, 2);
    auto* buffer = TFrameBuffer::CreateFollowing(D, 2, 0);
    Start();
    Repeat()->click();
    FramesUntilStop(0);
    struct TCase {
        bool Running;
        int32_t Mode;
        int Record;
    };
    const TCase cases[] = {{false, 0, 1}, {false, 1, 1}, {false, 2, 1}, {true, 0, 2},
                           {true, 1, 3},  {true, 2, 4},  {true, 3, 1}};
    for (const TCase& c : cases) {
        mode->SetState(c.Mode, false);
        if ((Control->State == 1) != c.Running) Trace()->click();
        ASSERT_EQ(Control->State == 1, c.Running);
        EXPECT_EQ(Monitor()->Flag, c.Running);
        EXPECT_EQ(Monitor()->MachineMode, c.Mode);
        EXPECT_EQ(Monitor()->CurrentRecord(), c.Record) << c.Running << c.Mode;
    }

    // Frames of the buffer count while recording or replaying, into the current record.
    mode->SetState(1, false);
    for (int i = 0; i < 400; ++i) {
        App.Run(20'000, false);
        buffer->Signal(evUpdate, false);
    }
    EXPECT_NEAR(Monitor()->Record(3).Rate, 50, 1);
    EXPECT_EQ(Monitor()->Record(2).Last, 0);
    // The panel shows the rate last reported.
    EXPECT_EQ(ControlCaption(Form.TimeFrame->Frame).toStdString(),
              FloatToText(std::trunc(Monitor()->Record(3).Shown), 3) + " Hz");
    mode->SetState(0, false);
    App.Run(20'000, false);
    const int64_t last = Monitor()->Record(3).Last;
    buffer->Signal(evUpdate, false);
    EXPECT_EQ(Monitor()->Record(3).Last, last);
    EXPECT_EQ(Monitor()->Record(2).Last, 0);
}
