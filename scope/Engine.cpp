/*
 * Runs captures as a state machine that advances by one step per clock update, with a thin adapter
 * between it and the driver. A step reads the driver's state, turns a finished or failed capture
 * into a status and events, and once idle prepares and starts the next request. Requests, results
 * and change flags live in one slot per mode, and a request goes to the driver again only after
 * its slot is marked changed. Trigger, device and notify events alter slots and status between
 * steps. BuildRequests has to run first, since steps do nothing without a driver.
 */
#include "scope/Engine.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrAcquire.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrRequest.h"
#include "acquisition/KyrTrigger.h"
#include "kernel/ApplicationSeam.h"
#include "kernel/Clock.h"
#include "link/KyrLink.h"
#include "models/KyrModel.h"
#include "models/KyrWave.h"
#include "scope/CaptureDevice.h"
#include "scope/CaptureTrigger.h"

#include <algorithm>

// TKorvaneEngineDriver

TKyrModel* TKorvaneEngineDriver::GetModel() const {
    return Driver->Model;
}

uint8_t TKorvaneEngineDriver::GetState() const {
    const uint8_t state = Driver->GetState();
    // An outcome counts once the thread is back waiting for work: until then Stop and Resync
    // take the step for one under way and abort the link, which would fail the next step.
    if (state >= dsDone && Driver->IsStarted() && !Driver->Done.IsSet()) return dsRead;
    return state;
}

void TKorvaneEngineDriver::SetIdle() {
    Driver->SetStateAny(dsIdle);
}

bool TKorvaneEngineDriver::IsBusy() const {
    return Driver->IsBusy();
}

bool TKorvaneEngineDriver::HasCapture() const {
    return Driver->Capture != nullptr;
}

void TKorvaneEngineDriver::SetRequest(const TKyrRequest& Request) {
    Driver->SetRequest(Request);
}

void TKorvaneEngineDriver::Stop() {
    Driver->Stop();
}

void TKorvaneEngineDriver::Resync() {
    Driver->Resync();
}

void TKorvaneEngineDriver::ReloadFlash() {
    Driver->ReloadFlash();
}

void TKorvaneEngineDriver::Abort() {
    if (Driver->Link) Driver->Link->Abort();
}

bool TKorvaneEngineDriver::IsSimulated() const {
    return Driver->Link && Driver->Link->IsSimulated();
}

void TKorvaneEngineDriver::CopyCapture(TKyrResult& Result) {
    Result.Assign(Driver->Capture);
}

// This and the capture calls below use the capture without a null test; CaptureStep checks
// HasCapture before it reaches any of them.
uint8_t TKorvaneEngineDriver::GetCaptureMode() const {
    return Driver->Capture->FMode;
}

// Without an analog part the mode reads as 0, which CaptureStep treats like any mode other than 2.
uint8_t TKorvaneEngineDriver::GetCaptureInputMode() const {
    return Driver->Capture->FAnalog ? Driver->Capture->FAnalog->GetMode() : 0;
}

void TKorvaneEngineDriver::SetCaptureBufferIndex(int32_t Index) {
    Driver->Capture->SetBufferIndex(Index);
}

void TKorvaneEngineDriver::SelectSources(uint32_t Mask) {
    Driver->Capture->SelectSources(Mask);
}

bool TKorvaneEngineDriver::NextChannel() {
    return Driver->Capture->NextChannel();
}

bool TKorvaneEngineDriver::IsCycleComplete() const {
    return Driver->Capture->FCycle != 0;
}

void TKorvaneEngineDriver::Prepare(bool Go) {
    Driver->Capture->Prepare(Go, false);
}

void TKorvaneEngineDriver::Start(bool Auto, uint32_t Timeout) {
    TKyrCapture& capture = *Driver->Capture;
    // Tolerance and timeout are set before Step so that the step runs with them.
    capture.FTolerate = Auto ? 1 : 0;
    if (TKyrAcquire* acquisition = capture.GetAcquisition()) acquisition->MinTimeout = Timeout;
    capture.Step(false, false);
}

