#pragma once
// The driver thread base: one thread per device that serves one step at a time. The GUI side
// requests a step by changing the driver state and setting Work; the thread reports the outcome
// in the state, and failures in an error record.

#include "kernel/SyncEvent.h"
#include "kernel/Thread.h"
#include "link/KyrError.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class TKyrLink;
class TKyrFlash;

enum TKyrDriverState : uint8_t {
    dsIdle = 0,
    dsReady = 1,
    dsSkip = 2,
    dsAcquire = 3,
    dsRead = 5,
    dsDone = 6,
    dsFailTimeOut = 7,
    dsFailAbort = 8,
    dsFailOther = 9,
};

// The set of one driver state, for SetState's mask.
constexpr uint32_t dsMask(TKyrDriverState S) {
    return 1u << S;
}

class TKyrDriver;

// What went wrong in the last failed step, filled when the failure happens.
struct TKyrError {
    uint8_t Kind = 0;
    double Time = 0;
    uint8_t DriverState = 0;
    std::string LinkText;
    uint8_t Source = 0; // 0 idle, 1 busy, 2 a link error
    std::string Message;

    // Time, driver state, link text and source from Driver as they are now.
    void Fill(const TKyrDriver& Driver);
};

class TKyrDriver {
public:
    static constexpr std::size_t StackSize = 4u << 20;

    explicit TKyrDriver(TKyrLink* Link);
    TKyrDriver(const TKyrDriver&) = delete;
    TKyrDriver& operator=(const TKyrDriver&) = delete;
    // Subclasses call Stop in their own destructor, before their Service can no longer run.
    virtual ~TKyrDriver();

    // Starts the suspended thread.
    void Resume() { Thread.Resume(); }
    bool IsStarted() const { return Thread.Started(); }
    // Ends the thread: wakes it whether it waits for work or for the link, and joins it.
    void Stop();

    // Under Lock: State := NewState when AllowedMask is 0 or holds the current state, else
    // EKyrDevice(4) and the state is unchanged.
    void SetState(uint32_t AllowedMask, uint8_t NewState);
    void SetStateAny(uint8_t NewState) { SetState(0, NewState); }
    uint8_t GetState() const;
    bool IsBusy() const;
    // The GUI side's request: SetState(AllowedMask, NewState), reset Done and set Work, as one
    // step under Lock, so that the thread's Done of the previous step cannot satisfy this one.
    void Request(uint32_t AllowedMask, uint8_t NewState);
    // Waits until the requested step, user-memory work included, has finished.
    void WaitDone() { Done.Wait(); }
    void Abort();
    // A copy of the error record, taken under Lock.
    TKyrError GetLastError() const;

    virtual void Service() = 0;
    virtual void Identify(int32_t Level, std::string& ID);
    virtual int32_t AttachModules() { return 0; }

    TKyrLink* Link;
    // The user-memory cache of the link's device; none without a link.
    std::unique_ptr<TKyrFlash> Flash;
    // Set and reset by Request only; the thread sets Done when it goes back to waiting with no
    // request pending.
    TSyncEvent Work{false, false};
    TSyncEvent Done{true, false};
    int32_t ChainDepth = 0;

private:
    void SetStateLocked(uint32_t AllowedMask, uint8_t NewState);
    bool HoldsState() const;
    void Execute();
    void Step();
    void Serve();
    void Fail(uint8_t Kind, uint8_t Source, const std::string& Message);

    std::atomic<uint8_t> State{dsIdle};
    mutable std::mutex Lock;
    // While the thread serves a step, the states it sets, published when the step is over.
    // Written by the thread under Lock and read only by the thread.
    bool Holding = false;
    uint8_t HeldState = dsIdle;
    TKyrError LastError;
    // A request taken by Request and not yet picked up by the thread.
    bool Requested = false;
    // Set when the thread body has left its loop.
    TSyncEvent Exited{true, false};
    TThread Thread;
};
