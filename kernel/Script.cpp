#include "kernel/Script.h"

#include <stdexcept>

TScript::TScript(int ACapacity)
    : Capacity(ACapacity < 2 ? 2 : ACapacity),
      Cues(std::make_unique<TActorCue[]>(static_cast<size_t>(Capacity))) {}

void TScript::Push(TActor* Sender, TActorEvent Event) {
    Cues[static_cast<size_t>(WriteIndex)] = {Sender, Event};
    WriteIndex = (WriteIndex + 1) % Capacity;
    if (WriteIndex == ReadIndex) throw std::runtime_error("FUBAB");
}

bool TScript::Peek(TActor*& Sender, TActorEvent& Event) const {
    if (IsEmpty()) return false;
    const TActorCue& cue = Cues[static_cast<size_t>(ReadIndex)];
    Sender = cue.Sender;
    Event = cue.Event;
    return true;
}

bool TScript::Pop(TActor*& Sender, TActorEvent& Event) {
    if (!Peek(Sender, Event)) return false;
    ReadIndex = (ReadIndex + 1) % Capacity;
    return true;
}

void TScript::Forget(const TActor* Sender) {
    for (int i = ReadIndex; i != WriteIndex; i = (i + 1) % Capacity)
        if (Cues[static_cast<size_t>(i)].Sender == Sender)
            Cues[static_cast<size_t>(i)].Sender = nullptr;
}