// TCaptureEngine

namespace {

// A permutation of 0 to 7, so each of these slots is built once; slot 1 comes after slot 3.
constexpr std::array<uint8_t, TCaptureEngine::ModeCount> BuildOrder = {0, 2, 3, 1, 4, 5, 6, 7};
// Indexed by data mode; GetSourceMask picks the entry.
constexpr std::array<int32_t, 5> PlainMasks = {1, 2, 4, 24, 28};

struct TSlotPlan {
    uint8_t RequestMode;
    std::array<int32_t, 5> Masks;
};

// The slot number is not the request mode: slot 2 builds mode 3, slot 4 mode 7 and slot 7 mode 5.
// Slots 0, 5 and 6 take the default plan, and the capabilities alter slots 1 and 2.
TSlotPlan PlanSlot(int32_t Slot, const TKyrCapabilities& Has) {
    switch (Slot) {
    case 1:
        return Has.test(5) || Has.test(6) ? TSlotPlan{1, PlainMasks}
                                          : TSlotPlan{2, {1, 2, 4, 4, 4}};
    case 2:
        return Has.test(15) ? TSlotPlan{3, {33, 66, 454, 474, 478}}
                            : TSlotPlan{3, {33, 33, 33, 33, 33}};
    case 3:
        return {4, {32, 64, 448, 448, 448}};
    case 4:
        return {7, PlainMasks};
    case 7:
        return {5, {33, 66, 452, 408, 476}};
    default:
        return {0, PlainMasks};
    }
}

// Relies on the outcome states being consecutive, from dsDone to dsFailOther.
bool IsOutcome(uint8_t State) {
    return State >= dsDone && State <= dsFailOther;
}

} // namespace

void TCaptureEngine::Create(TComponent* Owner, int32_t AIndex) {
    TRobot::Create(Owner, AIndex);
    AcceptMask |= EventBit(evTimeOut) | EventBit(evValue) | EventBit(evStatus) | EventBit(evMode) |
                  EventBit(evRefresh);
}

// The slots' objects, the wave table and the default trigger were made without an owner, so they
// are freed here, the requests before the two objects they point to. Trigger is just cleared,
// because it may point to an object held by the capture trigger.
void TCaptureEngine::Destroy() {
    for (TCaptureSlot& slot : Slots) {
        TComponent::Free(slot.Request);
        TComponent::Free(slot.Result);
        slot.Request = nullptr;
        slot.Result = nullptr;
    }
    TComponent::Free(WaveTable);
    TComponent::Free(DefaultTrigger);
    WaveTable = nullptr;
    DefaultTrigger = Trigger = nullptr;
    TRobot::Destroy();
}

void TCaptureEngine::BuildRequests(TEngineDriver* ADriver) {
    // The first driver stays for good; later calls change nothing.
    if (Driver || !ADriver) return;
    Driver = ADriver;
    TKyrModel* model = Driver->GetModel();
    DefaultTrigger = CreateTrigger(nullptr, TKyrTriggerClass::Any, model, 0);
    Trigger = DefaultTrigger;
    WaveTable = Make<TKyrWaveTable>(nullptr);
    for (uint8_t i : BuildOrder) {
        TCaptureSlot& slot = Slots[i];
        const TSlotPlan plan = PlanSlot(i, model->Capabilities);
        slot.Result = Make<TKyrResult>(nullptr, uint8_t{0});
        slot.Request = Make<TKyrRequest>(nullptr, plan.RequestMode);
        // All requests share one wave table and start on the same default trigger, until
        // FollowTrigger or a step gives them another.
        slot.Request->FWave = WaveTable;
        slot.Request->SetTrigger(DefaultTrigger);
        slot.SourceMasks = plan.Masks;
        SetStatus(StatusIdle);
    }
}

// Signals on a real change only, so it can be called repeatedly with the same value.
bool TCaptureEngine::SetStatus(uint8_t Value) {
    if (Value == Status) return false;
    Status = Value;
    Signal(evStatus, true);
    return true;
}

