/*
 * Drives a link of the NIL kind, whose device is simulated, so replies are ready without any port.
 * A command leaves its reply in the link, reads take bytes from there by count, and an abort or a
 * purge ends a waiting read.
 */
#include "link/KyrLink.h"

#include "tests/support/LinkRead.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

} // namespace

TEST(KyrLinkNil, OpensIdentifiesAndCountsBytes) {
    auto link = OpenLink("NIL:QM022600");
    ASSERT_TRUE(link);
    EXPECT_TRUE(link->IsSimulated());
    EXPECT_EQ(link->ChunkSize, 255);
    EXPECT_EQ(link->ModelID, "QM022600");
    link->ResetByteRate();
    link->Command("?", 0);
    std::string text;
    link->Read(10, 0, text);
    EXPECT_EQ(text, "\rQM022600\r");
    // One byte goes out for "?" and ten come back, a carriage return on either side of the
    // eight-character model, hence 11.
    EXPECT_EQ(link->ByteCount, 11);
    link->UpdateByteRate();
    EXPECT_GE(link->ByteCount, 11);
}

// The link copies its specification through the full text, which must name the same device.
TEST(KyrLinkNil, IdentsThatHoldKindWordsOpen) {
    auto link = OpenLink("NIL:QM010803:TEST-UDP");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->GetText(), "NIL:QM010803:TEST-UDP:VANTROSE");
    link = OpenLink("NIL:QM010803:TTY-UDP0:NIL-TTY0");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->Spec.Vendor, "NIL-TTY0");
}

TEST(KyrLinkNil, ReadBeyondThePendingReplyTimesOutAndPurgeWakesIt) {
    auto link = OpenLink("NIL:");
    ASSERT_TRUE(link);
    link->Command("?", 0);
    const auto start = Clock::now();
    // The reply holds ten bytes, so a read of 11 must run out its 30 ms and take none of them.
    EXPECT_EQ(ReadCode(*link, 11, 30), leTimeOut);
    EXPECT_GE(Clock::now() - start, 30ms);
    EXPECT_EQ(link->Available(), 10) << "the reply stays";
    auto pending = std::async(std::launch::async, [&] { return ReadCode(*link, 11, 5000); });
    std::this_thread::sleep_for(20ms);
    link->Abort();
    EXPECT_EQ(pending.get(), leAbort);
    EXPECT_LT(Clock::now() - start, 2s);
    // A purge (the writer's answer to an abort) with no read waiting fails the next read, and
    // only that one.
    link->Sock->Purge();
    EXPECT_EQ(ReadCode(*link, 11, 5000), leAbort);
    EXPECT_LT(Clock::now() - start, 2s);
    link->Command("?", 0);
    EXPECT_EQ(ReadCode(*link, 10, 0), leOK);
}

TEST(KyrLinkNil, RunsRegisterProgramsAndAReadOfNothingTakesNothing) {
    auto link = OpenLink("NIL:");
    ASSERT_TRUE(link);
    // Address 05 is set, 12 is stored there, and 05 is set again so that p prints that byte: two
    // digits between carriage returns, four bytes in all.
    link->Command("[05]@[12]s[05]@p", 0);
    std::string reply;
    link->Read(0, 0, reply);
    EXPECT_EQ(reply, "");
    EXPECT_EQ(link->Available(), 4);
    link->Read(4, 0, reply);
    EXPECT_EQ(reply, "\r12\r");
}
