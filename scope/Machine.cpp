/*
 * Starts and stops tracing, and sets and measures the frame rate. TMachineControl makes the frame
 * clock and both buttons; TRACE and REPEAT reach it as actor events, and its state in turn
 * releases TRACE and enables the frame buffer. Capture notifiers report frames back to it, and it
 * counts them down until the run ends. The rate widget sets the clock's divider, from which the
 * monitor derives the nominal rate. Several objects here join a sender by subscribing when its
 * evReset arrives.
 */
#include "scope/Machine.h"

#include "kernel/Number.h"
#include "kernel/Rounding.h"
#include "kernel/SIUnit.h"
#include "scope/CaptureDevice.h"
#include "scope/Engine.h"
#include "scope/VirtualDevice.h"
#include "widgets/Colour.h"
#include "widgets/MainForm.h"
#include "widgets/TokenList.h"

#include <QWidget>

#include <cmath>

namespace {

// Both events are handled alike, so a receiver takes over the sender's present state at a reset
// instead of waiting for the next change.
constexpr TEventMask ResetOrState = EventMask({evReset, evState});

TFrameTimeBase* TimeFrameOf(const TWidget& Widget) {
    auto* form = dynamic_cast<TMainForm*>(Widget.DirectorForm());
    return form ? form->TimeFrame : nullptr;
}

} // namespace

void TFrameClock::Create(TComponent* Owner, int32_t AIndex) {
    TIdleClock::Create(Owner, AIndex);
    SetDivider(2);
    SetInterval(5);
    RealTime = true;
    RateWidget = Make<TClockWidget>(this, -1);
}

void TFrameClock::Update(TActor* Sender, TActorEvent Event) {
    TIdleClock::Update(Sender, Event);
    constexpr TEventMask events = EventMask({evReset, evChange, evUpdate, evSelect});
    // RateWidget is null until Create has made it; without the first test an event with no sender
    // would match it and ApplyRate would use a null pointer.
    if (Sender && Sender == RateWidget && InMask(events, Event)) ApplyRate();
}

// A rate of 0 or one that is not finite keeps the divider.
void TFrameClock::ApplyRate() {
    // Rate in Hz times tick in ms, so 1000 / period is the number of ticks in a cycle: 50 Hz gives
    // 250 and divider 4, 100 Hz gives 500 and divider 2. A fraction is cut, which makes the cycle
    // shorter than asked.
    const double period = RateWidget->GetValue() * Interval;
    if (!std::isfinite(period) || period <= 0) return;
    SetDivider(TruncToInt(1000.0 / period));
    Signal(evValue, false);
}

void TClockWidget::Create(TComponent* Owner, int32_t AIndex) {
    TTableWidget::Create(Owner, AIndex);
    TSIVarTable rates = TSIVarTable::CreateSteps(SINoPrefix, 0, 7);
    rates.Unit = "Hz";
    SetTable(rates);
    SetItemIndex(5);
    Monitor = Make<TFrameRateMonitor>(this, -1);
    Caption = Make<TCaptionWidget>(this, -1);
    Caption->Source = Monitor;
    Palette = Make<TBinaryPalette>(this, 15);
    Colour = TColorWidget::CreateWithPalette(this, Palette);
    SetMenu(Make<TTokenMenu>(this, -1), false);
}

void TClockWidget::Bind() {
    if (TFrameTimeBase* frame = TimeFrameOf(*this)) SetControl(frame->Frame);
    TTableWidget::Bind();
}

void TClockWidget::Update(TActor* Sender, TActorEvent Event) {
    auto* clock = dynamic_cast<TClock*>(Sender);
    if (clock && clock->Index == 0 && Event == evReset) clock->Subscribe(this, true);
    // The inherited Update may destroy this widget; the watch tells, so that no member is touched
    // afterwards.
    const TActorWatch self(this);
    TTableWidget::Update(Sender, Event);
    if (self.Gone() || Event != evSelect) return;
    auto* device = dynamic_cast<TCaptureDevice*>(Sender);
    if (!device || !device->EngineDriver || !device->EngineDriver->IsSimulated()) return;
    if (GetItemIndex() > SimulatedLimit) {
        SetItemIndex(SimulatedLimit);
        // The frame clock applies the rate on evUpdate: an entry of 50 Hz falls to 20 Hz and the
        // divider goes from 4 to 10.
        Signal(evUpdate, true);
    }
}