// A refused mode is replaced by the current one, and the base call still runs with Force. Mode 3
// needs either of two capabilities, modes 1 and 7 one each. Without a model only the range is
// checked.
void TCaptureEngine::SetState(int32_t Value, bool Force) {
    const TKyrModel* model = Driver ? Driver->GetModel() : nullptr;
    bool refused = Value < 0 || Value >= ModeCount;
    if (model && !refused) {
        const TKyrCapabilities& has = model->Capabilities;
        refused = (Value == 1 && !has.test(4)) || (Value == 7 && !has.test(32)) ||
                  (Value == 3 && !has.test(25) && !has.test(33));
    }
    TRobot::SetState(refused ? State : Value, Force);
}

// A data mode outside the table selects no source. With the plain masks, data mode 3 gives 24.
uint32_t TCaptureEngine::GetSourceMask() const {
    const uint8_t mode = GetDataMode();
    return mode < DataModeCount ? static_cast<uint32_t>(CurrentSlot().SourceMasks[mode]) : 0;
}

uint8_t TCaptureEngine::GetDataMode() const {
    const TKyrModel* model = Driver ? Driver->GetModel() : nullptr;
    const TKyrRequest* request = GetRequest();
    // For this model, analog mode 1 overrides the data mode with 0; the stored DataMode is
    // untouched and counts again when the analog mode changes.
    if (model && model->Index == 16 && request && request->FAnalog &&
        request->FAnalog->GetMode() == 1)
        return 0;
    return DataMode;
}

void TCaptureEngine::UpdateSumCount() {
    TKyrRequest* request = GetRequest();
    if (!request) return;
    const uint8_t mode = GetDataMode();
    // Uses the effective data mode, so the override in GetDataMode also brings the count back to
    // 1.
    request->SetSumCount(mode >= 2 && mode <= 4 ? 256 : 1);
}

// With TimeOut 500, a started free-running or Auto capture gets 500, a repeated one 1500 and a
// single one Unbounded. CaptureStep also compares the result with Unbounded to decide whether a
// change must interrupt the wait. The sum is 64-bit because TimeOut itself can be as large as
// Unbounded.
int32_t TCaptureEngine::StepTimeout() const {
    if (Status != StatusStarted) return 1000;
    const TKyrRequest* request = GetRequest();
    if ((request && IsFreeRun(request->FMode)) || Auto) return TimeOut;
    if (Repeat) return static_cast<int32_t>(std::min<int64_t>(int64_t{TimeOut} + 1000, Unbounded));
    return Unbounded;
}

void TCaptureEngine::TakeTrigger(TCaptureSlot& Slot, TKyrTrigger* ATrigger) {
    // Setting the trigger already in use leaves Changed alone, so the request is not sent again
    // for nothing.
    if (!Slot.Request || !ATrigger || Slot.Request->FTrigger == ATrigger) return;
    Slot.Request->SetTrigger(ATrigger);
    Slot.Changed = true;
}

