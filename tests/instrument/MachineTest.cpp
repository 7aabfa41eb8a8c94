#include "scope/Machine.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrManager.h"
#include "kernel/ManualApplication.h"
#include "kernel/Number.h"
#include "kernel/SIUnit.h"
#include "link/KyrLink.h"
#include "scope/CaptureDevice.h"
#include "scope/Engine.h"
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
#include <memory>
#include <string>

namespace {

// A main window with just the time frame that the run control binds to.
struct TTimeForm : TMainForm {
    TTimeForm() { TimeFrame = new TFrameTimeBase(this); }
};

struct MachineFixture : ::testing::Test {
    TManualApplication App;
    TTimeForm Form;
    TOwned<TKyrManager> Drivers = MakeOwned<TKyrManager>();
    TKyrLink ServerLink{TKyrLinkSpec("UDP:SERVER")};
    TKorvane ServerDriver{&ServerLink, 6};
    TTestDirector* D = nullptr;
    TMachineControl* Control = nullptr;

    MachineFixture() {
        SetApplicationSeam(&App);
        D = Make<TTestDirector>(nullptr, 0);
        D->Form = &Form;
    }
    // The devices go before the drivers they were given.
    ~MachineFixture() override {
        TComponent::Free(D);
        SetApplicationSeam(nullptr);
    }

