#pragma once
// A serial port over POSIX termios: raw 8N1, any baud rate, optional RTS/CTS, exclusive open,
// non-blocking writes with a time limit and receives that a Wake interrupts at once. Faults are
// reported as the codes below through LastError; codes not listed are POSIX errno values.

#include "link/WakeFd.h"

#include <atomic>
#include <cstddef>
#include <string>

class TSerialPort {
public:
    enum : int {
        seNone = 0,
        seNotOpen = 9994,
        seHangUp = 9995,
        seTimeOut = 9997,
        seFraming = 9999,
        seOverrun = 10000,
        seRxOverflow = 10001,
        seParity = 10002,
        seTxFull = 10003,
    };

    TSerialPort() = default;
    TSerialPort(const TSerialPort&) = delete;
    TSerialPort& operator=(const TSerialPort&) = delete;
    ~TSerialPort() { Close(); }

    // Opens Name for exclusive use and configures it; false (and LastError) on any failure.
    bool Open(const std::string& Name, int Baud, bool HardwareFlow);
    void Close();
    bool IsOpen() const { return Fd.load(std::memory_order_acquire) >= 0; }
    int Handle() const { return Fd.load(std::memory_order_acquire); }

    // Sends all of Bytes within Timeout milliseconds; returns seNone or the fault.
    int Write(const char* Bytes, std::size_t Len, int Timeout);
    int BytesWaiting();
    // Up to Max bytes, waiting at most Wait milliseconds for the first; 0 when none came.
    int Receive(char* Buffer, int Max, int Wait);
    int LastError() const { return Error.load(std::memory_order_acquire); }

    // Makes every wait of Write and Receive return at once until Rearm.
    void Wake() { WakeFd.Raise(); }
    void Rearm() { WakeFd.Lower(); }

private:
    void SetError(int Code) { Error.store(Code, std::memory_order_release); }
    int FromErrno(int Errno) const;
    void CheckLineErrors();
    std::atomic<int> Fd{-1};
    std::atomic<int> Error{seNone};
    TWakeFd WakeFd;
    bool Counters = false;
    int Frames = 0, Overruns = 0, Parities = 0, BufferOverruns = 0;
};
