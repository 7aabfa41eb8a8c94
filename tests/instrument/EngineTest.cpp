/*
 * Drives a capture engine tick by tick against a scripted driver and checks its statuses, its
 * events and what it asked of the driver. A test plays the device by writing the driver's State,
 * then ticks so that the engine sees the outcome; Take stands for the device accepting the
 * published frame. Some tests use the fixture's engine on the frame clock, others a local engine
 * stepped by direct evRefresh updates, with CycleSeen set by hand where a cycle is needed. A
 * driver must be given through BuildRequests before anything can start. Local engines are freed
 * while their driver is still alive.
 */
#include "acquisition/KyrAnalog.h"
#include "instrument/EngineSupport.h"
#include "scope/CaptureTrigger.h"

#include <array>
#include <string>
#include <vector>

namespace {

using TMasks = std::array<int32_t, 5>;

// Capability numbers to force on a model; those in neither list keep the model's own value. Off is
// applied last, so a number in both lists ends up cleared. Apply it before BuildRequests, which
// picks request modes and source masks by capability.
struct Capabilities {
    std::vector<int> On, Off;
    void Apply(TKyrModel& Model) const {
        for (int n : On)
            Model.Capabilities.set(static_cast<size_t>(n));
        for (int n : Off)
            Model.Capabilities.reset(static_cast<size_t>(n));
    }
};

// A trigger of the capture trigger's kind, owned by the test.
TOwned<TKyrTrigger> RealTrigger(TKyrModel* Model) {
    return TOwned<TKyrTrigger>(CreateTrigger(nullptr, TKyrTriggerClass::Any, Model, 2));
}

} // namespace

TEST_F(EngineFixture, CreationValues) {
    EXPECT_EQ(E->TimeOut, 1000);
    // 0xE0 sets bits 5, 6 and 7. SCAN's request mode is 5, which is why StepTimeout expects a
    // bounded wait for it without AUTO or REPEAT.
    EXPECT_EQ(E->FreeRunModes, 0xE0u);
    for (const TCaptureSlot& slot : E->Slots)
        EXPECT_EQ(slot.Rate, 1.0e10);
    EXPECT_EQ(E->GetRequest(), nullptr);
    // Without a driver a tick does nothing.
    Tick();
    EXPECT_TRUE(E->Statuses.empty());
}

