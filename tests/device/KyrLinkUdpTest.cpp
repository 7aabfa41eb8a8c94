/*
 * Runs links over UDP against a fake device on the loopback address. Commands leave as datagrams
 * of one sequence byte and at most 64 bytes of text; the device's datagrams carry a four-byte
 * header, with the sequence byte last, in front of their payload. The link checks sender, link id
 * and sequence before a payload joins the stream that reads take from by count. Tests that swap
 * process-wide settings, such as the name lookup or the multicast group, put them back before they
 * end.
 */
#include "link/KyrLink.h"

#include "link/KyrSockUDP.h"
#include "tests/support/FakeUdp.h"
#include "tests/support/LinkRead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <thread>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The port field of a UDP specification is written in hexadecimal, so port 5000 becomes "1388".
std::string Hex4(int Value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", Value);
    return text;
}

class KyrLinkUdp : public ::testing::Test {
protected:
    // A unicast link to the fake device; Model "-" skips the identification.
    std::unique_ptr<TKyrLink> Open(const std::string& Id = "", const std::string& Model = "-",
                                   const std::string& Host = "127.0.0.1") {
        auto link = std::make_unique<TKyrLink>(
            TKyrLinkSpec("UDP:" + Host + ":" + Hex4(Device.Port()) + ":" + Id + ":" + Model));
        // A link that fails to open is destroyed here, and the caller sees only a null pointer.
        return link->Open() ? std::move(link) : nullptr;
    }
    std::string Read(TKyrLink& Link, int32_t Count, int32_t Timeout = 200) {
        std::string text;
        // The result code is dropped, so tests that expect a failure call ReadCode instead.
        Link.Read(Count, Timeout, text);
        return text;
    }
    // Waits until the fake has taken Count datagrams.
    void AwaitDatagrams(size_t Count) {
        // Gives up after about two seconds without reporting it; the caller's own check of the
        // count then fails.
        for (int i = 0; i < 400 && Device.Datagrams().size() < Count; ++i)
            std::this_thread::sleep_for(5ms);
    }
    // Links are locals of the test bodies, so they are gone before the device they talk to.
    TFakeUdp Device;
};

} // namespace

TEST_F(KyrLinkUdp, WritesGoOutAsSequencedDatagramsOfAChunkEach) {
    auto link = Open();
    ASSERT_TRUE(link);
    EXPECT_EQ(link->ChunkSize, 64);
    EXPECT_EQ(link->ReplyTimeout, 2000);
    link->Command("12s>!", 0);
    // 254 one-byte chunks bring the sequence byte to 254 + 2 for the two above.
    link->Command(std::string(252 * 64, 'x'), 0);
    // The first two chunks took sequence bytes 0 and 1 and the 252 full ones 2 to 253. These 130
    // bytes split into 64, 64 and 2, which take 254, 255 and, after the wrap, 0.
    link->Command(std::string(130, 'y'), 0);
    // A read of no bytes still waits for the writer, so all 257 datagrams are out before they are
    // counted.
    EXPECT_EQ(ReadCode(*link, 0, 0), leOK);
    const auto datagrams = Device.Datagrams();
    ASSERT_EQ(datagrams.size(), 2u + 252u + 3u);
    EXPECT_EQ(datagrams[0], std::string(1, '\0') + "12s>");
    EXPECT_EQ(datagrams[1], std::string(1, '\1') + "!");
    const size_t last = datagrams.size() - 3;
    EXPECT_EQ(datagrams[last].size(), 65u);
    EXPECT_EQ(datagrams[last + 1].size(), 65u);
    EXPECT_EQ(datagrams[last + 2].size(), 3u);
    EXPECT_EQ(static_cast<uint8_t>(datagrams[last][0]), 254);
    EXPECT_EQ(static_cast<uint8_t>(datagrams[last + 1][0]), 255);
    EXPECT_EQ(static_cast<uint8_t>(datagrams[last + 2][0]), 0);
}

TEST_F(KyrLinkUdp, DirectSocketWriteSplitsAt64Bytes) {
    auto link = Open();
    ASSERT_TRUE(link);
    // This goes past the link's command queue, so no read can wait for it and the test polls the
    // device instead.
    link->Sock->Write(std::string(130, 'z'));
    AwaitDatagrams(3);
    const auto datagrams = Device.Datagrams();
    ASSERT_EQ(datagrams.size(), 3u);
    EXPECT_EQ(datagrams[0], std::string(1, '\0') + std::string(64, 'z'));
    EXPECT_EQ(datagrams[2], std::string(1, '\2') + "zz");
}

