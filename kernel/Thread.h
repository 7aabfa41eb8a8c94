#pragma once
// A thread over pthread with a chosen stack size (std::thread cannot set one). The body runs on
// the thread; the owner ends it with Terminate (and whatever wakes the body's waits) and joins it
// with WaitFor before anything the body uses goes. The destructor joins as a last resort.

#include <atomic>
#include <cstddef>
#include <functional>
#include <pthread.h>

class TThread {
public:
    static constexpr std::size_t DefaultStackSize = 4u << 20;

    // Body is called once on the new thread. Suspended threads start with Resume.
    explicit TThread(std::function<void()> Body, bool Suspended = false,
                     std::size_t StackSize = DefaultStackSize);
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;
    ~TThread();

    // Starts a suspended thread; does nothing once started.
    void Resume();
    // Asks the body to finish; the body polls Terminated.
    void Terminate() { TerminateFlag.store(true, std::memory_order_release); }
    bool Terminated() const { return TerminateFlag.load(std::memory_order_acquire); }
    // Joins the thread (at once when it never started). Safe to call more than once, but only
    // from one thread, never from the thread itself.
    void WaitFor();
    bool Started() const { return Running; }
    // True when called on this thread.
    bool IsCurrent() const;

private:
    static void* Entry(void* Self);
    std::function<void()> Body;
    std::size_t StackSize;
    pthread_t Handle{};
    bool Running = false;
    bool Joined = false;
    std::atomic<bool> TerminateFlag{false};
};
