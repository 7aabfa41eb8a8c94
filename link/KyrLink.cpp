/*
 * Carries text between clients and one device. Command puts text into SendQueue, and the writer
 * thread sends it in chunks and compares each echo before it goes on. Idle joins the two sides:
 * queuing resets it, the writer sets it once the queue is empty, and Read waits for it before it
 * touches the socket. An error in the writer clears the queue and is traced, not thrown to the
 * client. Open identifies the device and tests it against the specification, unless the model
 * there is "-".
 */
#include "link/KyrLink.h"

#include "acquisition/KyrDateTime.h"
#include "kernel/Rounding.h"
#include "link/KyrHex.h"
#include "link/KyrLinkIdent.h"
#include "link/KyrSockNIL.h"
#include "link/KyrSockTTY.h"
#include "link/KyrSockUDP.h"

#include <iostream>
#include <utility>

namespace {

std::shared_ptr<IKyrSock> MakeSock(TKyrLink& Link) {
    switch (Link.Kind) {
    case lkSerial:
    case lkUSB:
        return std::make_shared<TKyrSockTTY>(Link);
    case lkUDP:
        return std::make_shared<TKyrSockUDP>(Link);
    case lkMulticast:
        return std::make_shared<TKyrSockMCAST>(Link);
    default:
        return std::make_shared<TKyrSockNIL>(Link, TKyrVM::Create(Link.Spec.Model));
    }
}

std::mutex TraceLock;

} // namespace

// Counted from before the wait on Idle until the call leaves, so that the destructor does not free
// members which a blocked client still uses.
TKyrLink::TClientCall::TClientCall(TKyrLink& Link_) : Link(Link_) {
    std::lock_guard guard(Link.ClientLock);
    ++Link.Clients;
}

TKyrLink::TClientCall::~TClientCall() {
    std::lock_guard guard(Link.ClientLock);
    // Notified under the lock: the waiting destructor cannot go on and destroy ClientsGone before
    // notify_all has returned.
    if (--Link.Clients == 0) Link.ClientsGone.notify_all();
}

// Initialised in declaration order: Spec first, since Kind and the values after it derive from it,
// and Writer last, so that its thread finds the other members built. The chunk sizes rely on the
// order of the enumerators: 128 up to lkUSB, 64 up to lkMulticast, else 255.
TKyrLink::TKyrLink(const TKyrLinkSpec& Spec_)
    : Spec(Spec_.GetFullText()), Kind(Spec.Kind), ChunkSize(Kind <= lkUSB         ? 128
                                                            : Kind <= lkMulticast ? 64
                                                                                  : 255),
      ReplyTimeout(Kind == lkUDP ? 2000 : 100),
      Latency(Kind == lkUDP || Kind == lkMulticast ? 0.1 : 0.001),
      Writer([this] { Execute(); }, true) {
    Sock = MakeSock(*this);
    // Execute uses Sock, so the writer starts only once the socket object exists.
    Writer.Resume();
    // With 64 bytes of memory the end counts as 48: the signature takes bytes 36 to 39, the name
    // 40 to 47, the ident 48 to 55 and the vendor 56 to 63. A changed size or offset must not make
    // them overlap.
    NameString = std::make_unique<TKyrLinkString>(FlashAccess, 8, -8);
    IdentString = std::make_unique<TKyrLinkStringIdent>(FlashAccess, 8, 0, Spec.Ident);
    SignatureString = std::make_unique<TKyrLinkString>(FlashAccess, 4, -12);
    VendorString = std::make_unique<TKyrLinkStringVendor>(
        FlashAccess, 8, 8, Spec.Vendor.empty() ? std::string("VANTROSE") : Spec.Vendor);
}

TKyrLink::~TKyrLink() {
    // Set before Idle, so that a client woken in Read finds it and fails instead of reading on.
    Closing.store(true, std::memory_order_release);
    Writer.Terminate();
    SendQueue.Abort();
    Idle.Set();
    // A waiting read fails with leAbort; closing then fails any later one and ends the reader.
    Sock->Purge();
    Sock->Close();
    {
        std::unique_lock guard(ClientLock);
        ClientsGone.wait(guard, [this] { return Clients == 0; });
    }
    Writer.WaitFor();
    IsOpen.store(false, std::memory_order_release);
}

void TKyrLink::WriteTrace(uint32_t Mask, const std::string& Line) const {
    if (!(Trace.load(std::memory_order_relaxed) & Mask)) return;
    std::lock_guard guard(TraceLock);
    std::cout << Line << '\n' << std::flush;
}

