/*
 * Moves bytes between threads through a ring guarded by one mutex. Bytes are stored at Head and
 * taken at Tail; equal indices mean empty, so one slot stays free. The helpers ending in Locked
 * expect the caller to hold Lock. In the plain queue a write wakes a reader sleeping for its first
 * byte. In the timed queue an arrival moves the deadline on, and readers are woken once enough
 * bytes are held or an error is noted.
 */
#include "link/KyrQueue.h"

#include "kernel/SyncEvent.h"

#include <algorithm>
#include <cstring>

TKyrQueue::TKyrQueue(int32_t Capacity_)
    : Capacity(std::max<int32_t>(Capacity_, 2)), Data(static_cast<size_t>(Capacity)) {}

bool TKyrQueue::StoreLocked(const char* Bytes, int32_t Len) {
    // With Capacity 8, Head 6 and Tail 3, three bytes are held and four fit. Storing four puts two
    // at 6 and 7, two at 0 and 1, and leaves Head at 2.
    if (Len > Capacity - 1 - HeldLocked()) return false;
    const int32_t first = std::min(Len, Capacity - Head);
    std::memcpy(Data.data() + Head, Bytes, static_cast<size_t>(first));
    std::memcpy(Data.data(), Bytes + first, static_cast<size_t>(Len - first));
    Head = (Head + Len) % Capacity;
    return true;
}

// Count must not exceed the bytes held: nothing is checked here, and both Read methods establish
// it first.
std::string TKyrQueue::TakeLocked(int32_t Count) {
    std::string text(static_cast<size_t>(Count), '\0');
    const int32_t first = std::min(Count, Capacity - Tail);
    std::memcpy(text.data(), Data.data() + Tail, static_cast<size_t>(first));
    std::memcpy(text.data() + first, Data.data(), static_cast<size_t>(Count - first));
    Tail = (Tail + Count) % Capacity;
    return text;
}

bool TKyrQueue::Write(const std::string& Text, int32_t Len, TSyncEvent* Busy) {
    const int32_t n = Len > 0 ? std::min<int32_t>(Len, static_cast<int32_t>(Text.size()))
                              : static_cast<int32_t>(Text.size());
    {
        std::lock_guard guard(Lock);
        // Tested before Busy is reset, so a refused write leaves Busy as it was and the store
        // below cannot fail.
        if (n > Capacity - 1 - HeldLocked()) return false;
        if (Busy) Busy->Reset();
        StoreLocked(Text.data(), n);
    }
    Event.notify_all();
    return true;
}

int32_t TKyrQueue::WaitLocked(std::unique_lock<std::mutex>& Guard, int32_t Max) {
    Event.wait(Guard, [this] { return Aborted || HeldLocked() > 0; });
    if (Aborted) {
        // The wait that reports an abort also uses it up; the queued bytes stay.
        Aborted = false;
        throw EKyrLink(leAbort);
    }
    return std::min(HeldLocked(), Max);
}

std::string TKyrQueue::Read(int32_t Count) {
    std::unique_lock guard(Lock);
    return TakeLocked(WaitLocked(guard, Count));
}

// Takes nothing out, so a Read of the returned count can follow. With "ab;cd" held and ";" as
// terminator the result is 3.
int32_t TKyrQueue::Scan(int32_t Max, const std::string& Terminators) {
    std::unique_lock guard(Lock);
    const int32_t n = WaitLocked(guard, Max);
    for (int32_t i = 0; i < n; ++i)
        if (Terminators.find(Data[static_cast<size_t>((Tail + i) % Capacity)]) != std::string::npos)
            return i + 1;
    return n;
}

void TKyrQueue::Abort() {
    {
        std::lock_guard guard(Lock);
        Aborted = true;
    }
    Event.notify_all();
}

void TKyrQueue::Clear() {
    std::lock_guard guard(Lock);
    Head = Tail = 0;
}

bool TKyrQueue::IsEmpty() const {
    std::lock_guard guard(Lock);
    return Head == Tail;
}

int32_t TKyrQueue::Count() const {
    std::lock_guard guard(Lock);
    return HeldLocked();
}

int32_t TKyrQueue::Space() const {
    std::lock_guard guard(Lock);
    return Capacity - 1 - HeldLocked();
}

bool TKyrQueue::SetIfEmpty(TSyncEvent& Idle) {
    std::lock_guard guard(Lock);
    if (Head != Tail) return false;
    Idle.Set();
    return true;
}

void TKyrQueueTimed::Write(const char* Bytes, int32_t Len) {
    bool wake = false;
    {
        std::lock_guard guard(Lock);
        if (!StoreLocked(Bytes, Len)) Overflowed = true;
        if (Waiters > 0) {
            // Every arrival restarts the pause limit of the waiting read.
            Deadline = Clock::now() + WaitTimeout;
            wake = Overflowed || HeldLocked() >= Wanted;
        }
    }
    if (wake) Event.notify_all();
}

std::string TKyrQueueTimed::Read(int32_t Count, int32_t Timeout) {
    std::unique_lock guard(Lock);
    // Final is never cleared, so after Shut even bytes already held are no longer handed out.
    if (Final != leOK) {
        throw EKyrLink(Final);
    } else if (Aborted) {
        Error = leAbort;
    } else {
        Error = leOK;
        if (HeldLocked() < Count) {
            ++Waiters;
            Wanted = Count;
            WaitTimeout = std::chrono::milliseconds(std::max(Timeout, 0));
            Deadline = Clock::now() + WaitTimeout;
            // The state is tested again after each wake, so a spurious one does no harm. Errors
            // come before the count, and the count before the deadline, so a reply completed just
            // at the limit still succeeds.
            while (Error == leOK) {
                if (Final != leOK)
                    Error = Final;
                else if (Aborted)
                    Error = leAbort;
                else if (Overflowed)
                    Error = leProtocol;
                else if (HeldLocked() >= Count)
                    break;
                else if (Clock::now() >= Deadline)
                    Error = leTimeOut;
                else
                    Event.wait_until(guard, Deadline);
            }
            --Waiters;
        }
        if (Error == leOK && Overflowed) Error = leProtocol;
    }
    if (Error != leOK) {
        const EKyrLinkErrno code = Error;
        // While other reads wait, the flags stay set so that those fail too. The last one clears
        // them and drops the partial reply, which the next read would otherwise take for its own.
        if (Waiters == 0) {
            Aborted = false;
            Overflowed = false;
            Head = Tail = 0;
        }
        throw EKyrLink(code);
    }
    return TakeLocked(Count);
}

void TKyrQueueTimed::Signal(EKyrLinkErrno Code) {
    bool wake = false;
    {
        std::lock_guard guard(Lock);
        // With no read waiting, a code given here has no lasting effect, because the next Read
        // sets Error afresh.
        if (Code != leOK || Aborted)
            Error = Code != leOK ? Code : leAbort;
        else if (Waiters > 0 && Clock::now() > Deadline)
            Error = leTimeOut;
        wake = Error != leOK;
    }
    if (wake) Event.notify_all();
}

void TKyrQueueTimed::Shut(EKyrLinkErrno Code) {
    {
        std::lock_guard guard(Lock);
        Final = Code;
    }
    Event.notify_all();
}
