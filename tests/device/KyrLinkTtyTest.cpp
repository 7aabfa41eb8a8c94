#include "link/KyrLink.h"

#include "link/KyrSockTTY.h"
#include "link/SerialBaud.h"
#include "tests/support/FakePty.h"
#include "tests/support/LinkRead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <new>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The pseudo-terminal's transport with a reader that cannot start or that dies at once.
class TFaultySockTTY : public TKyrSockTTY {
public:
    using TKyrSockTTY::TKyrSockTTY;
    enum TFault { None, NoThread, Dies };
    std::atomic<TFault> Fault{None};

protected:
    class TDyingReader : public KyrSockStream::TKyrStreamTTY {
    public:
        using TKyrStreamTTY::TKyrStreamTTY;

    protected:
        void Poll() override { throw std::bad_alloc(); }
    };
    std::unique_ptr<KyrSockStream::TKyrStream> MakeReader() override {
        if (Fault == NoThread) throw std::runtime_error("pthread_create: no thread");
        if (Fault == Dies) return std::make_unique<TDyingReader>(Link, *this);
        return TKyrSockTTY::MakeReader();
    }
};

class KyrLinkTty : public ::testing::Test {
protected:
    // A link on the pseudo-terminal; Model "-" skips the identification.
    std::unique_ptr<TKyrLink> Open(const std::string& Model = "-", const char* Kind = "TTY") {
        auto link = std::make_unique<TKyrLink>(
            TKyrLinkSpec(std::string(Kind) + ":" + Pty.Name() + ":115200:" + Model));
        return link->Open() ? std::move(link) : nullptr;
    }
    std::string Read(TKyrLink& Link, int32_t Count, int32_t Timeout = 0) {
        std::string text;
        Link.Read(Count, Timeout, text);
        return text;
    }
    TFakePty Pty;
};

} // namespace

TEST_F(KyrLinkTty, OpenDrainsIdentifiesAndChecksTheModelPattern) {
    Pty.Send("stale bytes from an earlier session");
    auto link = Open("QM01");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->ModelID, "QM010803");
    EXPECT_EQ(link->ChunkSize, 128);
    link.reset();
    EXPECT_FALSE(Open("QX"));
}

TEST_F(KyrLinkTty, ARejectedDeviceIsNeitherWrittenNorKept) {
    // An erased memory: reading the identity strings of an accepted device would write them.
    auto link = std::make_unique<TKyrLink>(TKyrLinkSpec("TTY:" + Pty.Name() + ":115200:QX"));
    EXPECT_FALSE(link->Open());
    EXPECT_EQ(link->ModelID, "");
    EXPECT_EQ(Pty.Protocol.MemoryBytes(0, 64), std::string(64, '\xff'));
    EXPECT_EQ(Pty.Protocol.Received().find("sw"), std::string::npos);
}

TEST_F(KyrLinkTty, ModelQN006220SendsEveryByteAsItsOwnChunk) {
    Pty.Protocol.SetModelID("QN006220");
    auto link = Open();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->ModelID, "") << "model - is not identified";
    // The port is claimed exclusively: the first link lets it go before the second opens it.
    link.reset();
    link = Open("QN");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->ChunkSize, 1);
    link->Command("12@34sp", 0);
    EXPECT_EQ(Read(*link, 4), "\r34\r");
}

TEST_F(KyrLinkTty, CommandsAreChunkedEchoCheckedAndRepliesReadByCount) {
    auto link = Open();
    ASSERT_TRUE(link);
    // A reply follows the echo of its chunk, so the client reads it before the next command.
    link->Command("05@2as>", 0);
    link->Command("p", 0);
    EXPECT_EQ(Read(*link, 4), "\r2a\r");
    link->Command("?", 0);
    EXPECT_EQ(Read(*link, 10), "\rQM010803\r");
    EXPECT_EQ(Pty.Protocol.Received(), "05@2as>p?");
    EXPECT_EQ(link->Available(), 0);
}

TEST_F(KyrLinkTty, ChainedCommandIsWrappedAndTheByteAfterTheBarDropped) {
    Pty.Protocol.SetAfterBar('K');
    auto link = Open();
    ASSERT_TRUE(link);
    link->Command("ab", 1);
    link->Command("?", 0);
    // The extra byte after "|" does not reach the reply.
    EXPECT_EQ(Read(*link, 10), "\rQM010803\r");
    EXPECT_EQ(Pty.Protocol.Received(), "[61]x[62]|?");
    link->Command("a", 2);
    EXPECT_EQ(ReadCode(*link, 0, 0), leOK);
    EXPECT_EQ(Pty.Protocol.Received(), "[61]x[62]|?[5b]x[36]x[31]x[5d]x[7c]|");
}