    // Simulated devices, numbered from 4 as the scan found them.
    TKorvaneDevice* Simulated(const std::string& Spec, int32_t Index) {
        if (Drivers->ScanDevices(10, Spec, true) != 1) return nullptr;
        return TKorvaneDevice::CreateForDriver(D, Index, Drivers->GetDevice(0));
    }
    // A device on a built-in server link, which allows 50 repeated frames.
    TKorvaneDevice* Server(int32_t Index) {
        return TKorvaneDevice::CreateForDriver(D, Index, &ServerDriver);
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
    // The engine published a frame, which the device hands on through its notifier.
    static void Frame(TKorvaneDevice* Device) { Device->Engine->Signal(evValue, true); }
    // Frames of Device until the run stops, at most Limit.
    int FramesUntilStop(TKorvaneDevice* Device, int Limit = 200) const {
        int n = 0;
        while (Control->State == 1 && n < Limit) {
            Frame(Device);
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

TEST_F(MachineFixture, DividerAndTheEnginesTimeOutFollowTheChosenRate) {
    TKorvaneDevice* device = Server(4);
    Start();
    EXPECT_EQ(device->Engine->TimeOut, 20);
    struct TCase {
        int Entry;
        int32_t Divider;
        double Nominal;
    };
    const TCase cases[] = {{3, 20, 10}, {6, 2, 100}, {4, 10, 20}, {0, 200, 1}, {5, 4, 50}};
    for (const TCase& c : cases) {
        PickRate(c.Entry);
        EXPECT_EQ(Control->Clock->Divider, c.Divider) << c.Entry;
        EXPECT_EQ(device->Engine->TimeOut, 5 * c.Divider) << c.Entry;
        EXPECT_DOUBLE_EQ(Monitor()->Record(1).Rate, c.Nominal) << c.Entry;
    }
}

TEST_F(MachineFixture, SelectingTheSimulatedDeviceLimitsTheRateTo20Hz) {
    TKorvaneDevice* server = Server(4);
    TKorvaneDevice* simulated = Simulated("NIL:QM010803", 5);
    Start();
    PickRate(6);
    server->Signal(evSelect, false);
    EXPECT_EQ(RateWidget()->GetItemIndex(), 6);
    simulated->Signal(evSelect, false);
    EXPECT_EQ(RateWidget()->GetItemIndex(), 4);
    EXPECT_EQ(RateWidget()->GetName(), "20 Hz");
    EXPECT_EQ(Control->Clock->Divider, 10);
    EXPECT_EQ(simulated->Engine->TimeOut, 50);
    // Slower rates stay.
    PickRate(2);
    simulated->Signal(evSelect, false);
    EXPECT_EQ(Control->Clock->Divider, 40);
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
    TKorvaneDevice* device = Simulated("NIL:QM010803", 4);
    Start();
    EXPECT_TRUE(Repeat()->Down());
    EXPECT_TRUE(Trace()->Down());
    EXPECT_TRUE(Control->RepeatOn);
    EXPECT_EQ(Control->State, 1);
    EXPECT_EQ(FramesUntilStop(device), 200);
    EXPECT_EQ(Control->FrameCount, 200);
    EXPECT_EQ(Control->RepeatCount, 0);
    EXPECT_TRUE(Trace()->Down());
}

TEST_F(MachineFixture, WithoutRepeatTraceGivesOneFrame) {
    TKorvaneDevice* device = Simulated("NIL:QM010803", 4);
    Start();
    Repeat()->click();
    EXPECT_FALSE(Control->RepeatOn);
    // The repeated run in progress stops on its next frame.
    EXPECT_EQ(FramesUntilStop(device), 1);
    EXPECT_FALSE(Trace()->Down());
    for (int run = 0; run < 3; ++run) {
        Trace()->click();
        EXPECT_TRUE(Trace()->Down());
        EXPECT_EQ(Control->State, 1);
        EXPECT_EQ(FramesUntilStop(device), 1) << run;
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
    EXPECT_EQ(FramesUntilStop(device), 200);
}

// The limit is learnt on the first frame of the device, so the first run makes one more.
TEST_F(MachineFixture, ALimitOfFiftyStopsTheFirstRunAfter51FramesAndLaterOnesAfter50) {
    TKorvaneDevice* device = Server(4);
    Start();
    EXPECT_EQ(FramesUntilStop(device), 51);
    EXPECT_FALSE(Trace()->Down());
    EXPECT_EQ(Control->FrameCount, 51);
    EXPECT_EQ(Control->RepeatCount, 50);
    for (int run = 0; run < 2; ++run) {
        Trace()->click();
        EXPECT_EQ(FramesUntilStop(device), 50) << run;
        EXPECT_EQ(Control->FrameCount, 50);
    }
    // Frames outside a run are not counted.
    Frame(device);
    EXPECT_EQ(Control->FrameCount, 50);
}

// A single trace on the second device stops on that device's frame, not on the first's.
TEST_F(MachineFixture, OnlyTheFollowedDevicesFramesCount) {
    auto* mode = Make<TMachineMode>(D, 2);
    TKorvaneDevice* first = Simulated("NIL:QM010803", 4);
    TKorvaneDevice* second = Server(5);
    Start();
    Repeat()->click();
    EXPECT_EQ(FramesUntilStop(first), 1);
    EXPECT_EQ(Control->FollowedIndex, 4);

    second->Signal(evSelect, false);
    EXPECT_EQ(Control->FollowedIndex, 5);
    Trace()->click();
    Frame(first);
    EXPECT_EQ(Control->State, 1);
    Frame(second);
    EXPECT_EQ(Control->State, 0);

    // Replay follows the frame buffer; recording and live the device selected last.
    mode->SetState(2, false);
    EXPECT_EQ(Control->FollowedIndex, 2);
    Trace()->click();
    Frame(second);
    EXPECT_EQ(Control->State, 1);
    for (int32_t state : {1, 0}) {
        mode->SetState(state, false);
        EXPECT_EQ(Control->FollowedIndex, 5) << state;
    }
    Frame(second);
    EXPECT_EQ(Control->State, 0);
    first->Signal(evSelect, false);
    EXPECT_EQ(Control->FollowedIndex, 4);
}

TEST_F(MachineFixture, FrameBufferFollowsTheMachineModeAndTheRunState) {
    auto* mode = Make<TMachineMode>(D, 2);
    auto* buffer = TFrameBuffer::CreateFollowing(D, 2, 0);
    TKorvaneDevice* device = Simulated("NIL:QM010803", 4);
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
    FramesUntilStop(device);
    EXPECT_FALSE(buffer->Enabled);
    Trace()->click();
    EXPECT_TRUE(buffer->Enabled);
    FramesUntilStop(device);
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
    TKorvaneDevice* device = Simulated("NIL:QM010803", 4);
    Start();
    Repeat()->click();
    FramesUntilStop(device);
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

    // The device's frames, in any mode, count into record 2, shown while running live. REPEAT
    // down does not lengthen the single trace under way.
    Repeat()->click();
    EXPECT_EQ(FramesUntilStop(device), 1);
    Trace()->click();
    ASSERT_EQ(Control->State, 1);
    for (int i = 0; i < 400; ++i) {
        App.Run(40'000, false);
        Frame(device);
    }
    EXPECT_NEAR(Monitor()->Record(2).Rate, 25, 0.5);
    EXPECT_EQ(Monitor()->Record(3).Last, last);
    EXPECT_EQ(ControlCaption(Form.TimeFrame->Frame).toStdString(),
              FloatToText(std::trunc(Monitor()->Record(2).Shown), 3) + " Hz");
    // A device that stops sending leaves the last rate on show.
    const std::string shown = ControlCaption(Form.TimeFrame->Frame).toStdString();
    App.Run(2'000'000, false);
    EXPECT_EQ(ControlCaption(Form.TimeFrame->Frame).toStdString(), shown);
    EXPECT_EQ(Control->State, 1);
}
