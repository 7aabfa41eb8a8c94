#include "kernel/Clock.h"

#include "kernel/Idle.h"

#include <algorithm>

void TClock::Create(TComponent* Owner, int32_t AIndex) {
    TActor::Create(Owner, AIndex);
    SetDivider(2);
    SetInterval(20);
    ResetTime();
}

void TClock::ResetTime() {
    Count = 0;
    StartTime = ApplicationSeam().NowMicroseconds();
}

// Receivers of each signal may free the clock: nothing touches it once it is gone.
void TClock::Activate() {
    const TActorWatch self(this);
    TActor::Activate();
    if (!self.Gone()) SetEnabled(true);
}

void TClock::Deactivate() {
    const TActorWatch self(this);
    SetEnabled(false);
    if (!self.Gone()) TActor::Deactivate();
}

void TClock::Changed(void*) {
    // Outside a delivery the queue is empty, so a tick that has not come back by now was dropped
    // (full queue, or a receiver's failure cleared it); without this the clock would stop.
    if (Unserviced > 0 && !IsDelivering()) Unserviced = 0;
    int64_t n = 1;
    if (RealTime && Interval > 0) {
        const int64_t late = ApplicationSeam().NowMicroseconds() - (StartTime + ExpectedElapsed());
        n = std::max<int64_t>(late / (int64_t{Interval} * 1000), 1);
    }
    const int32_t ticks = static_cast<int32_t>(n);
    Cycle = Count % Divider + ticks >= Divider;
    Count += ticks;
    ++Unserviced;
    if (GetEnabled() && Unserviced <= 1) TActor::Changed(this);
}

void TClock::Update(TActor* Sender, TActorEvent Event) {
    TActor::Update(Sender, Event);
    if (Sender != this) return;
    if (Event == Kind)
        Unserviced = 0;
    else if (Event == evReset)
        Subscribe(this, true);
}

void TTimerClock::Create(TComponent* Owner, int32_t AIndex) {
    Timer = ApplicationSeam().CreateTimer([this] { Changed(Timer.get()); });
    Timer->SetEnabled(false);
    TClock::Create(Owner, AIndex);
}

void TTimerClock::Activate() {
    const TActorWatch self(this);
    TClock::Activate();
    if (!self.Gone()) FollowEnabled();
}

void TTimerClock::Deactivate() {
    const TActorWatch self(this);
    TClock::Deactivate();
    if (!self.Gone()) FollowEnabled();
}

void TTimerClock::SetEnabled(bool Value) {
    const TActorWatch self(this);
    TClock::SetEnabled(Value);
    if (!self.Gone()) FollowEnabled();
}

void TTimerClock::FollowEnabled() {
    if (Timer) Timer->SetEnabled(Active && Enabled);
}

void TTimerClock::SetInterval(int32_t Milliseconds) {
    TClock::SetInterval(Milliseconds);
    if (Timer) Timer->SetInterval(Interval);
}

// Idle gating applies only while the clock itself is enabled: a disabled clock never ticks.
bool TIdleClock::GetEnabled() const {
    return Enabled && (!IdleEnabled || IdleTickPending);
}

void TIdleClock::Changed(void* Sender) {
    if (!IdleTickPending && IdleEnabled) return;
    TClock::Changed(Sender);
    IdleTickPending = false;
}

void TIdleClock::Update(TActor* Sender, TActorEvent Event) {
    auto* idle = dynamic_cast<TIdle*>(Sender);
    if (idle && Event == evReset) idle->Subscribe(this, true);
    TClock::Update(Sender, Event);
    if (!idle) return;
    if (Event == evIdle)
        IdleTickPending = true;
    else if (Event == evEnable || Event == evReset)
        IdleEnabled = idle->GetEnabled();
}