int TFrameRateMonitor::CurrentRecord() const {
    if (!Flag) return 1;
    // An unknown mode falls back to record 1, which keeps the number within the four records.
    return MachineMode >= 0 && MachineMode <= 2 ? MachineMode + 2 : 1;
}

bool TFrameRateMonitor::Measure(int K) {
    TRateRecord& r = Record(K);
    const int64_t now = ApplicationSeam().NowMicroseconds();
    const int64_t dt = now - r.Last;
    // Moved on even when the interval is then rejected, so the next one is measured from this
    // frame.
    r.Last = now;
    if (dt <= 1) return false;
    // The weight follows the rate, so the average spans roughly the last second. At 50 Hz an
    // interval of 25000 us counts as 40 Hz and gives (49 * 50 + 40) / 50 = 49.8. The floor of 2
    // gives a record still at 0 half of its first sample.
    const double n = r.Rate > 2 ? r.Rate : 2;
    r.Rate = ((n - 1) * r.Rate + 1e6 / static_cast<double>(dt)) / n;
    // Compared with the rate last shown, not the last one measured, so a slow drift adds up until
    // it is reported.
    if (100 * std::fabs(r.Rate - r.Shown) <= r.Rate) return false;
    r.Shown = r.Rate;
    return true;
}

std::string TFrameRateMonitor::GetName() const {
    return FloatToText(std::trunc(Record(CurrentRecord()).Rate), 3) + " Hz";
}

void TFrameRateMonitor::Update(TActor* Sender, TActorEvent Event) {
    auto* clock = dynamic_cast<TClock*>(Sender);
    if (clock && clock->Index != 0) clock = nullptr;
    auto* buffer = dynamic_cast<TFrameBuffer*>(Sender);
    if (buffer && buffer->Index != 2) buffer = nullptr;
    auto* control = dynamic_cast<TMachineControl*>(Sender);
    auto* notifier = dynamic_cast<TCaptureNotify*>(Sender);
    if (Event == evReset && (clock || buffer || control || notifier)) Sender->Subscribe(this, true);
    TActor::Update(Sender, Event);
    if (clock && Event == evValue) {
        const double period = static_cast<double>(clock->GetInterval()) * clock->Divider;
        if (period > 0) Record(1).Rate = 1000.0 / period;
        Signal(evChange, true);
    } else if (notifier && Event == evUpdate) {
        if (Measure(2)) Signal(evUpdate, true);
    } else if (buffer && Event == evUpdate && MachineMode != 0) {
        if (Measure(CurrentRecord())) Signal(evUpdate, true);
    } else if (auto* mode = dynamic_cast<TMachineMode*>(Sender); mode && Event == evState) {
        MachineMode = mode->State;
        Signal(evChange, true);
    } else if (control && Event == evState) {
        Flag = control->State == 1;
        Signal(evChange, true);
    }
}

void TTraceButton::Create(TComponent* Owner, int32_t AIndex) {
    TButtonWidget::Create(Owner, AIndex);
    if (QWidget* button = Button()) button->setToolTip("Start a new trace.");
}

void TTraceButton::Bind() {
    if (TFrameTimeBase* frame = TimeFrameOf(*this)) SetControl(frame->TraceButton);
    TButtonWidget::Bind();
}

void TTraceButton::Update(TActor* Sender, TActorEvent Event) {
    auto* control = dynamic_cast<TMachineControl*>(Sender);
    if (control && Event == evReset) control->Subscribe(this, true);
    const TActorWatch self(this);
    TButtonWidget::Update(Sender, Event);
    if (self.Gone()) return;
    if (auto* repeat = dynamic_cast<TRepeatButton*>(Sender);
        repeat && (Event == evReset || (Event == evUpdate && repeat->GetDown() && !GetDown()))) {
        // At a reset TRACE goes down whatever the position of REPEAT; later only a REPEAT that is
        // down while TRACE is up does this.
        SetDown(true);
        Signal(DefaultEvent, true);
    } else if (control && Event == evState && control->State == 0) {
        SetDown(false);
    }
}

void TRepeatButton::Create(TComponent* Owner, int32_t AIndex) {
    TButtonWidget::Create(Owner, AIndex);
    if (QWidget* button = Button()) button->setToolTip("Repeatitive trace enable.");
    SetDown(true);
}