// Each hop wraps every character as a bracketed hexadecimal byte, joined by "x" and ended by "|":
// "?" becomes "[3f]|" at level 1, and those 5 characters become 25 at level 2. The recursion ends
// at level 0, where the text is queued and counted.
void TKyrLink::Command(const std::string& Text, int32_t Level) {
    if (Text.empty()) return;
    if (Level < 1) {
        TClientCall call(*this);
        // Reset and append under the queue's lock: the writer tests and sets Idle under it.
        if (!SendQueue.Write(Text, 0, &Idle)) throw EKyrLink(leIllegal);
        ByteCount.fetch_add(static_cast<int32_t>(Text.size()));
        return;
    }
    WriteTrace(0x100, "Command: " + Text);
    std::string wrapped;
    wrapped.reserve(Text.size() * 5);
    for (size_t i = 0; i < Text.size(); ++i) {
        wrapped += '[';
        AppendHex(wrapped, static_cast<uint8_t>(Text[i]));
        wrapped += i + 1 < Text.size() ? "]x" : "]|";
    }
    Command(wrapped, Level - 1);
}

void TKyrLink::Execute() {
    while (!Writer.Terminated()) {
        try {
            // Reached only after the previous chunk's echo was checked or its error handled, so a
            // reader released here does not take echo bytes for its reply.
            SendQueue.SetIfEmpty(Idle);
            const int32_t n = SendQueue.Scan(ChunkSize.load(), Terminators);
            const std::string chunk = SendQueue.Read(n);
            SetIssuing(true);
            try {
                Issue(chunk);
            } catch (...) {
                // Also drops a pending abort: this error already ends the chunk, and the abort
                // must not hit the next one.
                SetIssuing(false);
                throw;
            }
            // An abort that came while the chunk was out and that its echo did not meet.
            if (SetIssuing(false)) throw EKyrLink(leAbort);
        } catch (const EKyrLink& e) {
            SendQueue.Clear();
            if (e.Code == leProtocol || e.Code == leAbort) Sock->Purge();
            WriteTrace(0x4, std::string("Raised: ") + LinkErrnoName(e.Code));
        } catch (...) {
            // Anything else (a reader that cannot start) breaks the link; the writer stays, so
            // that the link can be opened again.
            SendQueue.Clear();
            Break();
            WriteTrace(0x4, "Raised: leBroken");
        }
    }
    // Nothing is sent any more: let no client wait for the queue to drain.
    Closing.store(true, std::memory_order_release);
    Idle.Set();
}

void TKyrLink::Issue(const std::string& Chunk) {
    if (Chunk.empty()) {
        WriteTrace(0x4, " Issue: Timeout Ping");
        return;
    }
    WriteTrace(0x80, "Issued: " + Chunk);
    Sock->Write(Chunk);
    const int32_t n = static_cast<int32_t>(Chunk.size());
    const std::string echo = Sock->Read(n, ReplyTimeout);
    // A chunk ending in "|" is answered by one byte more than its echo; left unread, it would
    // stand in front of the next reply.
    if (Chunk.back() == '|') Sock->Read(1, ReplyTimeout);
    if (echo != Chunk) {
        WriteTrace(0x4, " Error: protocol " + Chunk + " <> " + echo);
        throw EKyrLink(leProtocol);
    }
}

// Looks at the first 80 characters and keeps lower-case hexadecimal digits. Up to two other
// characters are dropped silently, carriage returns not counted: the ten bytes of a reply with
// QN006220 show as "006220", while a third stray character gives "(unprintable)".
std::string TKyrLink::ReplyLine(int32_t Count, const std::string& Reply) const {
    std::string kept;
    int dropped = 0;
    for (size_t i = 0; i < Reply.size() && i < 80; ++i) {
        const char c = Reply[i];
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))
            kept += c;
        else if (c != '\r')
            ++dropped;
    }
    return " Reply: " + std::to_string(Count) + " -> " + (dropped <= 2 ? kept : "(unprintable)");
}

// Waits until the queued commands are out, then tests Closing, because the destructor sets Idle
// too. The latency is added to the time-out: by default 100 + 1 = 101 ms on a serial link and 2000
// + 100 = 2100 ms on UDP.
void TKyrLink::Read(int32_t Count, int32_t Timeout, std::string& Text) {
    if (Count > MaxReply || Count < 0) throw EKyrLink(leIllegal);
    TClientCall call(*this);
    Idle.Wait();
    if (Closing.load(std::memory_order_acquire)) throw EKyrLink(leAbort);
    if (!IsOpen.load(std::memory_order_acquire)) throw EKyrLink(leBroken);
    // Saturates: a time-out may already be the largest.
    const int32_t limit = RoundToInt((Timeout != 0 ? Timeout : ReplyTimeout) + 1000.0 * Latency);
    Text = Sock->Read(Count, limit);
    ByteCount.fetch_add(Count);
    if (Trace.load(std::memory_order_relaxed) & 0x80) WriteTrace(0x80, ReplyLine(Count, Text));
}

