#include "tests/support/FakePty.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

TFakePty::TFakePty() {
    char name[256] = {};
    if (openpty(&Master, &Slave, name, nullptr, nullptr) != 0) return;
    SlaveName = name;
    termios tio{};
    tcgetattr(Slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(Slave, TCSANOW, &tio);
    fcntl(Master, F_SETFL, fcntl(Master, F_GETFL) | O_NONBLOCK);
    Thread = std::thread([this] { Run(); });
}

TFakePty::~TFakePty() {
    CloseFar();
    if (Slave >= 0) close(Slave);
}

void TFakePty::CloseFar() {
    Stop = true;
    if (Thread.joinable()) Thread.join();
    if (Master >= 0) close(Master);
    Master = -1;
}

void TFakePty::WriteAll(const std::string& Bytes) {
    size_t done = 0;
    while (done < Bytes.size() && !Stop) {
        const ssize_t n = write(Master, Bytes.data() + done, Bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        pollfd fd{Master, POLLOUT, 0};
        poll(&fd, 1, 5);
    }
}

void TFakePty::Carry(int64_t Count, bool Idle) {
    CarriedBytes += Count;
    const int64_t rate = ByteRate.load();
    if (rate <= 0) return;
    using namespace std::chrono;
    // Bytes that follow others at once go out back to back, as on a real wire, however late
    // this thread woke for the previous ones.
    if (Idle) WireFree = std::max(WireFree, steady_clock::now());
    WireFree += nanoseconds(Count * 1000000000 / rate);
    std::this_thread::sleep_until(WireFree);
}

void TFakePty::WritePaced(const std::string& Bytes, bool Idle) {
    if (ByteRate.load() <= 0) {
        Carry(static_cast<int64_t>(Bytes.size()), Idle);
        WriteAll(Bytes);
        return;
    }
    // In pieces of about a millisecond of the wire, so that the host sees a steady flow.
    const size_t piece = static_cast<size_t>(std::max<int64_t>(ByteRate.load() / 1000, 1));
    for (size_t at = 0; at < Bytes.size() && !Stop; at += piece) {
        const std::string part = Bytes.substr(at, piece);
        Carry(static_cast<int64_t>(part.size()), Idle && at == 0);
        WriteAll(part);
    }
}

void TFakePty::Send(const std::string& Bytes) {
    // The device thread also writes; a short burst from the test thread is atomic enough for
    // the pty and the tests never interleave the two.
    WriteAll(Bytes);
}

void TFakePty::Stream(int64_t Count) {
    StreamLeft = Count;
}

void TFakePty::Run() {
    char buffer[4096];
    std::string pattern(65536, '\0');
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<char>('A' + i % 26);
    while (!Stop) {
        if (Protocol.HungUp()) {
            // The device is gone: the terminal sees its far end close.
            if (Master >= 0) close(Master);
            Master = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        const int64_t left = StreamLeft.load();
        if (left > 0) {
            const ssize_t n =
                write(Master, pattern.data(), static_cast<size_t>(std::min<int64_t>(left, 65536)));
            if (n > 0) {
                StreamLeft -= n;
                continue;
            }
            pollfd fd{Master, POLLOUT, 0};
            poll(&fd, 1, 5);
            continue;
        }
        const std::string due = Protocol.TakeDue();
        if (!due.empty()) WritePaced(due, true);
        pollfd fd{Master, POLLIN, 0};
        if (poll(&fd, 1, 5) <= 0) continue;
        const ssize_t n = read(Master, buffer, sizeof buffer);
        if (n <= 0) continue;
        Carry(n, true);
        if (const int delay = Protocol.GetDelay())
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        WritePaced(Protocol.Feed(std::string(buffer, static_cast<size_t>(n))), false);
    }
}
