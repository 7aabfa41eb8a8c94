#include "link/KyrDriver.h"

#include "acquisition/KyrDateTime.h"
#include "link/KyrFlash.h"
#include "link/KyrLink.h"
#include "link/KyrLinkIdent.h"

namespace {

uint8_t LinkErrorKind(EKyrLinkErrno Code) {
    switch (Code) {
    case leTimeOut:
        return 6;
    case leProtocol:
        return 7;
    case leAbort:
        return 2;
    default:
        return 1;
    }
}

} // namespace

void TKyrError::Fill(const TKyrDriver& Driver) {
    Time = KyrNow();
    DriverState = Driver.GetState();
    LinkText = Driver.Link ? Driver.Link->Spec.GetShortText() : std::string();
    Source = Driver.IsBusy() ? 1 : 0;
}

TKyrDriver::TKyrDriver(TKyrLink* Link_)
    : Link(Link_), Flash(Link_ ? std::make_unique<TKyrFlash>(*Link_) : nullptr),
      Thread([this] { Execute(); }, true, StackSize) {
    LastError.Fill(*this);
}

TKyrDriver::~TKyrDriver() {
    Stop();
}

void TKyrDriver::Stop() {
    if (Thread.IsCurrent()) return;
    Thread.Terminate();
    Work.Set();
    // A step blocked on the link fails with leAbort and the thread sees Terminated. A quiet read
    // takes an abort without ending the step, so the abort is repeated until the thread is out.
    if (Thread.Started())
        while (!Exited.WaitFor(20))
            Abort();
    Thread.WaitFor();
}

bool TKyrDriver::HoldsState() const {
    // Other threads never read Holding: it is the thread's own.
    return Thread.IsCurrent() && Holding;
}

void TKyrDriver::SetStateLocked(uint32_t AllowedMask, uint8_t NewState) {
    const bool held = HoldsState();
    const uint8_t current = held ? HeldState : State.load(std::memory_order_relaxed);
    if (AllowedMask != 0 && (current >= 32 || !(AllowedMask & (1u << current))))
        throw EKyrDevice(4);
    if (held)
        HeldState = NewState;
    else
        State.store(NewState, std::memory_order_release);
}

uint8_t TKyrDriver::GetState() const {
    // The thread sees the state it has set; the GUI side only what a whole step has published.
    if (HoldsState()) return HeldState;
    return State.load(std::memory_order_acquire);
}

void TKyrDriver::SetState(uint32_t AllowedMask, uint8_t NewState) {
    std::lock_guard guard(Lock);
    SetStateLocked(AllowedMask, NewState);
}

bool TKyrDriver::IsBusy() const {
    switch (GetState()) {
    case dsSkip:
    case dsAcquire:
    case dsRead:
    case dsFailAbort:
        return true;
    default:
        return false;
    }
}

void TKyrDriver::Request(uint32_t AllowedMask, uint8_t NewState) {
    std::lock_guard guard(Lock);
    SetStateLocked(AllowedMask, NewState);
    Requested = true;
    Done.Reset();
    Work.Set();
}

void TKyrDriver::Abort() {
    if (Link) Link->Abort();
}

TKyrError TKyrDriver::GetLastError() const {
    std::lock_guard guard(Lock);
    return LastError;
}

void TKyrDriver::Identify(int32_t Level, std::string& ID) {
    ID.clear();
    if (Link) IdentifyDevice(*Link, Level, ID);
}

void TKyrDriver::Fail(uint8_t Kind, uint8_t Source, const std::string& Message) {
    {
        std::lock_guard guard(Lock);
        LastError.Fill(*this);
        LastError.Kind = Kind;
        if (Source == 2) LastError.Source = 2;
        LastError.Message = Message;
    }
    SetStateAny(Kind == 6 ? dsFailTimeOut : Kind == 2 ? dsFailAbort : dsFailOther);
}

void TKyrDriver::Step() {
    // The states that Service sets are published after the user-memory work: a GUI side that
    // polls the state must not talk on the link while this thread still does.
    {
        std::lock_guard guard(Lock);
        HeldState = State.load(std::memory_order_relaxed);
        Holding = true;
    }
    Serve();
    std::lock_guard guard(Lock);
    Holding = false;
    State.store(HeldState, std::memory_order_release);
}

void TKyrDriver::Serve() {
    // No exception leaves the thread: each becomes a failure state with its record.
    try {
        Service();
        if (Flash && Flash->LoadRequested()) Flash->Load();
        if (Flash && Flash->IsDirty()) Flash->Save();
    } catch (const EKyrLink& e) {
        Fail(LinkErrorKind(e.Code), 2, e.what());
    } catch (const EKyrDevice& e) {
        Fail(e.Code, 0, e.what());
    } catch (const std::exception& e) {
        Fail(1, 0, e.what());
    } catch (...) {
        Fail(1, 0, "Error");
    }
}

void TKyrDriver::Execute() {
    while (!Thread.Terminated()) {
        {
            // Done tells that the step asked for has finished; a request that came in while the
            // step ran is a new step, not this one.
            std::lock_guard guard(Lock);
            if (!Requested) Done.Set();
        }
        Work.Wait();
        {
            std::lock_guard guard(Lock);
            Requested = false;
        }
        if (Thread.Terminated()) break;
        Step();
    }
    Done.Set();
    Exited.Set();
}
