#pragma once
// Actors with an integer state that signal State when it changes, and automata that step that
// state through a transition table.

#include "kernel/Actor.h"

#include <vector>

class TRobot : public TActor {
public:
    using TActor::TActor;

    int32_t State = 0;

    virtual int32_t GetState() const { return State; }
    // A request to move to a state; robots that apply requests override it.
    virtual void RequestState(int32_t) {}
    virtual void SetState(int32_t Value, bool Force);
};

class TAutomaton : public TRobot {
public:
    using TRobot::TRobot;

    int32_t LastInput = 0;
    int32_t PreviousState = 0;
    // Per state: the inputs 0 to 31 accepted in it.
    std::vector<uint32_t> InputMasks;
    // Per mapped input a row, per state the next state or -1 for none.
    std::vector<std::vector<int32_t>> Transitions;

    // The transition row of an input.
    virtual int32_t MapInput(int32_t Input) const { return Input; }

    uint32_t InputMask() const;
    void Step(int32_t Input);
    void SetPreviousState(int32_t Value) { PreviousState = Value; }
};
