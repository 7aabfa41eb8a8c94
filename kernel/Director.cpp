#include "kernel/Director.h"

#include <stdexcept>

TDirector::TDirector(TComponent* Owner, int AIndex)
    : TActor(Owner, AIndex), Script(ScriptCapacity) {}

// Children go first: their last events must find the queue in place.
TDirector::~TDirector() {
    DestroyComponents();
}

void TDirector::Create(TComponent* Owner, int32_t AIndex) {
    // An owner that is no actor (a window) makes this a root director as well.
    if (!dynamic_cast<TActor*>(Owner))
        Director = this;
    else if (auto* director = dynamic_cast<TDirector*>(Owner))
        Director = director;
    TActor::Create(Owner, AIndex);
    AcceptMask |= EventBit(evEnable);
    BroadcastMask = DefaultBroadcastMask;
    if (!Root) Root = Director;
    if (!Form) {
        if (Director && Director != this)
            Form = Director->Form;
        else if (auto* root = dynamic_cast<TDirector*>(Root))
            Form = root->Form;
    }
}

void TDirector::Update(TActor* Sender, TActorEvent Event) {
    if (Event == evDeath || Event == evSignal) {
        TActor::Update(Sender, Event);
        return;
    }
    if (Event == evDefault || Script.IsFull()) return;
    TActorCue last{Sender, Event};
    {
        TScriptLevel level(Script);
        if (Script.GetDepth() >= 2) {
            Script.Push(Sender, Event);
            if (Script.IsFull()) throw std::runtime_error("SNAFU | event queue overflow");
            return;
        }
        // A receiver may free this director, and its queue with it.
        const TActorWatch self(this);
        try {
            Deliver(Sender, Event);
            while (!self.Gone() && Script.Pop(last.Sender, last.Event))
                Deliver(last.Sender, last.Event);
        } catch (...) {
            // The failed delivery's follow-ups go with it; the director starts clean.
            if (self.Gone())
                level.Abandon();
            else
                Script.Clear();
            throw;
        }
        if (self.Gone()) {
            level.Abandon();
            return;
        }
    }
    if (!(last.Sender == this && last.Event == evIdle)) SignalIdleRounds();
}

void TDirector::Deliver(TActor* Sender, TActorEvent Event) {
    if (!Sender) return;
    if (InMask(BroadcastMask, Event) || !Sender->DeliverToSubscribers(Event))
        TActor::Update(Sender, Event);
}

// One Idle round per batch of pending marks; marks made during a round get a round of their own.
// Rounds loop here rather than recurse through the Idle's own dispatch. An actor that marks
// itself again on every round would keep the loop going: after IdleRoundLimit rounds the marks
// wait for the next dispatch.
void TDirector::SignalIdleRounds() {
    if (IdleRound) return;
    const TActorWatch self(this);
    IdleRound = true;
    try {
        for (int round = 0; IdlePending && round < IdleRoundLimit; ++round) {
            IdlePending = false;
            Signal(evIdle, true);
            if (self.Gone()) return;
        }
    } catch (...) {
        if (!self.Gone()) IdleRound = false;
        throw;
    }
    IdleRound = false;
}
