/*
 * Drives timer clocks, idle clocks, the idle actor and the studio by hand through a
 * TManualApplication, so that a test decides when time passes and when the loop goes idle. The
 * fixture installs that application first and then makes a director that owns the actors under
 * test. A TCounter subscribes to its source when the source resets, so it has to be in place
 * before that reset arrives. App.Run then fires the timers, the clock counts and signals, and the
 * counter adds up what reaches it.
 */
#include "kernel/Clock.h"
#include "kernel/Idle.h"
#include "kernel/ManualApplication.h"
#include "kernel/Studio.h"
#include "support/TestDirector.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// Counts the events of one kind that reach it; subscribes to Source on its Reset.
class TCounter : public TActor {
public:
    using TActor::TActor;
    TActor* Source = nullptr;
    TActorEvent Counted = evDefault;
    int Heard = 0;
    // Runs inside the delivery of the counted event, which lets a test act while the director is
    // still busy.
    std::function<void()> OnHeard;

    void Update(TActor* Sender, TActorEvent Event) override {
        if (Source && Sender == Source && Event == evReset) Source->Subscribe(this, true);
        TActor::Update(Sender, Event);
        if (Sender == Source && Event == Counted) {
            ++Heard;
            if (OnHeard) OnHeard();
        }
    }
};

// App times are in thousandths of a millisecond while SetInterval takes milliseconds: an interval
// of 5 fires once per App.Run(5 * Ms).
constexpr int64_t Ms = 1000;

struct ClockFixture : ::testing::Test {
    TManualApplication App;
    TTestDirector* D = nullptr;
    ClockFixture() {
        SetApplicationSeam(&App);
        D = Make<TTestDirector>(nullptr, 0);
    }
    ~ClockFixture() override {
        // Frees the director and the actors it owns while App is still the installed application;
        // TIdle, for one, has an idle handler to give back.
        TComponent::Free(D);
        SetApplicationSeam(nullptr);
    }
    template <class C> C* MakeClock(int32_t IntervalMs) {
        auto* clock = Make<C>(D, 0);
        clock->SetKind(evRefresh);
        clock->SetInterval(IntervalMs);
        return clock;
    }
    TCounter* Listen(TActor* Source, TActorEvent Event) {
        auto* counter = Make<TCounter>(D, 0);
        counter->Source = Source;
        counter->Counted = Event;
        return counter;
    }
};

} // namespace

TEST_F(ClockFixture, CreationDefaults) {
    auto* clock = Make<TTimerClock>(D, 0);
    EXPECT_EQ(clock->Divider, 2);
    EXPECT_EQ(clock->GetInterval(), 20);
    EXPECT_EQ(clock->Timer->GetInterval(), 20);
    EXPECT_FALSE(clock->Timer->GetEnabled());
    // A divider below one is raised to 1.
    clock->SetDivider(0);
    EXPECT_EQ(clock->Divider, 1);
}

TEST_F(ClockFixture, RealTimeCatchesUpAfterAStall) {
    struct Case {
        bool RealTime;
        int32_t Count;
    };
    D->Activate();
    // Real time: one tick at 5 ms, then a 100 ms stall holds 100 / 5 = 20 more, so Count is 21.
    // Otherwise the late tick counts as one and Count is 2. Both send a single event for the
    // stall, hence two heard.
    for (const Case c : {Case{true, 21}, Case{false, 2}}) {
        auto* clock = MakeClock<TTimerClock>(5);
        clock->RealTime = c.RealTime;
        TCounter* counter = Listen(clock, evRefresh);
        // Goes before the clock, because it subscribes on the evReset that it gets from it.
        counter->Activate();
        clock->Activate();
        clock->ResetTime();
        App.Run(5 * Ms, false);
        EXPECT_EQ(clock->Count, 1);
        App.Stall(100 * Ms);
        EXPECT_EQ(clock->Count, c.Count) << c.RealTime;
        EXPECT_EQ(counter->Heard, 2) << c.RealTime;
        EXPECT_EQ(clock->ExpectedElapsed(), c.Count * 5 * Ms);
        TComponent::Free(counter);
        TComponent::Free(clock);
    }
}