TEST_F(KyrLinkUdp, OpenIdentifiesByResolvedHostName) {
    auto link = Open("", "QM0", "localhost");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->ModelID, "QM010803");
    // Opening replaces the host with the address found, while HostName keeps what the
    // specification said.
    EXPECT_EQ(link->Spec.Host, "127.0.0.1");
    EXPECT_EQ(link->Spec.HostName, "localhost");
}

namespace {
// A name service that answers only when the test lets it.
std::atomic<int> Lookups{0};
std::atomic<int> Answers{0};
std::promise<void> Answer;
std::shared_future<void> Answered;
// Lookups rises on entry and Answers on return, so the difference is the number of calls still
// blocked here.
std::string HangingLookup(const std::string&) {
    ++Lookups;
    Answered.wait();
    ++Answers;
    return "127.0.0.1";
}
} // namespace

// A name lookup never holds Open for long: numeric addresses are not looked up, a lookup that
// does not answer fails the Open at its time limit, and an abort ends it at once.
TEST_F(KyrLinkUdp, HostNameLookupsAreBoundedAndAbortable) {
    // A promise can be fulfilled only once, so each run of the test needs a fresh one.
    Answer = {};
    Answered = Answer.get_future().share();
    // Both settings are static and outlive the test. The checks below are EXPECTs, which do not
    // return early, so the lines that restore them are reached.
    const auto saved = TUdpSocket::NameLookup;
    const int savedLimit = TKyrSockUDP::LookupTimeout;
    TUdpSocket::NameLookup = HangingLookup;
    TKyrSockUDP::LookupTimeout = 300;
    Lookups = 0;
    Answers = 0;
    EXPECT_TRUE(Open());
    EXPECT_EQ(Lookups, 0);

    auto start = Clock::now();
    EXPECT_FALSE(Open("", "-", "scope.invalid"));
    // The lower bound sits 10 ms under the 300 ms limit to allow for timer rounding.
    EXPECT_GE(MillisecondsSince(start), 290);
    EXPECT_LT(MillisecondsSince(start), 1300);
    EXPECT_EQ(Lookups, 1);

    auto link = std::make_unique<TKyrLink>(
        TKyrLinkSpec("UDP:scope.invalid:" + Hex4(Device.Port()) + "::-"));
    // With a limit of a minute, only the abort can end this Open within the second allowed below.
    TKyrSockUDP::LookupTimeout = 60000;
    auto opening = std::async(std::launch::async, [&] { return link->Open(); });
    // The abort must land while the lookup is blocked, so wait until the second call has entered
    // it.
    for (int i = 0; i < 2000 && Lookups < 2; ++i)
        std::this_thread::sleep_for(1ms);
    start = Clock::now();
    link->Abort();
    EXPECT_FALSE(opening.get());
    EXPECT_LT(MillisecondsSince(start), 1000);

    // The lookups left behind end before the name service goes.
    Answer.set_value();
    // The released calls still use the counters and the shared future, so the test stays until
    // each has returned.
    for (int i = 0; i < 2000 && Answers < Lookups; ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(Answers, Lookups);
    TUdpSocket::NameLookup = saved;
    TKyrSockUDP::LookupTimeout = savedLimit;
}

TEST_F(KyrLinkUdp, ModelPatternThatDoesNotCompileFailsTheOpen) {
    // The model is used as a regular expression, and an unclosed group is not a valid one. The
    // pattern below shows that a valid one opens.
    auto link = Open("", "QM(");
    EXPECT_FALSE(link);
    EXPECT_TRUE(Open("", "QM[0-9]+"));
}

TEST_F(KyrLinkUdp, DuplicatedShortAndForeignDatagramsNeverReachAReply) {
    Device.SetDuplicate(true);
    auto link = Open();
    ASSERT_TRUE(link);
    link->Command("?", 0);
    EXPECT_EQ(Read(*link, 10), "\rQM010803\r");
    // Late copies get time to arrive, so that a count of zero means they were dropped and not
    // merely still on their way.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(link->Available(), 0);
    // A datagram of four bytes carries nothing; of five, one byte.
    Device.SendRaw(Device.Frame("", 0));
    Device.SendRaw(std::string(3, '\0'));
    Device.SendRaw(Device.Frame("A", 0));
    // Another sender: the socket only hears its peer.
    Device.SendRaw(Device.Frame("B", 0), true);
    Device.SendRaw(Device.Frame("C", 0));
    std::string text;
    // The frame for B used up a sequence number, yet the gap it leaves does not hold back C.
    EXPECT_EQ(ReadCode(*link, 2, 100, &text), leOK);
    EXPECT_EQ(text, "AC");
    EXPECT_EQ(ReadCode(*link, 1, 30), leTimeOut);
}

// A datagram is taken when its sequence byte is 1 to 127 steps past the last one taken, modulo
// 256. After 0, a step of 128 counts as behind and is dropped, while 127 is taken. In the
// reordered pair CD is taken first, which puts AB behind, so only two of the four bytes arrive and
// the read times out. The wrapping case moves on by 126 each time, and 378 is sent as 122 past the
// base.
TEST_F(KyrLinkUdp, OnlyDatagramsAheadOfTheLastTakenExtendTheReply) {
    // Sequence bytes relative to the one after the last datagram taken.
    struct TDatagram {
        int Ahead;
        std::string Payload;
    };
    const struct {
        const char* Name;
        std::vector<TDatagram> Datagrams;
        int32_t Count;
        EKyrLinkErrno Code;
        std::string Text;
    } cases[] = {
        {"reordered pair", {{1, "CD"}, {0, "AB"}}, 4, leTimeOut, ""},
        {"adjacent repeat", {{0, "AB"}, {0, "AB"}, {1, "CD"}}, 4, leOK, "ABCD"},
        {"repeat after the next", {{0, "AB"}, {1, "CD"}, {0, "AB"}}, 4, leOK, "ABCD"},
        {"half the range ahead", {{0, "AB"}, {128, "XX"}, {127, "CD"}}, 4, leOK, "ABCD"},
        {"wrapping round", {{0, "AB"}, {126, "CD"}, {252, "EF"}, {378, "GH"}}, 8, leOK, "ABCDEFGH"},
        {"oversized",
         {{0, std::string(65499, 'x')}, {1, std::string(1469, 'y')}, {2, "AB"}},
         2,
         leOK,
         "AB"},
        {"largest", {{0, std::string(1468, 'z')}}, 1468, leOK, std::string(1468, 'z')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto link = Open();
        ASSERT_TRUE(link);
        link->Command("?", 0);
        ASSERT_EQ(Read(*link, 10), "\rQM010803\r");
        // Building a frame uses up a sequence number, so this one is the next the link expects.
        const int base = static_cast<uint8_t>(Device.Frame("", 0)[3]);
        int furthest = 0;
        for (const TDatagram& d : c.Datagrams) {
            // The braces build a string of exactly four characters, zeros included, which a C
            // string literal would cut short.
            Device.SendRaw(std::string{0, 0, 0, static_cast<char>((base + d.Ahead) & 0xFF)} +
                           d.Payload);
            // The base frame already used one number, so this many further frames put the device's
            // next reply one past the furthest sent.
            furthest = std::max(furthest, d.Ahead);
        }
        // The device's own replies go on after the furthest sequence byte sent.
        for (int i = 0; i < furthest; ++i)
            Device.Frame("", 0);
        std::string text;
        EXPECT_EQ(ReadCode(*link, c.Count, 100, &text), c.Code);
        EXPECT_EQ(text, c.Text);
        // Nothing stale is left for the next exchange.
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(link->Available(), 0);
        link->Command("?", 0);
        EXPECT_EQ(ReadCode(*link, 10, 200, &text), leOK);
        EXPECT_EQ(text, "\rQM010803\r");
    }
}

TEST_F(KyrLinkUdp, AFloodBeyondTheReceiveRingFailsTheNextRead) {
    auto link = Open();
    ASSERT_TRUE(link);
    link->Command("?", 0);
    EXPECT_EQ(Read(*link, 10), "\rQM010803\r");
    const std::string payload(1000, 'f');
    // The flood offers 200000 bytes against the roughly 131000 awaited below. The pause after
    // every tenth datagram lets the link drain the system's socket buffer, so that its own ring is
    // what overflows.
    for (int i = 0; i < 200; ++i) {
        Device.SendRaw(Device.Frame(payload, 0));
        if (i % 10 == 9) std::this_thread::sleep_for(5ms);
    }
    for (int i = 0; i < 100 && link->Available() < 131000; ++i)
        std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(30ms);
    // Plenty of bytes are waiting, but some were lost, so even a read of one fails. The exchange
    // after it shows that the failure clears the backlog.
    EXPECT_EQ(ReadCode(*link, 1, 100), leProtocol);
    link->Command("?", 0);
    EXPECT_EQ(Read(*link, 10), "\rQM010803\r");
}

TEST_F(KyrLinkUdp, LinkIdFiltersTheDevicesDatagrams) {
    Device.SetLinkId(0x1234);
    auto link = Open("1234");
    ASSERT_TRUE(link);
    link->Trace = 0x4;
    link->Command("?", 0);
    EXPECT_EQ(Read(*link, 10), "\rQM010803\r");
    testing::internal::CaptureStdout();
    // Only the low byte differs from 1234, so a filter that compared just the high byte would let
    // X through.
    Device.SendRaw(Device.Frame("X", 0x1299));
    Device.SendRaw(Device.Frame("Y", 0x1234));
    std::string text;
    EXPECT_EQ(ReadCode(*link, 1, 100, &text), leOK);
    EXPECT_EQ(text, "Y");
    const std::string trace = testing::internal::GetCapturedStdout();
    // Each pair shows the received byte before the expected one: 12 matches 12, and 99 fails
    // against 34.
    EXPECT_NE(trace.find("Mismatch: Cmd \x12/\x12 Data \x99/\x34"), std::string::npos);

    // Without a link id, any id bytes are taken.
    link = Open();
    ASSERT_TRUE(link);
    link->Command("?", 0);
    EXPECT_EQ(Read(*link, 10), "\rQM010803\r");
}

TEST_F(KyrLinkUdp, AbortWakesABlockedRead) {
    auto link = Open();
    ASSERT_TRUE(link);
    auto pending = std::async(std::launch::async, [&] { return ReadCode(*link, 4, 5000); });
    std::this_thread::sleep_for(20ms);
    const auto start = Clock::now();
    link->Abort();
    EXPECT_EQ(pending.get(), leAbort);
    EXPECT_LT(Clock::now() - start, 1s);
}

TEST_F(KyrLinkUdp, AbortDoesNotWaitForAnEchoFromASilentDevice) {
    auto link = Open();
    ASSERT_TRUE(link);
    Device.Protocol.SetSilent(true);
    link->Command("abc", 0);
    auto pending = std::async(std::launch::async, [&] { return ReadCode(*link, 4, 5000); });
    std::this_thread::sleep_for(20ms);
    const auto start = Clock::now();
    link->Abort();
    EXPECT_EQ(pending.get(), leAbort);
    // Well inside the 2000 ms echo time-out of a UDP link.
    EXPECT_LT(Clock::now() - start, 1s);
    // Exactly one read was failed by the abort. The device speaks again only once it has
    // taken the chunk in silence, or it would echo it late in front of the next echo.
    for (int i = 0; i < 400 && Device.Protocol.Received().find("abc") == std::string::npos; ++i)
        std::this_thread::sleep_for(5ms);
    Device.Protocol.SetSilent(false);
    link->Command("?", 0);
    EXPECT_EQ(Read(*link, 10), "\rQM010803\r");
}

TEST_F(KyrLinkUdp, WrongEchoFailsThePendingReadWithAbort) {
    auto link = Open();
    ASSERT_TRUE(link);
    Device.Protocol.CorruptEchoAt(0);
    link->Command("?", 0);
    // The writer finds the mismatch, and the read waiting on it reports leAbort, not leProtocol.
    EXPECT_EQ(ReadCode(*link, 10, 100), leAbort);
}

TEST_F(KyrLinkUdp, MulticastSendsToTheGroupAndHearsOnlyTheFirstDevice) {
    const std::string group = KyrMulticastGroup;
    // The loopback address stands in for the group: no multicast route is needed.
    KyrMulticastGroup = "127.0.0.1";
    auto link =
        std::make_unique<TKyrLink>(TKyrLinkSpec("UDP:MULTICAST:" + Hex4(Device.Port()) + "::-"));
    KyrMulticastGroup = group;
    EXPECT_EQ(link->Kind, lkMulticast);
    // A unicast link allows 2000 ms here.
    EXPECT_EQ(link->ReplyTimeout, 100);
    KyrMulticastGroup = "127.0.0.1";
    // Results are only stored until the group is restored: an ASSERT that returned early would
    // leave the loopback address in a global that other tests share.
    const bool opened = link->Open();
    link->Command("?", 0);
    std::string text;
    const EKyrLinkErrno code = ReadCode(*link, 10, 100, &text);
    // The first answer fixed the peer, so F from the second sender is ignored and the next read
    // gets D.
    Device.SendRaw(Device.Frame("F", 0), true);
    Device.SendRaw(Device.Frame("D", 0));
    std::string next;
    const EKyrLinkErrno nextCode = ReadCode(*link, 1, 100, &next);
    link.reset();
    KyrMulticastGroup = group;
    ASSERT_TRUE(opened);
    EXPECT_EQ(code, leOK);
    EXPECT_EQ(text, "\rQM010803\r");
    EXPECT_EQ(nextCode, leOK);
    EXPECT_EQ(next, "D");
}
