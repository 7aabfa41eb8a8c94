#pragma once
// The director: dispatches the events of the actors under it, at once when it is idle and
// through its queue when they are raised during a delivery; then signals Idle for pending events.

#include "kernel/Actor.h"
#include "kernel/Script.h"

class TDirector : public TActor {
public:
    static constexpr int ScriptCapacity = 1024;
    // The most Idle rounds that one dispatch signals.
    static constexpr int IdleRoundLimit = 64;

    explicit TDirector(TComponent* Owner, int Index = 0);
    ~TDirector() override;

    // The window whose controls the widgets under this director bind to; opaque to the kernel.
    void* Form = nullptr;
    TScript Script;
    TEventMask BroadcastMask = DefaultBroadcastMask;
    bool IdlePending = false;

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;

private:
    friend class TActor;
    void Deliver(TActor* Sender, TActorEvent Event);
    void SignalIdleRounds();

    bool IdleRound = false;
};
