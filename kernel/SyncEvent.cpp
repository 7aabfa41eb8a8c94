#include "kernel/SyncEvent.h"

void TSyncEvent::Set() {
    {
        std::lock_guard lock(Mutex);
        State = true;
    }
    if (Manual)
        Cond.notify_all();
    else
        Cond.notify_one();
}

void TSyncEvent::Reset() {
    std::lock_guard lock(Mutex);
    State = false;
}

bool TSyncEvent::IsSet() const {
    std::lock_guard lock(Mutex);
    return State;
}

bool TSyncEvent::TakeLocked() {
    if (!State) return false;
    if (!Manual) State = false;
    return true;
}

void TSyncEvent::Wait() {
    std::unique_lock lock(Mutex);
    Cond.wait(lock, [this] { return State; });
    TakeLocked();
}

bool TSyncEvent::WaitFor(int Milliseconds) {
    if (Milliseconds < 0) {
        Wait();
        return true;
    }
    std::unique_lock lock(Mutex);
    Cond.wait_for(lock, std::chrono::milliseconds(Milliseconds), [this] { return State; });
    return TakeLocked();
}
