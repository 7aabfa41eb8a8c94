#pragma once
// Clocks: actors that count ticks against real time and signal their own event at most once
// until it has come back to them; the timer clock ticks from an application timer, the idle clock
// only after the event loop has gone idle.

#include "kernel/Actor.h"
#include "kernel/ApplicationSeam.h"

#include <memory>

class TClock : public TActor {
public:
    using TActor::TActor;

    int32_t Count = 0;
    int32_t Divider = 2;
    int32_t Unserviced = 0;
    int32_t Interval = 20;
    bool RealTime = false;
    int64_t StartTime = 0;
    bool Cycle = false;

    virtual void SetInterval(int32_t Milliseconds) { Interval = Milliseconds; }
    int32_t GetInterval() const { return Interval; }
    void SetDivider(int32_t N) { Divider = N < 1 ? 1 : N; }
    int64_t ExpectedElapsed() const { return int64_t{Interval} * Count * 1000; }
    void ResetTime();

    void Activate() override;
    void Deactivate() override;
    // One tick.
    void Changed(void* Sender) override;
    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};

class TTimerClock : public TClock {
public:
    using TClock::TClock;

    // Runs exactly while the clock is active and enabled; its tick is the clock's Changed.
    std::unique_ptr<TApplicationTimer> Timer;

    void Activate() override;
    void Deactivate() override;
    void SetEnabled(bool Value) override;
    void SetInterval(int32_t Milliseconds) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;

private:
    void FollowEnabled();
};

class TIdleClock : public TTimerClock {
public:
    using TTimerClock::TTimerClock;

    bool IdleEnabled = false;
    bool IdleTickPending = false;

    bool GetEnabled() const override;
    void Changed(void* Sender) override;
    void Update(TActor* Sender, TActorEvent Event) override;
};
