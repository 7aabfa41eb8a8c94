#pragma once
// A fake device on the far side of a pseudo-terminal pair: the link opens the terminal's name,
// the fake speaks the protocol on the master side from a thread of its own. A protocol that
// hangs up closes the far end.

#include "tests/support/FakeProtocol.h"

#include <atomic>
#include <chrono>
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
    // Paces the device's traffic as one wire of BytesPerSecond carrying both directions: the
    // host's bytes reach the device, and the device's bytes the host, once the wire has carried
    // them (0: as fast as the terminal goes). Unasked bytes and streams are not paced.
    void SetByteRate(int64_t BytesPerSecond) { ByteRate = BytesPerSecond; }
    // Bytes the device has received and answered so far, both directions together.
    int64_t Carried() const { return CarriedBytes.load(); }
    // The fake's own thread, whose CPU time a benchmark leaves out.
    std::thread::native_handle_type ThreadHandle() { return Thread.native_handle(); }
    // A descriptor of the terminal side kept by the fake (it keeps the pair alive).
    int SlaveHandle() const { return Slave; }

private:
    void Run();
    void WriteAll(const std::string& Bytes);
    // The device's side of the wire: Bytes written at the wire's pace, after an idle wire or
    // right behind what it carried last.
    void WritePaced(const std::string& Bytes, bool Idle);
    // Waits until the wire has carried Count more bytes.
    void Carry(int64_t Count, bool Idle);
    int Master = -1;
    int Slave = -1;
    std::string SlaveName;
    std::atomic<bool> Stop{false};
    std::atomic<int64_t> StreamLeft{0};
    std::atomic<int64_t> ByteRate{0};
    std::atomic<int64_t> CarriedBytes{0};
    // When the wire is free again.
    std::chrono::steady_clock::time_point WireFree{};
    std::thread Thread;
};
