/*
 * Turns events from the run control, the timebase and a switch into capture settings. The base
 * class handles an event first; then the sender's type decides which settings are copied, and the
 * capture is marked changed or due for rearming.
 */
#include "scope/Capture.h"

#include "acquisition/KyrRequest.h"
#include "display/Scope.h"
#include "scope/Machine.h"
#include "scope/Timebase.h"

void TCapture::Update(TActor* Sender, TActorEvent Event) {
    if (Event == evReset && Sender &&
        (dynamic_cast<TMachineControl*>(Sender) || dynamic_cast<TTimeBase*>(Sender)))
        Sender->Subscribe(this, true);
    // The base update may end with this object destroyed, so no member may be touched before Gone
    // has been checked.
    const TActorWatch self(this);
    TCaptureEngine::Update(Sender, Event);
    if (self.Gone() || !Sender) return;

    if (auto* run = dynamic_cast<TMachineControl*>(Sender)) {
        if (Event != evUpdate && Event != evState) return;
        if (run->FollowedIndex == Index) {
            Running = run->GetState() == 1;
            Repeat = run->RepeatOn;
        } else {
            // A control that follows another capture stops this one but leaves Repeat alone.
            Running = false;
        }
        MarkChanged(true);
        MarkRestart(true);
    } else if (auto* base = dynamic_cast<TTimeBase*>(Sender)) {
        if (!base->Enabled) return;
        SetRate(base->GetSampleRate());
        // Other timebase events still refresh the request's sizes, but neither set its rate nor
        // rearm.
        const bool rated = Event == evUpdate || Event == evSelect || Event == evScale;
        if (TKyrRequest* request = GetRequest()) {
            request->SetZoom(base->GetZoom());
            request->SetSize(base->GetBufferCount());
            request->SetCount(base->GetSampleCount());
            // The planner's bound on the rate; 0 is none.
            request->FSpan = base->GetClockRate();
            if (rated) request->SetRate(GetRate());
        }
        if (rated) {
            MarkChanged(true);
            Rearm = true;
        }
    } else if (auto* scopeSwitch = dynamic_cast<TSwitch*>(Sender);
               scopeSwitch && Event == evState) {
        SetState(scopeSwitch->GetState(), false);
        UpdateSumCount();
        MarkChanged(true);
        Rearm = true;
        Signal(evMode, false);
    }
}
