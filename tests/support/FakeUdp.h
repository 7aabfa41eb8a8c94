#pragma once
// A fake device on a UDP socket on 127.0.0.1: takes datagrams of a sequence byte and text,
// answers with datagrams of a link id, a sequence byte and the protocol's reply.

#include "tests/support/FakeProtocol.h"

#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <thread>
#include <vector>

class TFakeUdp {
public:
    // On Port of 127.0.0.1, or a free port for 0; Port() is 0 when the port is taken.
    explicit TFakeUdp(int Port = 0);
    TFakeUdp(const TFakeUdp&) = delete;
    TFakeUdp& operator=(const TFakeUdp&) = delete;
    ~TFakeUdp();

    int Port() const { return LocalPort; }
    TFakeProtocol Protocol;
    // The id bytes put in front of every reply.
    void SetLinkId(uint16_t Id) { LinkId = Id; }
    // Sends every reply datagram twice.
    void SetDuplicate(bool On) { Duplicate = On; }
    // The datagrams received so far.
    std::vector<std::string> Datagrams() const;
    // Sends Datagram as it stands to the last peer, from the device's socket or from another.
    void SendRaw(const std::string& Datagram, bool FromOther = false);
    // A reply datagram for Payload with the next sequence byte.
    std::string Frame(const std::string& Payload, uint16_t Id);

private:
    void Run();
    int Socket = -1;
    int Other = -1;
    int LocalPort = 0;
    std::atomic<uint16_t> LinkId{0};
    std::atomic<bool> Duplicate{false};
    std::atomic<bool> Stop{false};
    mutable std::mutex Lock;
    std::vector<std::string> Received;
    sockaddr_in Peer{};
    bool HasPeer = false;
    uint8_t Sequence = 0;
    std::thread Thread;
};