void TKyrLink::ReadQuiet(int32_t Count, int32_t Timeout, std::string& Text) {
    if (Timeout < 0) Timeout = 0;
    try {
        Read(Count, Timeout, Text);
    } catch (const std::exception&) {
        WriteTrace(0x4, "Reader: Timed out " + std::to_string(Timeout) + " ms");
        Text.clear();
    }
}

bool TKyrLink::SetIssuing(bool On) {
    std::lock_guard guard(AbortLock);
    Issuing = On;
    return std::exchange(AbortPending, false);
}

void TKyrLink::Abort() {
    std::lock_guard guard(AbortLock);
    // While a chunk is out the writer waits on the socket, not on the send queue: purging
    // wakes it at once instead of after the echo's time-out.
    if (Issuing) {
        AbortPending = true;
        // Done under AbortLock: the writer needs that lock to mark the chunk as back, so the purge
        // cannot slip into a later exchange.
        Sock->Purge();
    } else {
        SendQueue.Abort();
    }
}

void TKyrLink::ResetByteRate() {
    ByteCount.store(0);
    RateStart = KyrNow();
}

// Turns the byte count into a rate in place: 5000 bytes in 2 seconds leave 2500. Call
// ResetByteRate before the next measurement, or the old rate is counted as bytes. Times are in
// days, hence 86400; no elapsed time counts as one second.
void TKyrLink::UpdateByteRate() {
    double seconds = (KyrNow() - RateStart) * 86400.0;
    if (seconds == 0) seconds = 1;
    ByteCount.store(TruncToInt<int32_t>(ByteCount.load() / seconds));
}

bool TKyrLink::CheckIdentity(const std::string& ID) {
    if (ID.empty()) return false;
    if (!Spec.Model.empty()) {
        // A pattern that does not compile matches nothing (TRegex never raises).
        const TRegex pattern(Spec.Model);
        if (!pattern.Search(ID)) return false;
    }
    // Only now is the device known to be ours: reading its identity may write its memory.
    if (ModelID.empty()) AcceptModelID(*this, ID);
    if (ID == "QN006220") ChunkSize.store(1);
    return true;
}

// Only USB gets second chances: the socket is opened again at once if it fails, and a failed
// identification flips retry to true for one more round; the next failure flips it back and ends
// the loop.
bool TKyrLink::Open() {
    Close();
    bool result = false;
    bool retry = false;
    do {
        if (retry) Sock->Close();
        bool opened = Sock->Open();
        if (!opened && Spec.IsUSB()) opened = Sock->Open();
        if (!opened) break;
        // Must precede the identification, since Read refuses a link that is not open.
        IsOpen.store(true, std::memory_order_release);
        if (Spec.Model == "-") {
            result = true;
        } else {
            std::string text;
            ReadQuiet(300, 100, text);
            // A device that never falls quiet must not hold Open for ever.
            for (int round = 0; round < 64; ++round) {
                Command("!", 0);
                ReadQuiet(300, 100, text);
                if (text.empty()) break;
            }
            // A model ID known from an earlier Open is not asked for again; it is Reopen's
            // comparison of idents that tells one device from another of the same model.
            std::string id = ModelID;
            if (id.empty()) QueryModelID(*this, 0, id);
            result = CheckIdentity(id);
            if (!result && Spec.IsUSB()) retry = !retry;
        }
        if (!result) Sock->Close();
    } while (!result && retry);
    if (!result) IsOpen.store(false, std::memory_order_release);
    return result;
}

void TKyrLink::Close() {
    // A broken link is no longer open but still holds its transport.
    const bool wasOpen = IsOpen.exchange(false, std::memory_order_acq_rel);
    Sock->Close();
    if (wasOpen) IdentString->ClearCache();
}

void TKyrLink::Break() {
    IsOpen.store(false, std::memory_order_release);
}

void TKyrLink::ReadIdent(std::string& Text) {
    Text.clear();
    IdentString->Read(Text);
}

// The ident to compare with is taken before Open, whose Close drops the cached ident of an open
// link. It is kept in ReopenIdent for later calls.
bool TKyrLink::Reopen() {
    if (ReopenIdent.empty()) ReadIdent(ReopenIdent);
    if (!Open()) return false;
    if (CheckIdentOnReopen) {
        std::string ident;
        ReadIdent(ident);
        if (ident != ReopenIdent) {
            Close();
            return false;
        }
    }
    return true;
}

std::unique_ptr<TKyrLink> OpenLink(const std::string& Spec) {
    const TKyrLinkSpec spec(Spec);
    if (!spec.Valid) return nullptr;
    // The constructor already starts the writer thread; when Open fails, destroying the link on
    // return ends it.
    auto link = std::make_unique<TKyrLink>(spec);
    if (!link->Open()) return nullptr;
    return link;
}
