#pragma once
// A fake device on the far side of a pseudo-terminal pair: the link opens the terminal's name,
// the fake speaks the protocol on the master side from a thread of its own. A protocol that
// hangs up closes the far end.

#include "tests/support/FakeProtocol.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class TFakePty {
public:
    TFakePty();
    TFakePty(const TFakePty&) = delete;
    TFakePty& operator=(const TFakePty&) = delete;
    ~TFakePty();

    // The terminal's device name, as a link specification's whole device name.
    const std::string& Name() const { return SlaveName; }
    TFakeProtocol Protocol;
    // Sends Bytes unasked (garbage, a late reply).
    void Send(const std::string& Bytes);
    // Sends Count bytes of a repeating pattern as fast as the terminal takes them.
    void Stream(int64_t Count);
    bool Streaming() const { return StreamLeft.load() > 0; }
    // Closes the far end: the terminal hangs up.
    void CloseFar();
    // A descriptor of the terminal side kept by the fake (it keeps the pair alive).
    int SlaveHandle() const { return Slave; }

private:
    void Run();
    void WriteAll(const std::string& Bytes);
    int Master = -1;
    int Slave = -1;
    std::string SlaveName;
    std::atomic<bool> Stop{false};
    std::atomic<int64_t> StreamLeft{0};
    std::thread Thread;
};