void TCaptureEngine::Update(TActor* Sender, TActorEvent Event) {
    if (Event == evReset && Sender &&
        (dynamic_cast<TCaptureTrigger*>(Sender) || dynamic_cast<TCaptureEngine*>(Sender) ||
         dynamic_cast<TCaptureNotify*>(Sender) ||
         (dynamic_cast<TClock*>(Sender) && Sender->Index == 0)))
        Sender->Subscribe(this, true);
    TRobot::Update(Sender, Event);
    if (!Sender) return;
    constexpr TEventMask triggerEvents =
        EventBit(evReset) | EventBit(evChange) | EventBit(evUpdate) | EventBit(evSelect) |
        EventBit(evActive) | EventBit(evState) | EventBit(evStatus) | EventBit(evRefresh);
    if (auto* clock = dynamic_cast<TClock*>(Sender); clock && clock->Index == 0) {
        if (Event == evUpdate && Enabled) {
            // Latched, because the engine may not be ready to start on this very update;
            // CaptureStep clears it when a capture goes.
            if (clock->Cycle) CycleSeen = true;
            RunStep();
        } else if (Event == evValue) {
            // Interval 20 and divider 50 give 1000. The product is formed in 64 bits and clamped
            // before it is narrowed.
            TimeOut = static_cast<int32_t>(
                std::clamp<int64_t>(int64_t{clock->Interval} * clock->Divider, 0, Unbounded));
        }
    } else if (dynamic_cast<TCaptureTrigger*>(Sender) && Sender->Index == Index &&
               InMask(triggerEvents, Event)) {
        FollowTrigger(Sender);
    } else if (auto* device = dynamic_cast<TCaptureDevice*>(Sender); device && Event == evSelect) {
        DeviceSelected(device->Index);
    } else if (dynamic_cast<TCaptureNotify*>(Sender) && Sender->Index == Index &&
               (Event == evError || Event == evTimeOut || Event == evUpdate)) {
        // The notifier has dealt with the result, so the next step may move on without waiting for
        // the time limit.
        if (Status == StatusPublished) SetStatus(StatusTaken);
    } else if (Sender == this && Event == evRefresh) {
        RunStep();
    }
}

// The cast is unchecked; Update has already tested the sender's type.
void TCaptureEngine::FollowTrigger(TActor* Sender) {
    const auto* capture = static_cast<TCaptureTrigger*>(Sender);
    const auto& alive = capture->Triggers;
    const bool reloaded = capture->LoadCount != TriggerLoads;
    TriggerLoads = capture->LoadCount;
    // Pointers are compared but not followed, since they may refer to freed triggers. After a
    // reload even a matching address is rejected, because a new object may have been placed there.
    auto held = [&](const TKyrTrigger* T) {
        return T == DefaultTrigger ||
               (!reloaded && std::find(alive.begin(), alive.end(), T) != alive.end());
    };
    // A load frees the objects of the previous table: a request that held one of them goes
    // back to the default trigger before anything can hand it to the driver.
    if (!held(Trigger)) Trigger = DefaultTrigger;
    for (TCaptureSlot& slot : Slots)
        if (slot.Request && !held(slot.Request->FTrigger)) slot.Request->SetTrigger(DefaultTrigger);
    // If nothing is chosen, the earlier trigger stays. The choice goes to the current request;
    // other slots merely lose triggers that are gone.
    if (TKyrTrigger* chosen = capture->GetTrigger()) Trigger = chosen;
    if (TKyrRequest* request = GetRequest()) request->SetTrigger(Trigger);
    MarkChanged(true);
}

void TCaptureEngine::DeviceSelected(int32_t DeviceIndex) {
    const bool wasEnabled = Enabled;
    SetEnabled(DeviceIndex == Index);
    // Only the change from disabled to enabled touches the driver, so selecting the same device
    // again does not disturb a capture.
    if (!Enabled || wasEnabled || !Driver) return;
    try {
        // A busy driver is aborted; the failure it ends with resyncs it.
        if (Driver->IsBusy())
            Driver->Abort();
        else
            Driver->Resync();
    } catch (const EKyrException&) {
        TraceText("Snafu");
    }
    // Also reached after an exception caught above.
    Driver->ReloadFlash();
}

void TCaptureEngine::RunStep() {
    if (!Driver) return;
    try {
        CaptureStep();
    } catch (const EKyrException&) {
        TraceText("Snafu");
        // The failed status lasts until the next CaptureStep, which returns it to idle so that
        // capturing can resume.
        SetStatus(StatusFailed);
        Signal(evError, true);
    }
}

