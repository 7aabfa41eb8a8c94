#include "scope/Timebase.h"

#include "acquisition/KyrVector.h"
#include "display/Graticule.h"
#include "display/Scope.h"
#include "display/View.h"
#include "kernel/Rounding.h"
#include "scope/Device.h"
#include "widgets/MainForm.h"

#include <algorithm>
#include <cmath>

void TTimeControl::Create(TComponent* Owner, int32_t AIndex) {
    TActor::Create(Owner, AIndex);
    // The decor's events stay inside the time control.
    TActor* handler = Handler;
    Handler = this;
    Make<TTimeZoomDecor>(this, -1);
    Handler = handler;
    Make<TTimeBase>(this, -1);
}

void TTimeControl::Update(TActor* Sender, TActorEvent Event) {
    const TActorWatch self(this);
    TActor::Update(Sender, Event);
    if (self.Gone()) return;
    if (IsClassMessage<TSwitch>(EventBit(evState), true)) Signal(evSource, false);
}

void TTimeZoomDecor::Create(TComponent* Owner, int32_t AIndex) {
    TModeDecor::Create(Owner, AIndex);
    ModeMask = 1u << smBand;
    Inverted = true;
}

void TTimeZoomDecor::Bind() {
    if (TMainForm* form = MainFormOf(*this); form && form->TimeFrame)
        SetControl(form->TimeFrame->Zoom);
    TModeDecor::Bind();
}

void TTimeBase::Create(TComponent* Owner, int32_t AIndex) {
    TActor::Create(Owner, AIndex);
    // Update is its own event kind: each Update it sends is preceded by Refresh.
    SetKind(evUpdate);
    Clock = Make<TSampleClockTable>(this, 0);
}

int32_t TTimeBase::GetBufferCount() const {
    return NarrowToInt<int32_t>(int64_t{SampleCount} * Factor);
}

double TTimeBase::GetClockRate() const {
    return Clock->GetRate();
}

void TTimeBase::Refresh() {
    // Divisions below 1 count as 1, so no setting divides by zero.
    SampleRate = SampleCount / (std::max(Divisions, 1) * SecondsPerDiv);
    if (TimeBaseMode == 1 && Clock->GetClockCount() > 0) {
        Clock->SetRate(SampleRate);
        SampleRate = Clock->GetRate();
    }
}

void TTimeBase::LimitDecimation(double Size, double Divisor) {
    const double limit = Size / Divisor;
    if (std::isfinite(limit)) Clock->SetDecimationLimit(TruncToInt(limit));
}

void TTimeBase::SetCaptureSize(double Value, int32_t EntryCount) {
    if (Value == CaptureSize) return;
    CaptureSize = TruncToInt(Value);
    if (EntryCount >= 1) LimitDecimation(CaptureSize, EntryCount * Zoom);
    Signal(evUpdate, false);
}

void TTimeBase::SetCapturePreferred(int32_t I) {
    if (I == Clock->PreferredIndex) return;
    Clock->SetPreferred(I);
    Signal(evUpdate, false);
}

void TTimeBase::SetBandDivider(int32_t I) {
    BandDivider = I + 1;
    Clock->SetDecimation(BandDivider);
    Signal(evUpdate, false);
}

void TTimeBase::Update(TActor* Sender, TActorEvent Event) {
    auto* view = dynamic_cast<TView*>(Sender);
    if (view && view->Index != 0) view = nullptr;
    if (view && Event == evReset) view->Subscribe(this, true);
    const TActorWatch self(this);
    TActor::Update(Sender, Event);
    if (self.Gone() || !Sender || (view && Event == evReset)) return;

    if (auto* scopeSwitch = IsClassMessage<TSwitch>(EventBit(evState), true)) {
        TimeBaseMode = scopeSwitch->GetTimeBaseMode();
        TimeGroup = scopeSwitch->GetTimeGroup();
    } else if (IsClassMessage<TTimeControl>(EventBit(evSource), true)) {
        SetEnabled(true);
        Signal(evEnable, false);
        if (!self.Gone() && Enabled) Signal(evSelect, false);
    } else if (view && Event == evUpdate) {
        // A window of no width keeps the count: a rate of 0 would reach every quotient.
        const int32_t count = view->Vector->GetCount();
        if (count < 1 || count == SampleCount) return;
        SampleCount = count;
        LimitDecimation(CaptureSize, SampleCount * Zoom);
        Signal(evUpdate, false);
    } else if (auto* grid = IsMessage<TGraticule>(EventMask({evReset, evEnable}), true, 0)) {
        Divisions = grid->GetSetting(0);
        Refresh();
    } else if (auto* clock = IsClassMessage<TSampleClock>(EventBit(evSelect), true)) {
        if (clock->Index == 0) return;
        Clock->Assign(*clock);
        Refresh();
    }
}
