/*
 * Exercises the serial port against a pseudo-terminal whose far end the test holds, so that a
 * stalled peer, silence, a hang-up and a closed port can be produced at will. The port opens the
 * slave side by name, and the test acts as the peer through the master descriptor.
 */
#include "link/SerialPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <pty.h>
#include <thread>
#include <unistd.h>

namespace {
using namespace std::chrono_literals;

// A bare pseudo-terminal pair with nobody on the far side.
struct TPtyPair {
    TPtyPair() {
        char name[256] = {};
        openpty(&Master, &Slave, name, nullptr, nullptr);
        Name = name;
    }
    ~TPtyPair() {
        if (Master >= 0) close(Master);
        close(Slave);
    }
    int Master = -1, Slave = -1;
    std::string Name;
};
} // namespace

TEST(SerialPort, WriteToAPeerThatTakesNothingEndsAtItsTimeLimit) {
    TPtyPair pty;
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty.Name, 115200, false));
    // One mebibyte is more than the terminal buffers, and with nobody reading the master the write
    // has to block.
    const std::string block(1 << 20, 'x');
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Write(block.data(), block.size(), 50), TSerialPort::seTxFull);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
    // A wake ends a blocked write at once.
    auto blocked = std::async(std::launch::async,
                              [&] { return port.Write(block.data(), block.size(), 10000); });
    // Gives the other thread time to block inside Write; its 10 second limit then cannot be what
    // ends it.
    std::this_thread::sleep_for(20ms);
    port.Wake();
    EXPECT_EQ(blocked.get(), TSerialPort::seNotOpen);
}

TEST(SerialPort, ReceiveReportsSilenceHangUpAndClosedPort) {
    TPtyPair pty;
    TSerialPort port;
    ASSERT_TRUE(port.Open(pty.Name, 1250000, true));
    char buffer[16];
    EXPECT_EQ(port.Receive(buffer, sizeof buffer, 5), 0);
    EXPECT_EQ(port.LastError(), TSerialPort::seTimeOut);
    ASSERT_EQ(write(pty.Master, "abc", 3), 3);
    EXPECT_EQ(port.Receive(buffer, sizeof buffer, 100), 3);
    EXPECT_EQ(port.LastError(), TSerialPort::seNone);
    close(pty.Master);
    // The destructor skips a negative descriptor, so the master is not closed twice.
    pty.Master = -1;
    EXPECT_EQ(port.Receive(buffer, sizeof buffer, 100), 0);
    const int hangUp = port.LastError();
    EXPECT_NE(hangUp, TSerialPort::seNone);
    EXPECT_NE(hangUp, TSerialPort::seTimeOut);
    port.Close();
    EXPECT_EQ(port.Receive(buffer, sizeof buffer, 5), 0);
    EXPECT_EQ(port.LastError(), TSerialPort::seNotOpen);
    EXPECT_FALSE(port.Open("/dev/no-such-port", 115200, false));
}
