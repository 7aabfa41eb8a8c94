#pragma once
// The serial and USB serial transport, and its reader thread.

#include "link/KyrSockStream.h"
#include "link/SerialPort.h"

#include <vector>

class TKyrSockTTY : public TKyrSockStream {
public:
    using TKyrSockStream::TKyrSockStream;
    ~TKyrSockTTY() override;
    bool Open() override;
    void Write(const std::string& Text) override;
    std::string Read(int32_t Count, int32_t Timeout) override;
    void Close() override;
    TSerialPort& GetPort() { return Port; }

protected:
    std::unique_ptr<KyrSockStream::TKyrStream> MakeReader() override;

private:
    TSerialPort Port;
};

namespace KyrSockStream {

// Polls the port every 5 ms. A fault that is not a line error marks the port broken: every
// read then fails with leBroken, and the port is closed by the socket once the reader is gone.
class TKyrStreamTTY : public TKyrStream {
public:
    TKyrStreamTTY(TKyrLink& Link, TKyrSockTTY& Sock);
    ~TKyrStreamTTY() override { Stop(); }
    bool IsBroken() const { return Broken.load(std::memory_order_acquire); }

protected:
    void Poll() override;

private:
    bool CheckError();
    TKyrSockTTY& Sock;
    std::atomic<bool> Broken{false};
    std::vector<char> Buffer;
};

} // namespace KyrSockStream
