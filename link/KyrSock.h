#pragma once
// The socket interface through which a link talks to its device, one class per transport.

#include <cstdint>
#include <string>

class TKyrLink;

class IKyrSock {
public:
    virtual ~IKyrSock() = default;
    virtual bool Open() = 0;
    virtual void Write(const std::string& Text) = 0;
    virtual int32_t Available() = 0;
    // Exactly Count received bytes, or EKyrLink.
    virtual std::string Read(int32_t Count, int32_t Timeout) = 0;
    // Wakes and fails every pending Read with leAbort.
    virtual void Purge() = 0;
    virtual void Close() = 0;
};

// Holds its link (not owned). Sockets are shared: the socket goes with its last reference.
class TKyrSock : public IKyrSock {
public:
    explicit TKyrSock(TKyrLink& Link_) : Link(Link_) {}
    int32_t Available() override { return 0; }

protected:
    TKyrLink& Link;
};