TEST_F(ClockFixture, EarlyTickCountsOne) {
    auto* clock = MakeClock<TTimerClock>(5);
    clock->RealTime = true;
    clock->ResetTime();
    // Changed is called directly in place of the timer. No time has passed, yet each call still
    // adds one to Count.
    clock->Changed(nullptr);
    clock->Changed(nullptr);
    EXPECT_EQ(clock->Count, 2);
}

TEST_F(ClockFixture, CycleOnEverySecondTick) {
    auto* clock = MakeClock<TTimerClock>(5);
    D->Activate();
    std::vector<bool> cycles;
    for (int i = 0; i < 5; ++i) {
        App.Run(5 * Ms, false);
        cycles.push_back(clock->Cycle);
    }
    // With the default divider of 2, Cycle is true on the second and fourth ticks.
    EXPECT_EQ(cycles, (std::vector<bool>{false, true, false, true, false}));
}

TEST_F(ClockFixture, NoTickWhileThePreviousIsUnserviced) {
    auto* clock = MakeClock<TTimerClock>(5);
    TCounter* counter = Listen(clock, evRefresh);
    TCounter* busy = Listen(D, evChange);
    // Both ticks fall inside the delivery of evChange, so the clock's event has to wait. They are
    // counted at once, but only one evRefresh goes out for the two, and its delivery brings
    // Unserviced back to 0.
    busy->OnHeard = [&] {
        clock->Changed(nullptr);
        clock->Changed(nullptr);
        EXPECT_EQ(clock->Unserviced, 2);
        EXPECT_EQ(counter->Heard, 0);
    };
    D->Activate();
    D->Signal(evChange, false);
    EXPECT_EQ(clock->Count, 2);
    EXPECT_EQ(clock->Unserviced, 0);
    EXPECT_EQ(counter->Heard, 1);
    // The lambda refers to locals of this test, and the fixture frees the director only after they
    // are gone.
    busy->OnHeard = nullptr;
}

TEST_F(ClockFixture, DroppedTickDoesNotStopTheClock) {
    auto* clock = MakeClock<TTimerClock>(5);
    TCounter* counter = Listen(clock, evRefresh);
    TCounter* flood = Listen(D, evChange);
    flood->OnHeard = [&] {
        try {
            // Signals made inside a delivery pile up until Signal throws, which leaves no room for
            // the clock's own event.
            for (;;)
                D->Signal(evTrace, false);
        } catch (const std::runtime_error&) {
        }
        clock->Changed(nullptr);
    };
    D->Activate();
    D->Signal(evChange, false);
    // The tick was counted but its event was lost. The clock must not wait for that event for
    // ever: the next timer tick sends a new one, and its delivery clears Unserviced.
    EXPECT_EQ(clock->Unserviced, 1);
    EXPECT_EQ(counter->Heard, 0);
    flood->OnHeard = nullptr;
    App.Run(5 * Ms, false);
    EXPECT_EQ(counter->Heard, 1);
    EXPECT_EQ(clock->Unserviced, 0);
}

TEST_F(ClockFixture, TimerRunsExactlyWhileTheClockIsActiveAndEnabled) {
    auto* clock = MakeClock<TTimerClock>(5);
    D->Activate();
    App.Run(20 * Ms, false);
    EXPECT_EQ(clock->Count, 4);
    clock->SetEnabled(false);
    EXPECT_FALSE(clock->Timer->GetEnabled());
    App.Run(20 * Ms, false);
    EXPECT_EQ(clock->Count, 4) << "a disabled clock does not count";
    clock->SetEnabled(true);
    App.Run(20 * Ms, false);
    EXPECT_EQ(clock->Count, 8);
    clock->Deactivate();
    // Enabling alone does not start the timer; the clock has to be active as well.
    clock->SetEnabled(true);
    EXPECT_FALSE(clock->Timer->GetEnabled()) << "inactive";
}

