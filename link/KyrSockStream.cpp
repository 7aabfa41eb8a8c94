/*
 * Fills a timed queue from a reader thread that is created by the first read after opening.
 * ReaderLock covers only the exchange of Reader; the blocking read and the join run outside it, so
 * a purge or close can get in meanwhile.
 */
#include "link/KyrSockStream.h"

#include "link/KyrLink.h"

#include <utility>

namespace KyrSockStream {

TKyrStream::TKyrStream(TKyrLink& Link_)
    : Queue(Link_.MaxReply + 1), Link(Link_), Thread([this] { Run(); }, true) {}

void TKyrStream::Run() {
    try {
        while (!Thread.Terminated())
            Poll();
    } catch (...) {
        // A reader that dies must not leave reads to time out on a link that looks open.
        Link.Break();
        Queue.Shut(leBroken);
    }
}

TKyrStream::~TKyrStream() {
    Stop();
}

void TKyrStream::Start() {
    Thread.Resume();
}

void TKyrStream::Stop() {
    Thread.Terminate();
    Thread.WaitFor();
    Queue.Shut(leBroken);
}

} // namespace KyrSockStream

TKyrSockStream::~TKyrSockStream() {
    EndReader();
}

int32_t TKyrSockStream::Available() {
    std::lock_guard guard(ReaderLock);
    return Reader ? Reader->Queue.Count() : 0;
}

void TKyrSockStream::Purge() {
    std::lock_guard guard(ReaderLock);
    if (Reader)
        Reader->Queue.Abort();
    else
        AbortPending = true;
}

std::string TKyrSockStream::ReadQueue(int32_t Count, int32_t Timeout) {
    std::shared_ptr<KyrSockStream::TKyrStream> reader;
    {
        std::lock_guard guard(ReaderLock);
        if (!Opened.load(std::memory_order_acquire)) throw EKyrLink(leBroken);
        if (!Reader) {
            Reader = MakeReader();
            // Passed on before the reader starts, so this first read fails with leAbort.
            if (std::exchange(AbortPending, false)) Reader->Queue.Abort();
            Reader->Start();
        }
        reader = Reader;
    }
    return reader->Queue.Read(Count, Timeout);
}

void TKyrSockStream::EndReader() {
    std::shared_ptr<KyrSockStream::TKyrStream> reader;
    {
        std::lock_guard guard(ReaderLock);
        // Cleared under the lock that ReadQueue tests it under, so no new reader can appear after
        // the swap.
        Opened.store(false, std::memory_order_release);
        AbortPending = false;
        reader.swap(Reader);
    }
    // A read still waiting on the queue holds its own reference and fails with leBroken.
    if (reader) reader->Stop();
}