void TCaptureEngine::TakeOutcome(uint8_t DriverState) {
    // A capture started in another mode belongs to that mode's slot.
    TCaptureSlot& slot =
        Slots[StartState >= 0 && StartState < ModeCount ? static_cast<size_t>(StartState)
                                                        : SlotIndex()];
    TKyrRequest* request = slot.Request;
    // A simulated driver is not marked as stalled, nor is an engine that is not running.
    auto stall = [this] {
        if (Running && !Driver->IsSimulated()) Stalled = true;
    };
    switch (DriverState) {
    case dsDone:
        SetStatus(StatusPublished);
        // Starts the time limit after which CaptureStep stops waiting for the result to be taken.
        PublishedAt = ApplicationSeam().NowMicroseconds();
        if (slot.Result) Driver->CopyCapture(*slot.Result);
        Stalled = false;
        // A single run ends with its first completed capture.
        if (!Repeat && Running) {
            Running = false;
            Driver->Stop();
        }
        // Acknowledges the outcome; otherwise the next step would take the same one again.
        Driver->SetIdle();
        // Sent after the copy, so a listener that reads the slot's result on evValue finds the new
        // frame.
        Signal(evValue, true);
        return;
    case dsFailOther:
        TraceText("Snafu");
        Driver->Resync();
        stall();
        SetStatus(StatusFailed);
        Driver->SetIdle();
        Signal(evError, true);
        // The failed attempt ran on the default trigger, so a repeated run returns to the chosen
        // one.
        if (Repeat && request && request->FTrigger == DefaultTrigger && !IsFreeRun(request->FMode))
            TakeTrigger(slot, Trigger);
        return;
    default:
        TraceText("Timeout");
        Driver->Resync();
        // When the engine itself asked for the abort, the status stays StatusAbort and the next
        // step turns it into idle.
        if (Status != StatusAbort && Running) {
            stall();
            if (Auto && DriverState == dsFailTimeOut) {
                // The chosen trigger did not fire in time, so the next capture uses the default
                // one. CaptureStep puts the chosen trigger back once that capture is prepared.
                TakeTrigger(slot, DefaultTrigger);
                Rearm = true;
                SetStatus(StatusIdle);
            } else {
                SetStatus(StatusAbort);
            }
        }
        Driver->SetIdle();
        Signal(evTimeOut, true);
    }
}

// Switches between buffers 0 and 1 after a result is taken. With trigger channel 0, selected
// channel 1 and index 0, the index becomes 1, and if that channel is enabled the request is
// re-armed. The next call returns to 0, which needs just a buffer switch.
void TCaptureEngine::Alternate() {
    TKyrRequest* request = GetRequest();
    const TKyrAnalog* analog = request ? request->FAnalog : nullptr;
    if (!analog || Driver->GetCaptureMode() != 2) {
        Signal(evIdle, true);
        return;
    }
    int32_t index = request->FBufferIndex;
    const int32_t selected = analog->GetSelected();
    bool rearmed = false;
    if (analog->GetTriggerChannel() != selected) {
        index ^= 1;
        request->SetBufferIndex(index);
        if (index == selected && analog->IsEnabled(selected)) {
            MarkChanged(true);
            Rearm = rearmed = true;
        } else {
            Driver->SetCaptureBufferIndex(index);
            Rearm = false;
        }
    } else {
        // The trigger channel is the selected one, so there is no alternation; the index moves
        // only off a disabled channel.
        if (!analog->IsEnabled(index)) {
            index ^= 1;
            request->SetBufferIndex(index);
        }
        Driver->SetCaptureBufferIndex(index);
    }
    // Withheld after re-arming, because the other channel's capture is still to come.
    if (!rearmed) Signal(evIdle, true);
}