TEST_F(KyrLinkTty, WrongEchoDropsTheQueueAndFailsThePendingReadWithAbort) {
    auto link = Open();
    ASSERT_TRUE(link);
    link->Trace = 0x4;
    Pty.Protocol.CorruptEchoAt(1);
    testing::internal::CaptureStdout();
    link->Command("ab>cd?", 0);
    EXPECT_EQ(ReadCode(*link, 10, 50), leAbort);
    const std::string trace = testing::internal::GetCapturedStdout();
    EXPECT_NE(trace.find(" Error: protocol ab> <> a#>"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Raised: leProtocol"), std::string::npos) << trace;
    EXPECT_EQ(Pty.Protocol.Received(), "ab>");
    // The link recovers for the next command.
    link->Command("?", 0);
    EXPECT_EQ(Read(*link, 10), "\rQM010803\r");
    // Garbage in front of an echo is caught the same way, not read as a reply.
    Pty.Send("junk");
    std::this_thread::sleep_for(10ms);
    link->Command("?", 0);
    EXPECT_EQ(ReadCode(*link, 10, 50), leAbort);
}

TEST_F(KyrLinkTty, ReadOfTenWithSixArrivingTimesOutAfterThePauseLimit) {
    auto link = Open();
    ASSERT_TRUE(link);
    const auto start = Clock::now();
    Pty.Send("123456");
    EXPECT_EQ(ReadCode(*link, 10, 40), leTimeOut);
    // 40 ms plus the latency, added by the link and again by the serial socket.
    EXPECT_GE(MillisecondsSince(start), 42);
    EXPECT_EQ(link->Available(), 0);
    // Scripted delays below the pause limit do no harm.
    Pty.Protocol.SetDelay(20);
    link->Command("?", 0);
    EXPECT_EQ(Read(*link, 10), "\rQM010803\r");
}

TEST_F(KyrLinkTty, ReadCountsAreBounded) {
    auto link = Open();
    ASSERT_TRUE(link);
    EXPECT_EQ(ReadCode(*link, 131073, 0), leIllegal);
    const std::string reply(131072, 'z');
    auto sent = std::async(std::launch::async, [&] { Pty.Send(reply); });
    EXPECT_EQ(Read(*link, 131072, 500), reply);
    sent.get();
}

TEST_F(KyrLinkTty, ClosingTheFarEndBreaksEveryWaitingReadAtOnce) {
    auto link = Open();
    ASSERT_TRUE(link);
    Pty.Protocol.SetSilent(true);
    // The writer waits for an echo, the client for the writer.
    link->Command("abc", 0);
    auto pending = std::async(std::launch::async, [&] { return ReadCode(*link, 5, 3000); });
    std::this_thread::sleep_for(20ms);
    const auto start = Clock::now();
    Pty.CloseFar();
    EXPECT_EQ(pending.get(), leBroken);
    EXPECT_EQ(ReadCode(*link, 5, 3000), leBroken);
    EXPECT_LT(MillisecondsSince(start), 1000);
    link->Close();
    EXPECT_FALSE(link->IsOpen);
}

TEST_F(KyrLinkTty, AbortWakesABlockedReadAtOnce) {
    auto link = Open();
    ASSERT_TRUE(link);
    // A purge (the writer's answer to an abort) before any read has started the socket's
    // reader fails the first read.
    link->Sock->Purge();
    EXPECT_EQ(ReadCode(*link, 5, 5000), leAbort);
    auto pending = std::async(std::launch::async, [&] { return ReadCode(*link, 5, 5000); });
    std::this_thread::sleep_for(20ms);
    const auto start = Clock::now();
    link->Abort();
    EXPECT_EQ(pending.get(), leAbort);
    EXPECT_LT(MillisecondsSince(start), 1000);
    link->Command("?", 0);
    EXPECT_EQ(Read(*link, 10), "\rQM010803\r");
}

TEST_F(KyrLinkTty, DestroyingWithReadsAndWritesInFlightJoinsEverything) {
    auto link = Open();
    ASSERT_TRUE(link);
    Pty.Protocol.SetSilent(true);
    // The writer waits for the echo of its first chunk, the client for the writer.
    link->Command(std::string(600, 'x'), 0);
    TKyrLink* client = link.get();
    auto pending = std::async(std::launch::async, [client] { return ReadCode(*client, 10, 5000); });
    for (int i = 0; i < 200 && Pty.Protocol.Received().empty(); ++i)
        std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(20ms);
    const auto start = Clock::now();
    link.reset();
    EXPECT_NE(pending.get(), leOK);
    EXPECT_LT(MillisecondsSince(start), 1000);
}

TEST_F(KyrLinkTty, UsbLinkUsesRtsCtsAnyBaudAndExclusiveOpen) {
    auto link = std::make_unique<TKyrLink>(TKyrLinkSpec("USB:" + Pty.Name() + ":1250000:-"));
    ASSERT_TRUE(link->Open());
    EXPECT_EQ(GetSerialBaud(Pty.SlaveHandle()), 1250000);
    termios tio{};
    ASSERT_EQ(tcgetattr(Pty.SlaveHandle(), &tio), 0);
    EXPECT_TRUE(tio.c_cflag & CRTSCTS);
    EXPECT_TRUE(tio.c_cflag & CLOCAL);
    EXPECT_FALSE(tio.c_lflag & ICANON);
    int exclusive = 0;
    ASSERT_EQ(ioctl(Pty.SlaveHandle(), TIOCGEXCL, &exclusive), 0);
    EXPECT_TRUE(exclusive);
    link.reset();
    ASSERT_EQ(ioctl(Pty.SlaveHandle(), TIOCGEXCL, &exclusive), 0);
    EXPECT_FALSE(exclusive) << "the claim ends with the link";
    link = Open();
    ASSERT_TRUE(link);
    ASSERT_EQ(tcgetattr(Pty.SlaveHandle(), &tio), 0);
    EXPECT_FALSE(tio.c_cflag & CRTSCTS);
    EXPECT_EQ(GetSerialBaud(Pty.SlaveHandle()), 115200);
}

TEST_F(KyrLinkTty, TraceLines) {
    Pty.Protocol.SetAfterBar('K');
    auto link = Open();
    ASSERT_TRUE(link);
    link->Trace = 0x184;
    testing::internal::CaptureStdout();
    link->Command("?", 1);
    link->Command("?", 0);
    std::string text;
    link->ReadQuiet(10, 0, text);
    link->ReadQuiet(4, 20, text);
    const std::string trace = testing::internal::GetCapturedStdout();
    for (const char* line : {"Command: ?\n", "Issued: [3f]|\n", "Issued: ?\n",
                             " Reply: 10 -> 010803\n", "Reader: Timed out 20 ms\n"})
        EXPECT_NE(trace.find(line), std::string::npos) << line << " in\n" << trace;
}

TEST_F(KyrLinkTty, ReopenComparesTheDeviceIdent) {
    auto link = Open("QM");
    ASSERT_TRUE(link);
    std::string ident;
    link->IdentString->Read(ident);
    ASSERT_EQ(ident.size(), 8u);
    EXPECT_EQ(Pty.Protocol.MemoryBytes(48, 8), ident) << "identification writes the ident";
    EXPECT_TRUE(link->Reopen());
    EXPECT_EQ(link->ReopenIdent, ident);
    // Another device on the same port: its ident differs.
    link->IdentString->Write("ZZ99ZZ99");
    EXPECT_FALSE(link->Reopen());
    EXPECT_FALSE(link->IsOpen);
}

// A writer or reader thread that dies breaks the link: reads fail with leBroken at once, the
// link says it is not open, and it opens again.
TEST_F(KyrLinkTty, AThreadThatDiesBreaksTheLinkUntilItReopens) {
    for (const auto fault : {TFaultySockTTY::NoThread, TFaultySockTTY::Dies}) {
        SCOPED_TRACE(fault);
        auto link = std::make_unique<TKyrLink>(TKyrLinkSpec("TTY:" + Pty.Name() + ":115200:QM"));
        auto sock = std::make_shared<TFaultySockTTY>(*link);
        link->Sock = sock;
        ASSERT_TRUE(link->Open());
        // Opening the transport again ends its reader: the next read starts the faulty one.
        sock->Fault = fault;
        ASSERT_TRUE(link->Sock->Open());
        link->Command("?", 0);
        const auto start = Clock::now();
        EXPECT_EQ(ReadCode(*link, 10, 3000), leBroken);
        EXPECT_LT(MillisecondsSince(start), 1000);
        EXPECT_FALSE(link->IsOpen);
        EXPECT_EQ(ReadCode(*link, 10, 3000), leBroken);
        sock->Fault = TFaultySockTTY::None;
        EXPECT_TRUE(link->Reopen());
        link->Command("?", 0);
        EXPECT_EQ(Read(*link, 10), "\rQM010803\r");
    }
}

TEST_F(KyrLinkTty, OpenLinkRefusesBadAndMissingPorts) {
    EXPECT_FALSE(OpenLink("#TTY:COM1"));
    EXPECT_FALSE(OpenLink("TTY:/dev/no-such-port:115200:-"));
    EXPECT_FALSE(OpenLink("USB:/dev/no-such-port:-"));
    auto link = OpenLink("TTY:" + Pty.Name() + ":115200:-");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->IsOpen);
    EXPECT_EQ(link->GetText(), "TTY:" + Pty.Name() + ":-");
}
