#pragma once
// The transport to the in-process simulated device, which it owns.

#include "link/KyrSock.h"
#include "link/KyrVM.h"

#include <condition_variable>
#include <memory>
#include <mutex>

class TKyrSockNIL : public TKyrSock {
public:
    TKyrSockNIL(TKyrLink& Link, std::unique_ptr<TKyrVM> VM);

    // Drops an abort that no read took before the link closed.
    bool Open() override;
    void Write(const std::string& Text) override;
    int32_t Available() override;
    // Fewer bytes pending than Count: waits Timeout and fails with leTimeOut (leAbort when a
    // purge or close comes first). A count of 0 takes nothing. A purge that no read was waiting
    // for fails the next read, as on the other transports.
    std::string Read(int32_t Count, int32_t Timeout) override;
    // Resets the device (its memory stays) and fails a waiting read.
    void Purge() override;
    void Close() override;

private:
    std::unique_ptr<TKyrVM> VM;
    std::mutex Lock;
    std::condition_variable Woken;
    uint32_t Wakes = 0;
    bool Aborted = false;
};
