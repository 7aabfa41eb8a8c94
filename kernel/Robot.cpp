/*
 * Drives an integer state, set directly or by table: Step checks the input against the state's
 * mask, finds its row and moves through SetState, which signals evState.
 */
#include "kernel/Robot.h"

void TRobot::SetState(int32_t Value, bool Force) {
    if (!Force && Value == State) return;
    State = Value;
    Signal(evState, true);
}

uint32_t TAutomaton::InputMask() const {
    const int32_t state = GetState();
    return state >= 0 && static_cast<size_t>(state) < InputMasks.size()
               ? InputMasks[static_cast<size_t>(state)]
               : 0;
}

void TAutomaton::Step(int32_t Input) {
    if (Input < 0 || Input > 31 || (InputMask() & (uint32_t{1} << Input)) == 0) return;
    LastInput = Input;
    const int32_t row = MapInput(Input);
    const int32_t state = GetState();
    if (row < 0 || static_cast<size_t>(row) >= Transitions.size()) return;
    const std::vector<int32_t>& next = Transitions[static_cast<size_t>(row)];
    // A negative state does not get here, because InputMask gives 0 for it.
    if (static_cast<size_t>(state) >= next.size() || next[static_cast<size_t>(state)] == -1) return;
    // Set first, so it is in place when evState is signalled.
    PreviousState = state;
    SetState(next[static_cast<size_t>(state)], false);
}
