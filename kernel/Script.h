#pragma once
// The director's event queue: a ring of (sender, event) cues allocated once, with the nesting
// depth that tells a delivery in progress from a new one.

#include "kernel/ActorEvent.h"

#include <memory>

class TActor;

struct TActorCue {
    TActor* Sender = nullptr;
    TActorEvent Event = evDefault;
};

class TScript {
public:
    explicit TScript(int Capacity);

    void Enter() { ++Depth; }
    void Leave() { --Depth; }
    int GetDepth() const { return Depth; }

    bool IsEmpty() const { return WriteIndex == ReadIndex; }
    bool IsFull() const { return (WriteIndex + 1) % Capacity == ReadIndex; }
    int Count() const { return (WriteIndex - ReadIndex + Capacity) % Capacity; }
    int GetCapacity() const { return Capacity; }

    // Raises "FUBAB" when the ring overruns.
    void Push(TActor* Sender, TActorEvent Event);
    bool Peek(TActor*& Sender, TActorEvent& Event) const;
    bool Pop(TActor*& Sender, TActorEvent& Event);

    // Drops every queued cue.
    void Clear() { ReadIndex = WriteIndex; }
    // Blanks the cues of an actor that is being freed, so that they are skipped.
    void Forget(const TActor* Sender);

private:
    int WriteIndex = 0;
    int ReadIndex = 0;
    int Capacity;
    std::unique_ptr<TActorCue[]> Cues;
    int Depth = 0;
};

// Holds one level of the nesting depth for a scope, also when a delivery throws.
class TScriptLevel {
public:
    explicit TScriptLevel(TScript& AScript) : Script(&AScript) { Script->Enter(); }
    TScriptLevel(const TScriptLevel&) = delete;
    TScriptLevel& operator=(const TScriptLevel&) = delete;
    ~TScriptLevel() {
        if (Script) Script->Leave();
    }
    // The script went with its director during the delivery: there is nothing to leave.
    void Abandon() { Script = nullptr; }

private:
    TScript* Script;
};
