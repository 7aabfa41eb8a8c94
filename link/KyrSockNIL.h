#pragma once
// The transport to the in-process simulated device. The device itself plugs in through IKyrVM
// and a factory, so that the transport does not depend on how the device is built.

#include "link/KyrSock.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

// What the transport needs of a simulated device.
class IKyrVM {
public:
    virtual ~IKyrVM() = default;
    // Runs Text: echoes every character into the reply and performs it.
    virtual void Execute(const std::string& Text) = 0;
    virtual int32_t ReplyLength() const = 0;
    // The first Count bytes of the reply (all of it when Count is 0 or the whole length).
    virtual std::string TakeReply(int32_t Count) = 0;
    // Clears the registers and the pending reply; the memory stays.
    virtual void Reset() = 0;
};

// Makes the simulated device for a model ID.
using TKyrVMFactory = std::function<std::unique_ptr<IKyrVM>(const std::string& ModelID)>;

class TKyrSockNIL : public TKyrSock {
public:
    TKyrSockNIL(TKyrLink& Link, std::unique_ptr<IKyrVM> VM);
    // The factory that links of kind NIL use; without one they do not open.
    static void SetFactory(TKyrVMFactory Factory);
    static std::unique_ptr<IKyrVM> MakeVM(const std::string& ModelID);

    bool Open() override { return VM != nullptr; }
    void Write(const std::string& Text) override;
    int32_t Available() override;
    // Fewer bytes pending than Count: waits Timeout and fails with leTimeOut (leAbort when a
    // purge or close comes first).
    std::string Read(int32_t Count, int32_t Timeout) override;
    void Purge() override;
    void Close() override;

private:
    std::unique_ptr<IKyrVM> VM;
    std::mutex Lock;
    std::condition_variable Woken;
    uint32_t Wakes = 0;
};