void TRepeatButton::Bind() {
    if (TFrameTimeBase* frame = TimeFrameOf(*this)) SetControl(frame->RepeatButton);
    TButtonWidget::Bind();
}

void TMachineControl::Create(TComponent* Owner, int32_t AIndex) {
    TRobot::Create(Owner, AIndex);
    Clock = Make<TFrameClock>(this, -1);
    TraceButton = Make<TTraceButton>(this, -1);
    RepeatButton = Make<TRepeatButton>(this, -1);
    FollowedIndex = 4;
}

void TMachineControl::FrameTaken(int32_t RepeatLimit) {
    // Kept even while stopped, because the next TRACE press with REPEAT on loads Remaining from
    // it.
    RepeatCount = RepeatLimit;
    if (State != 1) return;
    ++FrameCount;
    // Remaining 0 means that no countdown is active and the run goes on. With 3 left, three frames
    // take it to 2, 1 and 0, and the last one stops the run.
    if (Remaining > 0) {
        if (--Remaining == 0) SetState(0, false);
    } else if (RepeatCount > 0) {
        Remaining = RepeatCount;
    }
}

void TMachineControl::Update(TActor* Sender, TActorEvent Event) {
    auto* trace = dynamic_cast<TTraceButton*>(Sender);
    auto* notifier = dynamic_cast<TCaptureNotify*>(Sender);
    if (Event == evReset && (trace || notifier)) Sender->Subscribe(this, true);
    const TActorWatch self(this);
    TRobot::Update(Sender, Event);
    if (self.Gone() || !Sender) return;
    if (notifier && Event == evUpdate && notifier->Index == FollowedIndex) {
        const TCaptureDevice* device = TCaptureDevice::GetOwnerCaptureDevice(notifier);
        FrameTaken(device ? device->RepeatLimit : 0);
    } else if (auto* repeat = dynamic_cast<TRepeatButton*>(Sender);
               repeat && (Event == evReset || Event == evUpdate)) {
        if (repeat->GetDown() != RepeatOn) {
            RepeatOn = repeat->GetDown();
            // Releasing REPEAT does not stop a run at once: the next frame taken brings the count
            // to 0 and ends it.
            if (!RepeatOn) Remaining = 1;
        }
    } else if (trace && Event == evUpdate) {
        if (trace->GetDown()) {
            if (RepeatOn) {
                Remaining = RepeatCount;
                FrameCount = 0;
            } else {
                Remaining = 1;
            }
            SetState(1, false);
        } else {
            SetState(0, false);
        }
    } else if (auto* mode = dynamic_cast<TMachineMode*>(Sender);
               mode && InMask(ResetOrState, Event)) {
        // Back from replay to the device selected last, which need not be the first.
        FollowedIndex = mode->State == 2 ? 2 : SelectedIndex;
        Signal(DefaultEvent, true);
    } else if (auto* device = dynamic_cast<TSourceDevice*>(Sender); device && Event == evSelect) {
        SelectedIndex = device->Index;
        FollowedIndex = device->Index;
    }
}

TFrameBuffer* TFrameBuffer::CreateFollowing(TComponent* Owner, int32_t AIndex,
                                            int32_t AControlIndex) {
    auto* buffer = Make<TFrameBuffer>(Owner, AIndex);
    buffer->ControlIndex = AControlIndex;
    // Replay shows the buffer's frames through its own channels.
    for (int32_t c = 0; c < buffer->GetChannelCount(); ++c)
        Make<TReplayChannel>(buffer, c);
    return buffer;
}

void TFrameBuffer::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TBufferDevice::Update(Sender, Event);
    if (self.Gone() || !InMask(ResetOrState, Event)) return;
    auto* control = dynamic_cast<TMachineControl*>(Sender);
    if (control && control->Index == ControlIndex) {
        if (Event == evReset) control->Subscribe(this, true);
        const bool running = control->State == 1;
        if (Enabled != running) SetEnabled(running);
    } else if (auto* mode = dynamic_cast<TMachineMode*>(Sender); mode && mode->Index == Index) {
        // Indexed by machine mode; the range check below leaves the buffer's state alone for any
        // other value. The mode is matched by the buffer's own index, the run control by
        // ControlIndex.
        static constexpr int32_t States[] = {bsIdle, bsRecording, bsReplaying};
        if (mode->State >= 0 && mode->State <= 2) SetState(States[mode->State], false);
    }
}
