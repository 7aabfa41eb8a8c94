#pragma once
// Byte rings between the link's threads: TKyrQueue is the send queue the writer thread drains;
// TKyrQueueTimed is the receive queue a reader thread fills and a client reads by count, where
// the time-out is the longest allowed pause between bytes, not a bound on the whole read.
// A ring never overwrites unread bytes: a write that does not fit stores nothing.

#include "link/KyrError.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class TSyncEvent;

class TKyrQueue {
public:
    // Holds at most Capacity - 1 bytes.
    explicit TKyrQueue(int32_t Capacity);
    TKyrQueue(const TKyrQueue&) = delete;
    TKyrQueue& operator=(const TKyrQueue&) = delete;
    virtual ~TKyrQueue() = default;

    // Stores Text (its first Len bytes when Len > 0) and wakes a waiter. Busy, when given, is
    // reset under the same lock first, so that a watcher of Busy never sees it set while the
    // bytes are queued. False, with nothing stored, when the bytes do not fit.
    bool Write(const std::string& Text, int32_t Len = 0, TSyncEvent* Busy = nullptr);
    // Waits for at least one byte and takes at most Count; raises leAbort after Abort.
    std::string Read(int32_t Count);
    // Waits for at least one byte; the count up to and including the first terminator, at
    // most Max (all held up to Max when there is none).
    int32_t Scan(int32_t Max, const std::string& Terminators);
    void Abort();
    void Clear();
    bool IsEmpty() const;
    int32_t Count() const;
    // Bytes that can still be written.
    int32_t Space() const;
    // Sets Idle when the queue is empty, under the queue's lock (the other half of Write's Busy).
    bool SetIfEmpty(TSyncEvent& Idle);
    int32_t GetCapacity() const { return Capacity; }

protected:
    int32_t HeldLocked() const { return (Head + Capacity - Tail) % Capacity; }
    bool StoreLocked(const char* Bytes, int32_t Len);
    std::string TakeLocked(int32_t Count);
    int32_t WaitLocked(std::unique_lock<std::mutex>& Lock, int32_t Max);

    const int32_t Capacity;
    int32_t Head = 0;
    int32_t Tail = 0;
    std::vector<char> Data;
    mutable std::mutex Lock;
    std::condition_variable Event;
    bool Aborted = false;
};

class TKyrQueueTimed : public TKyrQueue {
public:
    using Clock = std::chrono::steady_clock;
    explicit TKyrQueueTimed(int32_t Capacity) : TKyrQueue(Capacity) {}

    // Appends received bytes. Bytes that do not fit are dropped and the waiting (or next) read
    // fails with leProtocol, so that a lost byte never passes as a good reply.
    void Write(const std::string& Text) { Write(Text.data(), static_cast<int32_t>(Text.size())); }
    void Write(const char* Bytes, int32_t Len);
    // Exactly Count bytes, or EKyrLink when Timeout milliseconds pass without a byte, on
    // Abort, or on a code given to Signal. A failed read empties the queue.
    std::string Read(int32_t Count, int32_t Timeout);
    // The reader thread's poll: Code 0 checks the pause limit, any other code fails every
    // waiting read with it.
    void Signal(EKyrLinkErrno Code);
    // Fails every waiting and every later read with Code: the queue's reader has gone.
    void Shut(EKyrLinkErrno Code);

private:
    Clock::time_point Deadline{};
    Clock::duration WaitTimeout{};
    int32_t Waiters = 0;
    int32_t Wanted = 0;
    EKyrLinkErrno Error = leOK;
    EKyrLinkErrno Final = leOK;
    bool Overflowed = false;
};
