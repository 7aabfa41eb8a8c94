/*
 * Carries a link's text over UDP, to one connected peer or to a multicast group. Open settles the
 * address and sets up the socket, Write cuts the text into numbered datagrams, and the reader's
 * Poll hands each arrival to Take, which filters it and queues the payload for Read. An abort flag
 * and the socket's wake let Close break into a lookup or a wait.
 */
#include "link/KyrSockUDP.h"

#include "link/KyrLink.h"

#include <algorithm>

TKyrSockUDP::~TKyrSockUDP() {
    Close();
}

bool TKyrSockUDP::IsMulticast() const {
    return Link.Spec.Kind == lkMulticast;
}

bool TKyrSockUDP::Open() {
    Close();
    // Close has just set the abort flag and raised the wake. Left that way, the lookup below would
    // give up at once and every receive would return empty.
    LookupAborted.store(false, std::memory_order_release);
    Socket.Rearm();
    TKyrLinkSpec& spec = Link.Spec;
    // The address found is kept in the spec, so a later Open with Host still set skips the lookup.
    if (!IsMulticast() && spec.Host.empty() && !spec.HostName.empty()) {
        const std::string address =
            TUdpSocket::Resolve(spec.HostName, LookupTimeout, LookupAborted);
        if (address.empty()) return false;
        spec.SetHost(address);
    }
    if (!Socket.Create()) return false;
    bool ok;
    if (IsMulticast()) {
        // Not connected: replies come from the device's own address, not from the group.
        ok = Socket.Bind("0.0.0.0", 0) && Socket.SetMulticastTTL(1);
    } else {
        ok = Socket.Connect(spec.Host, spec.Port);
    }
    if (!ok) {
        Socket.Close();
        return false;
    }
    MarkOpen();
    return true;
}

void TKyrSockUDP::Write(const std::string& Text) {
    std::lock_guard guard(WriteLock);
    char datagram[65];
    // 150 characters go out as pieces of 64, 64 and 22, each behind its own sequence byte, which
    // wraps from 255 to 0. Empty text sends nothing.
    for (size_t at = 0; at < Text.size(); at += 64) {
        const size_t n = std::min<size_t>(64, Text.size() - at);
        datagram[0] = static_cast<char>(Sequence++);
        Text.copy(datagram + 1, n, at);
        if (!Socket.Send(datagram, n + 1, HasDestination ? &Destination : nullptr))
            throw EKyrLink(leBroken);
    }
}

std::string TKyrSockUDP::Read(int32_t Count, int32_t Timeout) {
    return ReadQueue(Count, Timeout);
}

void TKyrSockUDP::Purge() {
    LookupAborted.store(true, std::memory_order_release);
    TKyrSockStream::Purge();
}

void TKyrSockUDP::Close() {
    LookupAborted.store(true, std::memory_order_release);
    Socket.Wake();
    EndReader();
    // The socket closes after the reader has been ended and under the write lock, so no Write is
    // halfway through its datagrams when the descriptor goes.
    std::lock_guard guard(WriteLock);
    Socket.Close();
}

std::unique_ptr<KyrSockStream::TKyrStream> TKyrSockUDP::MakeReader() {
    return std::make_unique<KyrSockStream::TKyrStreamUDP>(Link, *this);
}

void TKyrSockMCAST::Write(const std::string& Text) {
    HasDestination = TUdpSocket::MakeAddress(KyrMulticastGroup, Link.Spec.Port, Destination);
    if (!HasDestination) throw EKyrLink(leBroken);
    TKyrSockUDP::Write(Text);
}

namespace KyrSockStream {

TKyrStreamUDP::TKyrStreamUDP(TKyrLink& Link_, TKyrSockUDP& Sock)
    : TKyrStream(Link_), Socket(Sock.GetSocket()), FilterSender(Sock.IsMulticast()) {
    // The id is compared high byte first: 0x1234 expects the bytes 0x12, 0x34. Id 0 leaves
    // ExpectedId empty, which turns the check off.
    const int32_t id = Link_.Spec.LinkId;
    if (id != 0) ExpectedId = {static_cast<char>((id >> 8) & 0xFF), static_cast<char>(id & 0xFF)};
}

void TKyrStreamUDP::Poll() {
    sockaddr_in from{};
    const int n = Socket.Receive(Buffer, sizeof Buffer, 5, &from);
    // Four header bytes need at least one of payload; a wait that brought nothing returns -1 and
    // ends here too.
    if (n < 5) {
        Queue.Signal(leOK);
        return;
    }
    Take(Buffer, n, from);
}

void TKyrStreamUDP::Take(const char* Datagram, int Size, const sockaddr_in& From) {
    if (Size > MaxDatagram) return;
    if (FilterSender && HasSender &&
        (From.sin_addr.s_addr != Sender.sin_addr.s_addr || From.sin_port != Sender.sin_port))
        return;
    if (!ExpectedId.empty() && (Datagram[0] != ExpectedId[0] || Datagram[1] != ExpectedId[1])) {
        Link.WriteTrace(0x4, std::string("Mismatch: Cmd ") + Datagram[0] + "/" + ExpectedId[0] +
                                 " Data " + Datagram[1] + "/" + ExpectedId[1]);
        return;
    }
    // The sender is fixed only after the id check, so a device with another id cannot claim the
    // place.
    if (FilterSender && !HasSender) {
        Sender = From;
        HasSender = true;
    }
    const int32_t sequence = static_cast<uint8_t>(Datagram[3]);
    // Only a datagram ahead of the last one taken (by less than half the sequence range)
    // extends the reply: a late or repeated one would put its bytes out of order.
    const int32_t ahead = (sequence - LastSequence) & 0xFF;
    // After 250, sequence 3 is 9 ahead and is taken, while 249 comes out as 255 and is dropped.
    // The initial -1 lets any first number through.
    if (LastSequence >= 0 && (ahead == 0 || ahead > 127)) {
        Link.WriteTrace(0x4, "Duplicate: " + std::to_string(sequence));
        return;
    }
    LastSequence = sequence;
    Queue.Write(Datagram + 4, Size - 4);
}

} // namespace KyrSockStream
