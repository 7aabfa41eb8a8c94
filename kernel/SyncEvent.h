#pragma once
// Auto-reset and manual-reset events on std::condition_variable. An auto-reset event releases one
// waiter per Set and clears itself; a manual-reset event stays set until Reset and releases all.

#include <chrono>
#include <condition_variable>
#include <mutex>

class TSyncEvent {
public:
    TSyncEvent(bool ManualReset, bool InitialState) : Manual(ManualReset), State(InitialState) {}
    TSyncEvent(const TSyncEvent&) = delete;
    TSyncEvent& operator=(const TSyncEvent&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits without a time limit.
    void Wait();
    // Waits at most Milliseconds (negative: no limit); true when the event was set.
    bool WaitFor(int Milliseconds);

private:
    bool TakeLocked();
    const bool Manual;
    bool State;
    mutable std::mutex Mutex;
    std::condition_variable Cond;
};
