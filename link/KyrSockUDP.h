#pragma once
// The UDP transports, unicast and multicast, and their reader thread. Text goes out in
// datagrams of a sequence byte and at most 64 bytes; replies come in datagrams of a link id,
// a sequence byte and the payload.

#include "link/KyrSockStream.h"
#include "link/UdpSocket.h"

#include <netinet/in.h>

class TKyrSockUDP : public TKyrSockStream {
public:
    using TKyrSockStream::TKyrSockStream;
    ~TKyrSockUDP() override;
    bool Open() override;
    void Write(const std::string& Text) override;
    std::string Read(int32_t Count, int32_t Timeout) override;
    // Also ends a host name lookup of an Open in progress.
    void Purge() override;
    void Close() override;
    TUdpSocket& GetSocket() { return Socket; }
    // The longest a host name lookup of Open may take, in milliseconds; tests may change it.
    static inline int LookupTimeout = 2000;
    bool IsMulticast() const;

protected:
    std::unique_ptr<KyrSockStream::TKyrStream> MakeReader() override;
    // Set before a write to send to it instead of the connected peer.
    bool HasDestination = false;
    sockaddr_in Destination{};

private:
    TUdpSocket Socket;
    uint8_t Sequence = 0;
    std::atomic<bool> LookupAborted{false};
};

// Multicast: the socket is bound, not connected, and every write goes to the group.
class TKyrSockMCAST : public TKyrSockUDP {
public:
    using TKyrSockUDP::TKyrSockUDP;
    void Write(const std::string& Text) override;
};

namespace KyrSockStream {

// Receives datagrams with 5 ms waits. Drops short, oversized, foreign, repeated or late and (on
// multicast, once a device has answered) other senders' datagrams.
class TKyrStreamUDP : public TKyrStream {
public:
    // A device's datagram fits one Ethernet frame; anything longer is not a reply.
    static constexpr int MaxDatagram = 1472;

    TKyrStreamUDP(TKyrLink& Link, TKyrSockUDP& Sock);
    ~TKyrStreamUDP() override { Stop(); }

    // One received datagram of Size bytes (at least 5): its payload joins the queue unless the
    // filters above drop it.
    void Take(const char* Datagram, int Size, const sockaddr_in& From);

protected:
    void Poll() override;

private:
    TUdpSocket& Socket;
    std::string ExpectedId;
    int32_t LastSequence = -1;
    bool FilterSender;
    bool HasSender = false;
    sockaddr_in Sender{};
    char Buffer[65536];
};

} // namespace KyrSockStream
