#include "link/KyrSockTTY.h"

#include "kernel/Rounding.h"
#include "link/KyrLink.h"

#include <algorithm>
#include <thread>

TKyrSockTTY::~TKyrSockTTY() {
    Close();
}

bool TKyrSockTTY::Open() {
    Close();
    Port.Rearm();
    if (!Port.Open(Link.Spec.GetShortText(), Link.Spec.Baud, Link.Spec.IsUSB())) return false;
    MarkOpen();
    return true;
}

void TKyrSockTTY::Write(const std::string& Text) {
    // A blocking write could wait for ever on a peer that holds CTS: the limit is a second
    // more than the bytes take on the wire.
    const int baud = std::max(Link.Spec.Baud, 300);
    const int limit = 1000 + static_cast<int>(Text.size() * 10000 / static_cast<size_t>(baud));
    std::lock_guard guard(WriteLock);
    const int code = Port.Write(Text.data(), Text.size(), limit);
    if (code == TSerialPort::seTxFull) throw EKyrLink(leTimeOut);
    if (code != TSerialPort::seNone) throw EKyrLink(leBroken);
}

std::string TKyrSockTTY::Read(int32_t Count, int32_t Timeout) {
    return ReadQueue(Count, RoundToInt(Timeout + 1000.0 * Link.Latency));
}

void TKyrSockTTY::Close() {
    Port.Wake();
    EndReader();
    std::lock_guard guard(WriteLock);
    Port.Close();
}

std::unique_ptr<KyrSockStream::TKyrStream> TKyrSockTTY::MakeReader() {
    return std::make_unique<KyrSockStream::TKyrStreamTTY>(Link, *this);
}

namespace KyrSockStream {

TKyrStreamTTY::TKyrStreamTTY(TKyrLink& Link_, TKyrSockTTY& Sock_)
    : TKyrStream(Link_), Sock(Sock_), Buffer(65536) {}

bool TKyrStreamTTY::CheckError() {
    switch (Sock.GetPort().LastError()) {
    case TSerialPort::seNone:
    case TSerialPort::seTimeOut:
    case TSerialPort::seFraming:
    case TSerialPort::seOverrun:
    case TSerialPort::seRxOverflow:
    case TSerialPort::seParity:
    case TSerialPort::seTxFull:
        return true;
    default:
        Broken.store(true, std::memory_order_release);
        return false;
    }
}

void TKyrStreamTTY::Poll() {
    if (IsBroken() || !Link.IsOpen.load(std::memory_order_acquire)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Queue.Signal(leBroken);
        return;
    }
    TSerialPort& port = Sock.GetPort();
    const int waiting = port.BytesWaiting();
    if (!CheckError()) return;
    // Take no more than the ring can hold: what is left waits in the port (and holds the
    // device back by flow control) instead of overwriting unread bytes. Reading more than the
    // port reported is harmless and saves a round per burst.
    const int space = Queue.Space();
    if (space == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Queue.Signal(leOK);
        return;
    }
    const int max = std::min(std::max(waiting, static_cast<int>(Buffer.size())), space);
    if (static_cast<size_t>(max) > Buffer.size()) Buffer.resize(static_cast<size_t>(max));
    const int n = port.Receive(Buffer.data(), max, 5);
    if (!CheckError()) return;
    if (n > 0)
        Queue.Write(Buffer.data(), n);
    else
        Queue.Signal(leOK);
}

} // namespace KyrSockStream
