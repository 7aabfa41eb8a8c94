#pragma once
// Sockets whose bytes arrive on a reader thread of their own, and the reader thread's base.
// The reader fills a timed receive queue that holds one whole maximum reply.

#include "kernel/Thread.h"
#include "link/KyrQueue.h"
#include "link/KyrSock.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace KyrSockStream {

// A reader thread: Poll runs in a loop from Start until Stop.
class TKyrStream {
public:
    explicit TKyrStream(TKyrLink& Link);
    TKyrStream(const TKyrStream&) = delete;
    TKyrStream& operator=(const TKyrStream&) = delete;
    virtual ~TKyrStream();

    void Start();
    // Ends the thread and joins it; waiting reads are then failed with leBroken.
    void Stop();
    TKyrQueueTimed Queue;

protected:
    // One round of the loop; its waits are at most a few milliseconds.
    virtual void Poll() = 0;
    TKyrLink& Link;

private:
    void Run();
    TThread Thread;
};

} // namespace KyrSockStream

class TKyrSockStream : public TKyrSock {
public:
    using TKyrSock::TKyrSock;
    ~TKyrSockStream() override;
    int32_t Available() override;
    void Purge() override;

protected:
    // The reader queue's timed read; starts the reader on first use. A socket that is not open
    // fails at once with leBroken and starts no reader.
    std::string ReadQueue(int32_t Count, int32_t Timeout);
    virtual std::unique_ptr<KyrSockStream::TKyrStream> MakeReader() = 0;
    // Lets ReadQueue start a reader (after the transport opened).
    void MarkOpen() { Opened.store(true, std::memory_order_release); }
    // Marks the socket closed, ends the reader and fails the reads still waiting on it.
    void EndReader();

    // Held by Write and by the final close of the handle, so that a handle is never closed
    // (and its number reused) under a write on the writer thread.
    std::mutex WriteLock;

private:
    std::mutex ReaderLock;
    std::shared_ptr<KyrSockStream::TKyrStream> Reader;
    // A purge before the first read: the reader that read starts begins aborted.
    bool AbortPending = false;
    std::atomic<bool> Opened{false};
};