// Each row builds a fresh engine, because the choices are made once, at build. The slot number and
// the request mode are different scales: LOGIC is slot 3 with request mode 4, SCAN slot 7 with
// request mode 5.
TEST_F(EngineFixture, BuildRequestsByCapability) {
    struct Case {
        std::string Name;
        Capabilities Has;
        int32_t Slot;
        uint8_t RequestMode;
        // Source bits indexed by data mode 0 to 4. In each row the last mask is the union of the
        // two before it, for example 24 | 4 = 28 and 454 | 474 = 478.
        TMasks Masks;
    };
    // Either of capabilities 5 and 6 is enough for CHOP to get request mode 1. Without both it
    // gets mode 2, and data modes 3 and 4 fall back to the mask of data mode 2.
    const std::vector<Case> cases = {
        {"SCOPE", {{}, {}}, 0, 0, {1, 2, 4, 24, 28}},
        {"CHOP with capability 5", {{5}, {6}}, 1, 1, {1, 2, 4, 24, 28}},
        {"CHOP with capability 6", {{6}, {5}}, 1, 1, {1, 2, 4, 24, 28}},
        {"CHOP without 5 and 6", {{}, {5, 6}}, 1, 2, {1, 2, 4, 4, 4}},
        {"MIXED with 15", {{15}, {}}, 2, 3, {33, 66, 454, 474, 478}},
        {"MIXED without 15", {{}, {15}}, 2, 3, {33, 33, 33, 33, 33}},
        {"LOGIC", {{}, {}}, 3, 4, {32, 64, 448, 448, 448}},
        {"WAVE", {{}, {}}, 4, 7, {1, 2, 4, 24, 28}},
        {"BAND", {{}, {}}, 5, 0, {1, 2, 4, 24, 28}},
        {"SSO", {{}, {}}, 6, 0, {1, 2, 4, 24, 28}},
        {"SCAN", {{}, {}}, 7, 5, {33, 66, 452, 408, 476}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedDriver driver(6);
        c.Has.Apply(*driver.Model);
        TCaptureEngine* engine = Another(driver);
        // The slot is read without a SetState to it, so one BuildRequests call has to fill the
        // slots of the other modes as well as the current one.
        const TCaptureSlot& slot = engine->Slots[static_cast<size_t>(c.Slot)];
        ASSERT_NE(slot.Request, nullptr);
        ASSERT_NE(slot.Result, nullptr);
        EXPECT_EQ(slot.Request->FMode, c.RequestMode);
        EXPECT_EQ(slot.SourceMasks, c.Masks);
        EXPECT_EQ(slot.Request->FWave, engine->WaveTable);
        EXPECT_EQ(slot.Request->FTrigger, engine->DefaultTrigger);
        EXPECT_EQ(engine->Trigger, engine->DefaultTrigger);
        // A second driver is refused.
        TScriptedDriver other(6);
        engine->BuildRequests(&other);
        EXPECT_EQ(engine->GetDriver(), &driver);
        TComponent::Free(engine);
    }
}

// A refused mode ends as state 0, not as the previous state or an error. Numbers outside 0 to 7
// are treated the same way.
TEST_F(EngineFixture, SetStateRefusesModesWithoutCapability) {
    struct Case {
        std::string Name;
        Capabilities Has;
        int32_t Wanted, Got;
    };
    // Rows that need one of two capabilities also switch the other off, so the model's own
    // defaults cannot decide the outcome. LOGIC passes with either 25 or 33.
    const std::vector<Case> cases = {
        {"CHOP with 4", {{4}, {}}, 1, 1},
        {"CHOP without 4", {{}, {4}}, 1, 0},
        {"SCAN with 32", {{32}, {}}, 7, 7},
        {"SCAN without 32", {{}, {32}}, 7, 0},
        {"LOGIC with 25", {{25}, {33}}, 3, 3},
        {"LOGIC with 33", {{33}, {25}}, 3, 3},
        {"LOGIC without 25 and 33", {{}, {25, 33}}, 3, 0},
        {"MIXED always", {{}, {4, 25, 32, 33}}, 2, 2},
        {"outside the modes", {{}, {}}, 8, 0},
        {"negative", {{}, {}}, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedDriver driver(6);
        c.Has.Apply(*driver.Model);
        TCaptureEngine* engine = Another(driver);
        engine->SetState(c.Wanted, false);
        EXPECT_EQ(engine->State, c.Got);
        TComponent::Free(engine);
    }
}

TEST_F(EngineFixture, DataModeAndSumCount) {
    Build();
    struct Case {
        uint8_t DataMode;
        int32_t SumCount;
    };
    for (const Case& c : std::vector<Case>{{0, 1}, {1, 1}, {2, 256}, {3, 256}, {4, 256}}) {
        SCOPED_TRACE(int{c.DataMode});
        E->DataMode = c.DataMode;
        // DataMode is written as a plain field, so the sum count in the request has to be brought
        // up to date by this call. Data modes 0 and 1 give 1, the higher ones 256.
        E->UpdateSumCount();
        EXPECT_EQ(E->GetRequest()->FSumCount, c.SumCount);
        EXPECT_EQ(E->GetDataMode(), c.DataMode);
        EXPECT_EQ(E->GetSourceMask(), static_cast<uint32_t>(E->Slots[0].SourceMasks[c.DataMode]));
    }

    // Model 16 with the analog input in mode 1: RAW DATA whatever was chosen.
    for (int32_t model : {16, 6}) {
        SCOPED_TRACE(model);
        TScriptedDriver driver(model);
        TCaptureEngine* engine = Another(driver);
        TKyrRequest* request = engine->GetRequest();
        request->FAnalog = CreateAnalogInput(request, driver.Model.get());
        request->FAnalog->SetMode(1);
        engine->DataMode = 3;
        // The stored DataMode stays 3; only the effective mode reads as 0. That is why 3 comes
        // back below once the analog input leaves mode 1, with no need to choose it again.
        EXPECT_EQ(engine->GetDataMode(), model == 16 ? 0 : 3);
        engine->UpdateSumCount();
        EXPECT_EQ(request->FSumCount, model == 16 ? 1 : 256);
        request->FAnalog->SetMode(0);
        EXPECT_EQ(engine->GetDataMode(), 3);
        TComponent::Free(engine);
    }
}

TEST_F(EngineFixture, StepTimeout) {
    Build();
    Clock->Interval = 20;
    Clock->Divider = 7;
    // The engine recomputes its time-out on the clock's evValue: Interval 20 times Divider 7 gives
    // 140 in place of the initial 1000.
    Clock->Signal(evValue, false);
    EXPECT_EQ(E->TimeOut, 140);
    struct Case {
        std::string Name;
        uint8_t Status;
        int32_t Scope;
        bool Auto, Repeat;
        int32_t Expected;
    };
    // Only status 2 depends on the settings. AUTO wins over REPEAT and waits 140; REPEAT alone
    // adds 1000, giving 1140; with neither, the wait is unbounded, the largest int32. The other
    // statuses give 1000 even though TimeOut is now 140.
    const std::vector<Case> cases = {
        {"started, free-run SCAN request mode", 2, 7, false, false, 140},
        {"started, AUTO", 2, 0, true, false, 140},
        {"started, AUTO and REPEAT", 2, 0, true, true, 140},
        {"started, REPEAT", 2, 0, false, true, 1140},
        {"started, waiting for the trigger", 2, 0, false, false, 2147483647},
        {"prepared", 3, 0, false, false, 1000},
        {"idle", 0, 7, true, true, 1000},
        {"taken", 8, 0, false, false, 1000},
    };
    // Without capability 32 SetState(7) would fall back to state 0, and the SCAN row would test
    // the wrong request mode.
    Driver.Model->Capabilities.set(32);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        E->SetState(c.Scope, false);
        // The status is written to the field directly, so each row gets its status without running
        // a capture to reach it.
        E->Status = c.Status;
        E->SetAuto(c.Auto);
        E->SetRepeat(c.Repeat);
        EXPECT_EQ(E->StepTimeout(), c.Expected);
    }
}

// Follows one repeated frame: 2 when started, 3 once the driver reads, 4 when published, 8 when
// taken, then 0 and 2 again within the one tick that starts the next capture.
TEST_F(EngineFixture, StatusesOfOneFrame) {
    Started(true);
    EXPECT_EQ(Driver.Prepares, std::vector<bool>{true});
    EXPECT_EQ(Driver.Steps, 1);
    EXPECT_EQ(Driver.State, dsAcquire);
    Driver.State = dsRead;
    Tick();
    Driver.State = dsDone;
    Tick();
    EXPECT_EQ(Events->Count(evValue), 1u);
    EXPECT_EQ(Driver.Copies, 1);
    // Publishing puts the driver back to idle, so what holds back the next start is the frame
    // still being out, not a busy driver.
    EXPECT_EQ(Driver.State, dsIdle);
    // Published and not yet taken: nothing starts.
    Tick();
    Tick();
    EXPECT_EQ(Driver.Prepares.size(), 1u);
    Take();
    Tick();
    EXPECT_EQ(E->Statuses, (std::vector<int32_t>{2, 3, 4, 8, 0, 2}));
    EXPECT_EQ(Driver.Prepares.size(), 2u);
    EXPECT_EQ(Events->Count(evIdle), 1u);
}

TEST_F(EngineFixture, FrameNeverTakenCountsAsTakenAfterOneSecond) {
    Started(true);
    Driver.State = dsDone;
    Tick();
    // The two stalls add up to 1,000,000 microseconds. At 999,000 the frame must still count as
    // out, which pins the limit from below.
    App.Stall(999000);
    Tick();
    EXPECT_EQ(E->Status, 4);
    App.Stall(1000);
    Tick();
    EXPECT_EQ(Driver.Prepares.size(), 2u);
}

TEST_F(EngineFixture, RepeatedStartsWaitForTheCycle) {
    Build();
    Run(true);
    // A repeated run does not start without a cycle. A single run does, as
    // SingleTraceStopsAfterOneFrame shows.
    Tick(false);
    EXPECT_TRUE(Driver.Prepares.empty());
    Tick(true);
    ASSERT_EQ(Driver.Prepares.size(), 1u);
    Publish();
    Take();
    Tick(false);
    Tick(false);
    EXPECT_EQ(Driver.Prepares.size(), 1u);
    Tick(true);
    EXPECT_EQ(Driver.Prepares, (std::vector<bool>{true, true}));
    // A cycle seen while the frame was out counts.
    Driver.State = dsDone;
    // The tick that publishes also carries the cycle. It has to be remembered until the frame is
    // taken, since the next tick brings none and must still start the third capture.
    Tick(true);
    Take();
    Tick(false);
    EXPECT_EQ(Driver.Prepares.size(), 3u);
}

TEST_F(EngineFixture, SingleTraceStopsAfterOneFrame) {
    Build();
    Run(false);
    Tick(false);
    ASSERT_EQ(Driver.Prepares, std::vector<bool>{true});
    Publish();
    EXPECT_EQ(Events->Count(evValue), 1u);
    // Running ends on publication, before the device takes the frame. The ticks after Take all
    // carry a cycle, and still nothing may start.
    EXPECT_FALSE(E->IsRunning());
    EXPECT_EQ(Driver.Stops, 1);
    Take();
    for (int i = 0; i < 3; ++i)
        Tick();
    EXPECT_EQ(Driver.Prepares.size(), 1u);
    EXPECT_EQ(Events->Count(evValue), 1u);
}

TEST_F(EngineFixture, ChangeDuringAnUnboundedWaitAborts) {
    Build();
    Run(false);
    Tick();
    // With neither AUTO nor REPEAT the step never times out by itself, so a changed request could
    // not reach the device unless the engine broke the wait.
    EXPECT_EQ(Driver.LastTimeout, 2147483647u);
    Tick();
    EXPECT_EQ(E->Status, 2);
    E->MarkChanged(true);
    // The abort takes two ticks: this one only moves the status to 6, the next one calls the
    // driver's Abort.
    Tick();
    EXPECT_EQ(E->Status, 6);
    EXPECT_EQ(Driver.Aborts, 0);
    Tick();
    EXPECT_EQ(Driver.Aborts, 1);
    // A step still finishing keeps the abort pending until its outcome.
    Driver.State = dsRead;
    Tick();
    EXPECT_EQ(E->Status, 6);
    // The driver reports the end of the abort. The engine then sends evTimeOut, resyncs and idles
    // the driver, but keeps status 6 until the following tick.
    Driver.State = dsFailAbort;
    Tick();
    EXPECT_EQ(Events->Count(evTimeOut), 1u);
    EXPECT_EQ(Driver.Resyncs, 1);
    EXPECT_EQ(Driver.State, dsIdle);
    EXPECT_EQ(E->Status, 6);
    // The abort was the engine's own: no stall.
    EXPECT_FALSE(E->Stalled);
    // The next tick clears the abort and starts again with the changed request.
    const size_t requests = Driver.Requests.size();
    Tick();
    EXPECT_EQ(E->Statuses, (std::vector<int32_t>{2, 6, 0, 2}));
    EXPECT_EQ(Driver.Requests.size(), requests + 1);
}

// A bounded wait ends by itself, so a change alone lets the step run on in status 2. Only a change
// marked as a restart breaks it off with status 6.
TEST_F(EngineFixture, RestartAbortsABoundedWait) {
    for (bool restart : {false, true}) {
        SCOPED_TRACE(restart);
        TScriptedDriver driver(6);
        TCaptureEngine* engine = Make<TCaptureEngine>(D, 4);
        engine->BuildRequests(&driver);
        engine->SetEnabled(true);
        engine->SetRunning(true);
        engine->SetRepeat(true);
        engine->CycleSeen = true;
        engine->Update(engine, evRefresh);
        ASSERT_EQ(engine->Status, 2);
        // The initial TimeOut of 1000 plus the 1000 added for REPEAT.
        EXPECT_EQ(driver.LastTimeout, 2000u);
        engine->MarkChanged(true);
        engine->MarkRestart(restart);
        engine->Update(engine, evRefresh);
        EXPECT_EQ(engine->Status, restart ? 6 : 2);
        EXPECT_FALSE(engine->IsRestart());
        TComponent::Free(engine);
    }
}

TEST_F(EngineFixture, AutoFallsBackToOneFreeRunningCapture) {
    // On a real link the time-out below would stall the engine, and the free-running capture could
    // not go out on a tick without a cycle.
    Driver.Simulated = true;
    Build();
    TOwned<TKyrTrigger> real = RealTrigger(Driver.Model.get());
    E->Trigger = real.get();
    E->GetRequest()->SetTrigger(real.get());
    E->MarkChanged(true);
    E->SetAuto(true);
    Run(true);
    Tick();
    EXPECT_TRUE(Driver.LastAuto);
    EXPECT_TRUE(E->Triggered);
    Driver.State = dsFailTimeOut;
    Tick(false);
    EXPECT_EQ(Events->Count(evTimeOut), 1u);
    EXPECT_EQ(Driver.Resyncs, 1);
    // The free-running capture went out at once, with the default trigger.
    EXPECT_EQ(Driver.StepTriggers,
              (std::vector<const TKyrTrigger*>{real.get(), E->DefaultTrigger}));
    // Triggered tells which kind of capture is out: false for the free-running one. The request
    // already holds the real trigger again at this point, so the next cycle waits for it.
    EXPECT_FALSE(E->Triggered);
    EXPECT_EQ(E->GetRequest()->FTrigger, real.get());
    Publish();
    Take();
    Tick(true);
    EXPECT_EQ(Driver.StepTriggers,
              (std::vector<const TKyrTrigger*>{real.get(), E->DefaultTrigger, real.get()}));
    EXPECT_TRUE(E->Triggered);
}

// Unlike a time-out, an abort starts no free-running capture in spite of AUTO: the request keeps
// its trigger and no new preparation is left pending.
TEST_F(EngineFixture, AbortWithAutoDoesNotFallBack) {
    Build();
    TOwned<TKyrTrigger> real = RealTrigger(Driver.Model.get());
    E->Trigger = real.get();
    E->GetRequest()->SetTrigger(real.get());
    E->SetAuto(true);
    Run(true);
    Tick();
    Driver.State = dsFailAbort;
    Tick(false);
    EXPECT_EQ(E->Status, 6);
    EXPECT_EQ(E->GetRequest()->FTrigger, real.get());
    EXPECT_FALSE(E->Rearm);
}

TEST_F(EngineFixture, FailuresStallOnlyARealLink) {
    struct Case {
        std::string Name;
        bool Simulated;
        uint8_t Failure;
        TActorEvent Event;
        bool Stalled;
    };
    const std::vector<Case> cases = {
        {"other failure on a real link", false, dsFailOther, evError, true},
        {"other failure on the simulated device", true, dsFailOther, evError, false},
        {"time-out on a real link", false, dsFailTimeOut, evTimeOut, true},
        {"time-out on the simulated device", true, dsFailTimeOut, evTimeOut, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedDriver driver(6);
        driver.Simulated = c.Simulated;
        TCaptureEngine* engine = Make<TCaptureEngine>(D, 4);
        // The shared log is pointed at this row's engine. It ignores other senders, and subscribes
        // by itself only on evReset, hence the explicit Subscribe below.
        Events->Engine = engine;
        Events->Events.clear();
        engine->Subscribe(Events, true);
        engine->BuildRequests(&driver);
        engine->SetEnabled(true);
        engine->SetRunning(true);
        engine->SetRepeat(true);
        engine->Update(engine, evRefresh);
        // The failure is written over whatever state the driver is in, so the row does not depend
        // on the update before it having started a capture.
        driver.State = c.Failure;
        engine->Update(engine, evRefresh);
        EXPECT_EQ(Events->Count(c.Event), 1u);
        EXPECT_EQ(driver.Resyncs, 1);
        EXPECT_EQ(driver.State, dsIdle);
        EXPECT_EQ(engine->Stalled, c.Stalled);
        // A stalled engine reports busy although its driver is idle.
        EXPECT_EQ(engine->IsBusy(), c.Stalled);
        // The next frame clears the stall.
        for (int i = 0; i < 3 && driver.State == dsIdle; ++i) {
            // No clock tick drives this engine, so the cycle is supplied by hand. The driver
            // leaves dsIdle once the engine has prepared and started it; three updates are the
            // limit.
            engine->CycleSeen = true;
            engine->Update(engine, evRefresh);
        }
        if (driver.State != dsIdle) {
            driver.State = dsDone;
            engine->Update(engine, evRefresh);
            EXPECT_FALSE(engine->Stalled);
        } else {
            // A stalled engine starts only on a new cycle, which a frame clock gives.
            EXPECT_TRUE(c.Stalled);
        }
        // The log must let go of this engine before it is freed, since it compares senders with
        // that pointer and calls through it on evReset.
        Events->Engine = E;
        TComponent::Free(engine);
    }
}

TEST_F(EngineFixture, OtherFailureWithRepeatTakesTheTriggerBack) {
    Build();
    TOwned<TKyrTrigger> real = RealTrigger(Driver.Model.get());
    E->Trigger = real.get();
    Run(true);
    Tick();
    // As after a free-running capture.
    E->GetRequest()->SetTrigger(E->DefaultTrigger);
    // Cleared so that the mark checked at the end can only come from the handling of the failure.
    E->MarkChanged(false);
    Driver.State = dsFailOther;
    Tick(false);
    EXPECT_EQ(E->GetRequest()->FTrigger, real.get());
    EXPECT_TRUE(E->IsChanged());
}

TEST_F(EngineFixture, DeviceFaultsEndTheTickAsErrors) {
    Build();
    Run(true);
    // Prepare throws once and leaves the driver idle. The exception must not leave the tick: it
    // becomes status 5 and one evError. Status 2 is missing before the 5 because the capture never
    // started.
    Driver.FailPrepare = true;
    Tick();
    EXPECT_EQ(E->Status, 5);
    EXPECT_EQ(Events->Count(evError), 1u);
    Tick();
    EXPECT_EQ(E->Statuses, (std::vector<int32_t>{5, 0, 2}));
}

TEST_F(EngineFixture, FrameOfAnotherModeGoesToItsSlot) {
    Started(true);
    // The mode changes while a capture of state 0 is out. The engine remembers the state it
    // started in, so the frame goes into slot 0 and not into the slot now selected.
    E->SetState(2, false);
    EXPECT_TRUE(E->IsBusy());
    Publish();
    EXPECT_EQ(Events->Count(evValue), 1u);
    EXPECT_EQ(Driver.CopiedInto, E->Slots[0].Result);
    EXPECT_EQ(E->StartState, 0);
}

TEST_F(EngineFixture, ChopAlternatesTheChannels) {
    Driver.Model->Capabilities.set(4);
    // With 5 and 6 cleared CHOP is built with request mode 2, the one that alternates here. Both
    // must be cleared before Build, and capability 4 set before SetState(1).
    Driver.Model->Capabilities.reset(5);
    Driver.Model->Capabilities.reset(6);
    Build();
    E->SetState(1, false);
    ASSERT_EQ(E->State, 1);
    TKyrRequest* request = E->GetRequest();
    ASSERT_EQ(request->FMode, 2);
    // Without a front end nothing is stepped, and the frame is still taken.
    Run(true);
    Tick();
    Publish();
    Take();
    Tick(false);
    EXPECT_EQ(Events->Count(evIdle), 1u);
    Driver.State = dsIdle;

    TKyrAnalog* analog = CreateAnalogInput(request, Driver.Model.get());
    request->FAnalog = analog;
    analog->SetEnabled(0, true);
    analog->SetEnabled(1, true);
    analog->SelectChannel(0);
    analog->SetTriggerChannel(1);
    ASSERT_EQ(analog->GetSelected(), 0);
    ASSERT_EQ(analog->GetTriggerChannel(), 1);
    auto frame = [&] {
        // Jumps straight to the taken status, so that one update runs just the end of a frame. The
        // events are cleared to count Idle per frame.
        E->Status = TCaptureEngine::StatusTaken;
        Events->Events.clear();
        E->Update(E, evRefresh);
    };
    // Trigger and selected channel differ: the index flips; back on the selected channel the
    // request is marked for a new preparation, and Idle waits for it.
    frame();
    EXPECT_EQ(request->FBufferIndex, 1);
    EXPECT_EQ(Driver.BufferIndex, 1);
    EXPECT_EQ(Events->Count(evIdle), 1u);
    // The engine is still running and may have started the driver again within that update, so it
    // is put back to idle by hand.
    Driver.State = dsIdle;
    E->SetRunning(false);
    frame();
    EXPECT_EQ(request->FBufferIndex, 0);
    // The request is back at index 0 while the driver still has 1, which is why a new preparation
    // is needed. It may be pending in Rearm or already made in the same update.
    EXPECT_EQ(Driver.BufferIndex, 1);
    EXPECT_EQ(Events->Count(evIdle), 0u);
    EXPECT_TRUE(E->Rearm || Driver.State != dsIdle);

    // Trigger and selected channel equal: the index flips only away from a disabled channel.
    Driver.State = dsIdle;
    analog->SetTriggerChannel(0);
    // Starts on channel 1, which is then disabled: the first frame moves to 0. Channel 0 is
    // enabled, so the second frame stays there.
    request->SetBufferIndex(1);
    analog->SetEnabled(1, false);
    frame();
    EXPECT_EQ(request->FBufferIndex, 0);
    EXPECT_EQ(Driver.BufferIndex, 0);
    Driver.State = dsIdle;
    frame();
    EXPECT_EQ(request->FBufferIndex, 0);
    EXPECT_EQ(Events->Count(evIdle), 1u);
}

TEST_F(EngineFixture, SelectEnablesTheEngineOfThatIndex) {
    Build();
    E->SetEnabled(false);
    auto* four = Make<TCaptureDevice>(D, 4, nullptr);
    auto* five = Make<TCaptureDevice>(D, 5, nullptr);
    five->Signal(evSelect, false);
    EXPECT_FALSE(E->Enabled);
    EXPECT_EQ(Driver.Resyncs + Driver.Reloads, 0);
    four->Signal(evSelect, false);
    EXPECT_TRUE(E->Enabled);
    EXPECT_EQ(Driver.Resyncs, 1);
    EXPECT_EQ(Driver.Reloads, 1);
    // Selecting the device again while its engine is enabled repeats neither the resync nor the
    // reload.
    four->Signal(evSelect, false);
    EXPECT_EQ(Driver.Resyncs, 1);
    EXPECT_EQ(Driver.Reloads, 1);
    // A busy driver is aborted, not resynced under the thread.
    five->Signal(evSelect, false);
    Driver.State = dsAcquire;
    // Selecting index 5 has disabled this engine, so this selection enables it anew. The flash
    // reload happens even with a busy driver; only the resync is replaced by an abort.
    four->Signal(evSelect, false);
    EXPECT_EQ(Driver.Resyncs, 1);
    EXPECT_EQ(Driver.Aborts, 1);
    EXPECT_EQ(Driver.Reloads, 2);
    TComponent::Free(five);
    TComponent::Free(four);
}

TEST_F(EngineFixture, CaptureTriggerChoiceReachesTheRequestAndAbortsAnUnboundedWait) {
    Build();
    Run(false);
    auto* other = Make<TCaptureTrigger>(D, 5);
    auto* trigger = Make<TCaptureTrigger>(D, 4);
    other->Activate();
    trigger->Activate();
    // Nothing chosen yet: the default trigger stays.
    EXPECT_EQ(E->GetRequest()->FTrigger, E->DefaultTrigger);
    Tick();
    ASSERT_EQ(E->Status, 2);
    ASSERT_EQ(E->StepTimeout(), 2147483647);

    // This capture trigger has index 5, so its choice must not touch the engine of index 4.
    other->DeviceSelected(Driver.Model.get(), false);
    EXPECT_EQ(E->GetRequest()->FTrigger, E->DefaultTrigger);
    trigger->DeviceSelected(Driver.Model.get(), false);
    TKyrTrigger* chosen = trigger->GetTrigger();
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(E->Trigger, chosen);
    EXPECT_EQ(E->GetRequest()->FTrigger, chosen);
    EXPECT_TRUE(E->IsChanged());
    // The choice marks the request changed during an unbounded wait, so it takes the same two
    // ticks as any other change: status 6 first, then the driver's Abort.
    Tick();
    EXPECT_EQ(E->Status, 6);
    Tick();
    EXPECT_EQ(Driver.Aborts, 1);

    // A new table frees the objects; an entry without one falls back to the default trigger.
    trigger->Table.Identity = 0;
    trigger->LoadTable(Driver.Model.get());
    // Every entry is changed, so the fallback does not depend on which one is selected. The
    // pointer held in chosen must not be used after the table load.
    for (auto& entry : trigger->Table.Entries)
        entry.DeviceTrigger = 25;
    trigger->Signal(evState, true);
    EXPECT_EQ(E->Trigger, E->DefaultTrigger);
    EXPECT_EQ(E->GetRequest()->FTrigger, E->DefaultTrigger);
    TComponent::Free(trigger);
    TComponent::Free(other);
}
