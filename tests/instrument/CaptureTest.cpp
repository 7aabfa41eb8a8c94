/*
 * Tests how the controls on the form steer a capture engine that runs over a scripted driver. The
 * fixture puts a view, a time control, a run control and the engine under one director, so a
 * button click or a view update travels through the real controls to the engine. Tests call
 * Settled before a step and then read which flags and events that step raised.
 */
#include "scope/Capture.h"
#include "acquisition/KyrVector.h"
#include "display/View.h"
#include "instrument/EngineSupport.h"
#include "instrument/SwitchFixture.h"
#include "scope/Machine.h"
#include "scope/Timebase.h"

namespace {

struct CaptureFixture : SwitchFixture {
    TScriptedDriver Driver{6};
    TView* View = Make<TView>(D, 0);
    TTimeControl* Time = Make<TTimeControl>(D, 0);
    TMachineControl* Run = Make<TMachineControl>(D, 0);
    TCapture* E = Make<TCapture>(D, 4);
    TEngineLog* Log = Make<TEngineLog>(D, 0);
    TTimeBase* Base = nullptr;

    CaptureFixture() {
        // The time base is made by the time control itself, so it has to be looked up among its
        // children.
        for (TComponent* child : Time->GetComponents())
            if (auto* base = dynamic_cast<TTimeBase*>(child)) Base = base;
        Log->Engine = E;
        E->BuildRequests(&Driver);
        D->Activate();
        E->SetEnabled(true);
    }
    // The engine's requests were built from Driver, a member that is destroyed after this body, so
    // the engine goes first.
    ~CaptureFixture() override { TComponent::Free(E); }

    TKyrRequest* Request() const { return E->GetRequest(); }
    // Clears the flags and the log left by earlier steps; without it a later check could pass on
    // an old change.
    void Settled() {
        E->MarkChanged(false);
        E->MarkRestart(false);
        E->Rearm = false;
        Log->Events.clear();
    }
    void ViewCount(int32_t Count) {
        View->Vector->SetCount(Count);
        View->Signal(evUpdate, false);
    }
};

} // namespace

TEST_F(CaptureFixture, TimeBaseSetsTheRequest) {
    ASSERT_TRUE(Base->Enabled);
    Base->Clock->Table = {100e6};
    Base->SetCaptureSize(1000000, 1);
    Settled();
    ViewCount(1600);
    // 1600 / 0.005 = 320000. The request's size is then twice the count, 3200 for 1600.
    EXPECT_DOUBLE_EQ(E->GetRate(), 1600 / (10 * 0.0005));
    EXPECT_DOUBLE_EQ(Request()->FRate, E->GetRate());
    EXPECT_EQ(Request()->FSize, 3200);
    EXPECT_EQ(Request()->FCount, 1600);
    EXPECT_EQ(Request()->FZoom, 1.0);
    EXPECT_DOUBLE_EQ(Request()->FSpan, Base->GetClockRate());
    EXPECT_TRUE(E->IsChanged());
    EXPECT_TRUE(E->Rearm);

    // A disabled time base changes nothing.
    Settled();
    Base->Enabled = false;
    ViewCount(800);
    EXPECT_EQ(Request()->FCount, 1600);
    EXPECT_FALSE(E->IsChanged());
}

TEST_F(CaptureFixture, RunControlOfThisDeviceRunsTheEngine) {
    // REPEAT is down at the start, and the run control runs.
    ASSERT_EQ(Run->State, 1);
    EXPECT_TRUE(E->IsRunning());
    EXPECT_TRUE(E->IsRepeat());

    Form.TimeFrame->RepeatButton->click();
    // Called after the REPEAT click, so that the flags checked below come from the TRACE click
    // alone.
    Settled();
    Form.TimeFrame->TraceButton->click();
    ASSERT_EQ(Run->State, 0);
    EXPECT_FALSE(E->IsRunning());
    EXPECT_TRUE(E->IsChanged());
    EXPECT_TRUE(E->IsRestart());
    Form.TimeFrame->TraceButton->click();
    EXPECT_TRUE(E->IsRunning());
    EXPECT_FALSE(E->IsRepeat());

    Settled();
    // The engine was made with index 4, so following 5 must stop it.
    Run->FollowedIndex = 5;
    Run->Signal(evUpdate, false);
    EXPECT_FALSE(E->IsRunning()) << "the run control follows another device";
    EXPECT_TRUE(E->IsChanged());
    EXPECT_TRUE(E->IsRestart());
}

TEST_F(CaptureFixture, ScopeModeSelectsTheSlot) {
    Settled();
    SetMode(smMixed);
    EXPECT_EQ(E->State, smMixed);
    EXPECT_TRUE(E->IsChanged());
    EXPECT_TRUE(E->Rearm);
    EXPECT_EQ(Log->Count(evMode), 1u);

    Driver.Model->Capabilities[4] = false;
    // Also empties the log, so the single evMode counted below belongs to the refused change.
    Settled();
    SetMode(smChop);
    EXPECT_EQ(E->State, smMixed) << "CHOP refused without capability 4";
    EXPECT_EQ(Log->Count(evMode), 1u) << "signalled all the same";
}
