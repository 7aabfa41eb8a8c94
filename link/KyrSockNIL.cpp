/*
 * Passes text to a simulated device and takes its reply bytes back, with one lock around the
 * device and the wake state. Purge and Close raise Wakes to release a waiting Read.
 */
#include "link/KyrSockNIL.h"

#include "link/KyrError.h"

#include <chrono>
#include <utility>

TKyrSockNIL::TKyrSockNIL(TKyrLink& Link_, std::unique_ptr<TKyrVM> VM_)
    : TKyrSock(Link_), VM(std::move(VM_)) {}

bool TKyrSockNIL::Open() {
    std::lock_guard guard(Lock);
    Aborted = false;
    return VM != nullptr;
}

void TKyrSockNIL::Write(const std::string& Text) {
    std::lock_guard guard(Lock);
    if (!VM) throw EKyrLink(leBroken);
    VM->Execute(Text);
}

int32_t TKyrSockNIL::Available() {
    std::lock_guard guard(Lock);
    return VM ? VM->ReplyLength() : 0;
}

std::string TKyrSockNIL::Read(int32_t Count, int32_t Timeout) {
    std::unique_lock guard(Lock);
    if (!VM) throw EKyrLink(leBroken);
    if (std::exchange(Aborted, false)) throw EKyrLink(leAbort);
    if (Count <= 0) return {};
    // A shortfall always ends in an exception: Write does not signal Woken, so bytes added during
    // the wait do not rescue this read.
    if (VM->ReplyLength() < Count) {
        // Comparing with its own snapshot lets each waiting read notice the same purge or close.
        const uint32_t wakes = Wakes;
        if (Woken.wait_for(guard, std::chrono::milliseconds(Timeout),
                           [&] { return Wakes != wakes; })) {
            Aborted = false;
            throw EKyrLink(leAbort);
        }
        throw EKyrLink(leTimeOut);
    }
    return VM->TakeReply(Count);
}

void TKyrSockNIL::Purge() {
    {
        std::lock_guard guard(Lock);
        if (VM) VM->Reset();
        Aborted = true;
        ++Wakes;
    }
    Woken.notify_all();
}

void TKyrSockNIL::Close() {
    {
        std::lock_guard guard(Lock);
        ++Wakes;
    }
    Woken.notify_all();
}
