/*
 * Answers datagrams on the loopback address from a thread of its own. Each datagram and its sender
 * are recorded under Lock, its text goes to Protocol, and the framed reply goes back to that
 * sender. Calls to Frame and SendRaw from a test share the sequence counter and the peer with the
 * thread through the same mutex.
 */
#include "tests/support/FakeUdp.h"

#include <arpa/inet.h>
#include <chrono>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// Port goes in and out: for 0 the system picks a free port, which getsockname reads back. A failed
// bind sets it to 0 but still returns the descriptor, which the destructor closes.
int BoundSocket(int& Port) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = htons(static_cast<uint16_t>(Port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        Port = 0;
        return fd;
    }
    socklen_t size = sizeof local;
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    Port = ntohs(local.sin_port);
    return fd;
}
} // namespace

TFakeUdp::TFakeUdp(int Port) {
    LocalPort = Port;
    Socket = BoundSocket(LocalPort);
    int otherPort = 0;
    Other = BoundSocket(otherPort);
    Thread = std::thread([this] { Run(); });
}

TFakeUdp::~TFakeUdp() {
    Stop = true;
    // Run polls Socket until it ends, so the descriptors may close only after the join.
    Thread.join();
    close(Socket);
    close(Other);
}

std::vector<std::string> TFakeUdp::Datagrams() const {
    std::lock_guard guard(Lock);
    return Received;
}

std::string TFakeUdp::Frame(const std::string& Payload, uint16_t Id) {
    std::lock_guard guard(Lock);
    // The id goes high byte first: 0x1234 gives 0x12, 0x34. Sequence wraps from 255 to 0.
    std::string datagram = {static_cast<char>(Id >> 8), static_cast<char>(Id & 0xFF), 0,
                            static_cast<char>(Sequence++)};
    return datagram + Payload;
}

void TFakeUdp::SendRaw(const std::string& Datagram, bool FromOther) {
    sockaddr_in peer{};
    {
        std::lock_guard guard(Lock);
        if (!HasPeer) return;
        peer = Peer;
    }
    sendto(FromOther ? Other : Socket, Datagram.data(), Datagram.size(), 0,
           reinterpret_cast<sockaddr*>(&peer), sizeof peer);
}

void TFakeUdp::Run() {
    char buffer[2048];
    while (!Stop) {
        // Scripted replies and chatter go to the last peer, one datagram each.
        const std::string due = Protocol.TakeDue();
        // Frame and SendRaw each take Lock, which is not recursive, so Run must not hold it here.
        // Before the first datagram there is no peer: the text is dropped, though it has used up a
        // sequence byte.
        if (!due.empty()) SendRaw(Frame(due, LinkId));
        pollfd fd{Socket, POLLIN, 0};
        // The 5 ms timeout bounds how long an idle loop takes to notice Stop or due text.
        if (poll(&fd, 1, 5) <= 0) continue;
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n =
            recvfrom(Socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &size);
        // Skipping empty datagrams keeps n - 1 below from going negative.
        if (n <= 0) continue;
        {
            std::lock_guard guard(Lock);
            Received.emplace_back(buffer, static_cast<size_t>(n));
            Peer = from;
            HasPeer = true;
        }
        if (const int delay = Protocol.GetDelay())
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        const std::string reply =
            Protocol.Feed(std::string(buffer + 1, static_cast<size_t>(n - 1)));
        if (reply.empty()) continue;
        const std::string datagram = Frame(reply, LinkId);
        SendRaw(datagram);
        // The copy is not framed anew, so both carry the same sequence byte.
        if (Duplicate) SendRaw(datagram);
    }
}