TEST_F(ClockFixture, IdleClockTicksOnlyAfterIdlePasses) {
    // Both orders: the idle actor enabled before the clock starts, and after.
    for (bool idleFirst : {true, false}) {
        auto* clock = MakeClock<TIdleClock>(5);
        TCounter* counter = Listen(clock, evRefresh);
        auto* idle = Make<TIdle>(D, 0);
        if (idleFirst) idle->SetEnabled(true);
        D->Activate();
        if (!idleFirst) idle->SetEnabled(true);
        EXPECT_TRUE(clock->IdleEnabled) << idleFirst;
        EXPECT_TRUE(clock->Timer->GetEnabled()) << idleFirst;

        // Ten ticks are due in 50 ms, but with a TIdle enabled each needs an idle pass since the
        // one before.
        App.Run(50 * Ms, false);
        EXPECT_EQ(counter->Heard, 0) << "the loop never went idle; " << idleFirst;
        // The loop goes idle after each tick: the first of the ten ticks has no pass before it.
        App.Run(50 * Ms, true);
        EXPECT_EQ(counter->Heard, 9) << idleFirst;

        idle->SetEnabled(false);
        EXPECT_FALSE(clock->IdleEnabled);
        App.Run(50 * Ms, false);
        // 9 + 10: without an enabled TIdle all ten ticks go out again.
        EXPECT_EQ(counter->Heard, 19) << "the timer alone";

        clock->Deactivate();
        EXPECT_FALSE(clock->Timer->GetEnabled());
        idle->SetEnabled(true);
        App.Idle();
        clock->Changed(nullptr);
        EXPECT_EQ(counter->Heard, 19) << "a disabled clock never ticks";
        clock->Activate();
        App.Run(50 * Ms, true);
        // 19 + 9: the idle pass made while the clock was inactive does not count for its first
        // tick.
        EXPECT_EQ(counter->Heard, 28) << idleFirst;

        D->Deactivate();
        for (TActor* actor : std::vector<TActor*>{idle, counter, clock})
            TComponent::Free(actor);
    }
}

TEST_F(ClockFixture, IdleHandlerSignalsIdleAndAlwaysReportsDone) {
    auto* idle = Make<TIdle>(D, 0);
    TCounter* counter = Listen(idle, evIdle);
    EXPECT_TRUE(App.HasIdleHandler());
    D->Activate();
    EXPECT_TRUE(App.Idle());
    EXPECT_EQ(counter->Heard, 0) << "disabled";
    idle->SetEnabled(true);
    EXPECT_TRUE(App.Idle());
    EXPECT_EQ(counter->Heard, 1);

    // A nested loop inside a delivery goes idle without feeding the director.
    TCounter* modal = Listen(D, evChange);
    modal->OnHeard = [&] {
        // If each pass queued an evIdle, they would arrive after this delivery and raise Heard
        // above 1.
        for (int i = 0; i < 2000; ++i)
            App.Idle();
    };
    D->Signal(evChange, false);
    EXPECT_EQ(counter->Heard, 1);
    modal->OnHeard = nullptr;

    TComponent::Free(idle);
    EXPECT_FALSE(App.HasIdleHandler());
}

TEST_F(ClockFixture, StudioFollowsTheApplication) {
    // Set before the studio exists, to show that it takes its first Flag from the application.
    App.SetApplicationActive(false);
    auto* studio = Make<TStudio>(D, 0);
    studio->DefaultEvent = evStatus;
    TCounter* counter = Listen(studio, evStatus);
    EXPECT_FALSE(studio->Flag);
    App.SetApplicationActive(true);
    EXPECT_TRUE(studio->Flag);
    EXPECT_EQ(counter->Heard, 0) << "inactive studio";
    D->Activate();
    App.SetMinimized(true);
    EXPECT_TRUE(studio->Minimized);
    App.SetMinimized(false);
    App.SetApplicationActive(false);
    EXPECT_FALSE(studio->Minimized);
    EXPECT_FALSE(studio->Flag);
    // Minimized, restored and deactivated. The earlier activation set Flag but sent no event, as
    // the studio was inactive.
    EXPECT_EQ(counter->Heard, 3);
    TComponent::Free(studio);
    // The freed studio must no longer be told of changes.
    App.SetApplicationActive(true);
}
