#pragma once
// One open connection to one device: a send queue drained by a writer thread in echo-checked
// chunks, and replies read by count from the socket. Commands and reads of one client are
// ordered by Idle, so a read never starts while a chunk or its echo is in flight.

#include "kernel/SyncEvent.h"
#include "kernel/Thread.h"
#include "link/KyrError.h"
#include "link/KyrLinkData.h"
#include "link/KyrQueue.h"
#include "link/KyrSock.h"
#include "link/KyrSpec.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

class TKyrLink {
public:
    explicit TKyrLink(const TKyrLinkSpec& Spec);
    TKyrLink(const TKyrLink&) = delete;
    TKyrLink& operator=(const TKyrLink&) = delete;
    // Ends the writer, wakes every waiting thread (and a client blocked in Read, which fails
    // with leAbort), joins the threads and closes.
    ~TKyrLink();

    bool Open();
    void Close();
    bool Reopen();
    // Queues Text for the writer; Level is the number of chain hops (0: the device itself).
    void Command(const std::string& Text, int32_t Level);
    // The next Count reply bytes; Timeout 0 means ReplyTimeout. Raises EKyrLink.
    void Read(int32_t Count, int32_t Timeout, std::string& Text);
    // As Read, but any failure gives empty Text.
    void ReadQuiet(int32_t Count, int32_t Timeout, std::string& Text);
    void Abort();
    // A thread of the link has died: every later read fails with leBroken until Open.
    void Break();
    int32_t Available() { return Sock->Available(); }
    std::string GetText() const { return Spec.GetFullText(); }
    bool IsServerHost() const { return Spec.ServerHost; }
    bool IsSimulated() const { return Spec.Kind == lkSimulated; }
    void ResetByteRate();
    void UpdateByteRate();
    // Writes Line to standard output when one of Mask's bits is set in Trace.
    void WriteTrace(uint32_t Mask, const std::string& Line) const;

    TKyrLinkSpec Spec;
    TKyrLinkKind Kind;
    std::shared_ptr<IKyrSock> Sock;
    TKyrQueue SendQueue{32768};
    TSyncEvent Idle{true, true};
    std::atomic<int32_t> ChunkSize;
    int32_t ReplyTimeout;
    std::atomic<int32_t> ByteCount{0};
    double RateStart = 0;
    double Latency;
    std::string ModelID;
    std::atomic<uint32_t> Trace{0};
    const int32_t MaxReply = 131072;
    bool CheckIdentOnReopen = true;
    std::string ReopenIdent;
    std::atomic<bool> IsOpen{false};
    const std::string Terminators = ">U|!rw";
    // The device's user memory: the byte accessor and the views of the name, the ident, the
    // signature and the vendor.
    TKyrLinkFlash FlashAccess{*this};
    std::unique_ptr<TKyrLinkString> NameString;
    std::unique_ptr<TKyrLinkStringIdent> IdentString;
    std::unique_ptr<TKyrLinkString> SignatureString;
    std::unique_ptr<TKyrLinkStringVendor> VendorString;

private:
    // Counts client calls in progress, so that the destructor can wait for them to leave.
    class TClientCall {
    public:
        explicit TClientCall(TKyrLink& Link);
        ~TClientCall();

    private:
        TKyrLink& Link;
    };
    void Execute();
    void Issue(const std::string& Chunk);
    // Marks a chunk as out (or back); returns and clears an abort that came meanwhile.
    bool SetIssuing(bool On);
    bool CheckIdentity(const std::string& ID);
    void ReadIdent(std::string& Text);
    std::string ReplyLine(int32_t Count, const std::string& Reply) const;

    std::atomic<bool> Closing{false};
    std::mutex AbortLock;
    bool Issuing = false;
    bool AbortPending = false;
    std::mutex ClientLock;
    std::condition_variable ClientsGone;
    int Clients = 0;
    TThread Writer;
};

// A link opened on Spec, or none when Spec is not valid or the link does not open.
std::unique_ptr<TKyrLink> OpenLink(const std::string& Spec);