void TCaptureEngine::CaptureStep() {
    // Cleared when the offset or the channel sequence needs another pass; the trigger and Rearm
    // are settled only when it survives.
    bool settled = true;
    // The capture takes the request, so a driver without one has nothing to run.
    if (!Driver->HasCapture()) return;
    TCaptureSlot& slot = CurrentSlot();
    TKyrRequest* request = slot.Request;
    uint8_t state = Driver->GetState();
    if (Status == StatusFailed) SetStatus(StatusIdle);
    // The outcome of an abort, and of a step still finishing, is taken below while the status
    // still says the abort was ours.
    if (Status == StatusAbort) {
        if (state == dsAcquire)
            Driver->Abort();
        else if (!IsOutcome(state) && state != dsSkip && state != dsRead)
            SetStatus(StatusIdle);
    }
    if (Status == StatusStarted) {
        if (state == dsRead) {
            SetStatus(StatusPrepared);
        } else {
            // A changed request interrupts an acquisition only if that would otherwise wait
            // without limit or a restart was asked for; a bounded wait is left to finish. The
            // status is set here, and the driver is aborted in the next step if it is still
            // acquiring.
            const bool abort =
                state == dsAcquire && slot.Changed && (StepTimeout() == Unbounded || slot.Restart);
            slot.Restart = false;
            if (abort) SetStatus(StatusAbort);
        }
    }
    if ((Status >= 1 && Status <= 3) && state == dsIdle) SetStatus(StatusFailed);
    if (IsOutcome(state)) {
        TakeOutcome(state);
        // TakeOutcome leaves the driver idle; reading the state again lets this same step set up
        // the next capture.
        state = Driver->GetState();
    }
    // Without this limit, a consumer that does not report back would hold up a repeated run.
    if (Status == StatusPublished &&
        ApplicationSeam().NowMicroseconds() - PublishedAt >= TakeLimitMicroseconds)
        SetStatus(StatusTaken);
    if (Status == StatusTaken) {
        Alternate();
        SetStatus(StatusIdle);
    }
    if (Status != StatusIdle) return;
    if (state == dsIdle && request) {
        // A repeated run starts at most one capture per clock cycle seen; a single run does not
        // wait for one.
        const bool start = Running && (CycleSeen || !Repeat);
        if (start) {
            // State may change before the capture ends, and TakeOutcome uses this value to find
            // the slot it belongs to.
            StartState = State;
            if (request->FRate != slot.Rate) {
                request->SetRate(slot.Rate);
                slot.Changed = true;
            }
            if (IsFreeRun(request->FMode)) {
                TakeTrigger(slot, DefaultTrigger);
                if (request->FMode == 7 && request->FAnalog) request->FAnalog->SetTriggerChannel(4);
            }
        }
        // Re-arming without a start still sends and prepares the request, but go stays false and
        // nothing is acquired.
        if (start || (Rearm && !IsBusy())) {
            if (slot.Origin != request->FOffset) {
                request->FOffset = slot.Origin;
                slot.Changed = true;
                Rearm = true;
                settled = false;
            }
            if (slot.Changed) {
                // Comes before the source selection and Prepare, which act on the capture that
                // takes this request.
                Driver->SetRequest(*request);
                slot.Changed = false;
            }
            Driver->SelectSources(GetSourceMask());
            if (start || Driver->GetCaptureInputMode() != 2) {
                if (Driver->NextChannel()) {
                    Rearm = true;
                    settled = false;
                }
            }
            // Goes only when the channel cycle is complete. Partial passes leave CycleSeen set, so
            // the start they are working towards is not lost.
            const bool go = start && Driver->IsCycleComplete();
            Driver->Prepare(go);
            if (go) CycleSeen = false;
            SetStatus(go ? StatusStarted : StatusPrepared);
            if (settled) {
                // This capture runs on the default trigger, so it does not count as triggered. The
                // chosen trigger is put back now, which marks the slot changed and makes the
                // following capture use it.
                if (request->FTrigger == DefaultTrigger && !IsFreeRun(request->FMode)) {
                    Triggered = false;
                    TakeTrigger(slot, Trigger);
                } else {
                    Triggered = true;
                }
                Rearm = false;
            }
        }
    }
    // The timeout follows the status just set: 1000 unless the capture has started. It is kept
    // from going negative because the cast would turn a negative value into a huge one.
    if (Driver->GetState() == dsReady)
        Driver->Start(Auto, static_cast<uint32_t>(std::max(StepTimeout(), 0)));
}
