/*
 * Wraps a non-blocking IPv4 datagram socket and a host name lookup that can be abandoned. Create
 * comes first, then Bind or Connect, then Send and Receive; a bound socket needs a destination for
 * each Send. Receive polls the socket together with a wake descriptor, so a waiting reader can be
 * released early. Resolve needs no socket.
 */
#include "link/UdpSocket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

std::string LookUpName(const std::string& Host) {
    addrinfo hints{};
    // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid. The first address
    // found is the one used.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(Host.c_str(), nullptr, &hints, &found) != 0 || !found) return {};
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text,
              sizeof text);
    freeaddrinfo(found);
    return text;
}

// One lookup's outcome, shared by the waiting caller and the thread that looks the name up.
struct TLookup {
    // Guards Done and Address; the last holder of the shared pointer frees the record, whichever
    // thread that is.
    std::mutex Lock;
    std::condition_variable Finished;
    bool Done = false;
    std::string Address;
};

} // namespace

TUdpSocket::TNameLookup TUdpSocket::NameLookup = LookUpName;

std::string TUdpSocket::Resolve(const std::string& Host, int Timeout,
                                const std::atomic<bool>& Aborted) {
    in_addr numeric{};
    // A numeric address is returned unchanged, with no thread started.
    if (inet_pton(AF_INET, Host.c_str(), &numeric) == 1) return Host;
    if (Host.empty()) return {};
    // Nothing can wake getaddrinfo: it runs on a thread of its own, which the caller leaves
    // behind at the time limit or an abort; the thread ends with the lookup.
    auto lookup = std::make_shared<TLookup>();
    try {
        // The thread may outlive this call, so it captures copies of the name and the lookup
        // function, and shares the outcome record instead of pointing into the caller's stack.
        std::thread([lookup, Host, find = NameLookup] {
            std::string address = find(Host);
            std::lock_guard guard(lookup->Lock);
            lookup->Address = std::move(address);
            lookup->Done = true;
            lookup->Finished.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return {};
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(Timeout);
    std::unique_lock guard(lookup->Lock);
    // Setting Aborted notifies nobody, so the wait runs in 5 ms slices to notice it. A result that
    // is in by the time the loop ends is still returned, even after an abort.
    while (!lookup->Done && !Aborted.load(std::memory_order_acquire) &&
           std::chrono::steady_clock::now() < deadline)
        lookup->Finished.wait_for(guard, std::chrono::milliseconds(5));
    return lookup->Done ? lookup->Address : std::string();
}

bool TUdpSocket::MakeAddress(const std::string& Address, int Port, sockaddr_in& Out) {
    Out = {};
    Out.sin_family = AF_INET;
    // The port is cut to 16 bits and put in network byte order: 16385 (0x4001) is stored as the
    // bytes 0x40, 0x01.
    Out.sin_port = htons(static_cast<uint16_t>(Port));
    return inet_pton(AF_INET, Address.c_str(), &Out.sin_addr) == 1;
}

bool TUdpSocket::Create() {
    Close();
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // A failed socket call stores -1, which is also the closed state, so no separate cleanup is
    // needed.
    Fd.store(fd, std::memory_order_release);
    return fd >= 0;
}

bool TUdpSocket::Bind(const std::string& Address, int Port) {
    sockaddr_in local{};
    return MakeAddress(Address, Port, local) &&
           bind(Handle(), reinterpret_cast<sockaddr*>(&local), sizeof local) == 0;
}

bool TUdpSocket::SetMulticastTTL(int TTL) {
    const unsigned char ttl = static_cast<unsigned char>(TTL);
    return setsockopt(Handle(), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0;
}

bool TUdpSocket::Connect(const std::string& Address, int Port) {
    sockaddr_in peer{};
    // Connecting a UDP socket sends nothing: it fixes the peer for Send without a destination, and
    // the kernel then delivers only that peer's datagrams.
    return MakeAddress(Address, Port, peer) &&
           connect(Handle(), reinterpret_cast<sockaddr*>(&peer), sizeof peer) == 0;
}

bool TUdpSocket::Send(const char* Bytes, std::size_t Len, const sockaddr_in* Destination) {
    // Nothing here waits: a full send buffer makes the call fail, and the datagram is not retried.
    const ssize_t n =
        Destination ? sendto(Handle(), Bytes, Len, MSG_DONTWAIT | MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(Destination), sizeof *Destination)
                    : send(Handle(), Bytes, Len, MSG_DONTWAIT | MSG_NOSIGNAL);
    return n == static_cast<ssize_t>(Len);
}

int TUdpSocket::Receive(char* Buffer, int Max, int Wait, sockaddr_in* From) {
    const int fd = Handle();
    if (fd < 0) return -1;
    // A timeout, a wake and a failed poll all give -1, whereas 0 is an empty datagram. A wake wins
    // over a waiting datagram, which stays queued.
    pollfd fds[2] = {{fd, POLLIN, 0}, {WakeFd.Handle(), POLLIN, 0}};
    // A pending error (an unreachable peer) is consumed by recvfrom, or poll would not wait.
    if (poll(fds, 2, Wait) <= 0 || fds[1].revents || !fds[0].revents) return -1;
    sockaddr_in from{};
    socklen_t size = sizeof from;
    const ssize_t n = recvfrom(fd, Buffer, static_cast<std::size_t>(Max), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &size);
    if (From) *From = from;
    return n < 0 ? -1 : static_cast<int>(n);
}

void TUdpSocket::Close() {
    // Swapping in -1 first means a repeated or concurrent Close finds nothing left to close.
    const int fd = Fd.exchange(-1, std::memory_order_acq_rel);
    if (fd >= 0) ::close(fd);
}

int TUdpSocket::LocalPort() const {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    // After a bind to port 0 this is how to learn the port the system chose; -1 means the socket
    // is not open.
    if (getsockname(Handle(), reinterpret_cast<sockaddr*>(&local), &size) != 0) return -1;
    return ntohs(local.sin_port);
}
