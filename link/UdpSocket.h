#pragma once
// A UDP socket over POSIX: unicast (connected to its peer) or multicast (sending to a group),
// non-blocking sends and receives with a wait that a Wake interrupts at once.

#include "link/WakeFd.h"

#include <atomic>
#include <cstdint>
#include <netinet/in.h>
#include <string>

class TUdpSocket {
public:
    TUdpSocket() = default;
    TUdpSocket(const TUdpSocket&) = delete;
    TUdpSocket& operator=(const TUdpSocket&) = delete;
    ~TUdpSocket() { Close(); }

    // A dotted IPv4 address for a host name (the platform's name lookup); empty on failure.
    using TNameLookup = std::string (*)(const std::string& Host);
    // Tests may point it elsewhere.
    static TNameLookup NameLookup;
    // A dotted address as it stands; a host name's address, looked up for at most Timeout
    // milliseconds and until Aborted is set. Empty on failure.
    static std::string Resolve(const std::string& Host, int Timeout,
                               const std::atomic<bool>& Aborted);
    static bool MakeAddress(const std::string& Address, int Port, sockaddr_in& Out);

    bool Create();
    bool Bind(const std::string& Address, int Port);
    bool SetMulticastTTL(int TTL);
    bool Connect(const std::string& Address, int Port);
    // One datagram, to the connected peer or to Destination.
    bool Send(const char* Bytes, std::size_t Len, const sockaddr_in* Destination = nullptr);
    // One datagram of at most Max bytes, waiting at most Wait milliseconds; -1 when none came.
    int Receive(char* Buffer, int Max, int Wait, sockaddr_in* From = nullptr);
    void Close();
    bool IsOpen() const { return Fd.load(std::memory_order_acquire) >= 0; }
    int Handle() const { return Fd.load(std::memory_order_acquire); }
    // The local port (after Bind or Connect), or -1.
    int LocalPort() const;

    void Wake() { WakeFd.Raise(); }
    void Rearm() { WakeFd.Lower(); }

private:
    std::atomic<int> Fd{-1};
    TWakeFd WakeFd;
};
