#include "link/KyrQueue.h"

#include "tests/support/LinkRead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {
using Clock = std::chrono::steady_clock;

EKyrLinkErrno ReadCode(TKyrQueueTimed& Queue, int32_t Count, int32_t Timeout) {
    try {
        Queue.Read(Count, Timeout);
    } catch (const EKyrLink& e) {
        return e.Code;
    }
    return leOK;
}

} // namespace

TEST(KyrQueue, ScanCutsAtTheFirstTerminatorOrAtMax) {
    TKyrQueue queue(64);
    ASSERT_TRUE(queue.Write("12s>!"));
    EXPECT_EQ(queue.Scan(128, ">U|!rw"), 4);
    EXPECT_EQ(queue.Read(4), "12s>");
    EXPECT_EQ(queue.Scan(128, ">U|!rw"), 1);
    EXPECT_EQ(queue.Read(1), "!");
    EXPECT_TRUE(queue.IsEmpty());
    ASSERT_TRUE(queue.Write("abcdefgh", 6));
    EXPECT_EQ(queue.Scan(4, ">"), 4);
    EXPECT_EQ(queue.Read(100), "abcdef");
}

TEST(KyrQueue, NeverOverwritesUnreadBytes) {
    TKyrQueue queue(8);
    ASSERT_TRUE(queue.Write("abcde"));
    EXPECT_FALSE(queue.Write("xyz"));
    EXPECT_EQ(queue.Count(), 5);
    ASSERT_TRUE(queue.Write("fg"));
    EXPECT_EQ(queue.Read(7), "abcdefg");
    // Across the end of the ring.
    ASSERT_TRUE(queue.Write("1234567"));
    EXPECT_EQ(queue.Read(7), "1234567");
}

TEST(KyrQueue, AbortWakesAWaitAndIsConsumedByIt) {
    TKyrQueue queue(16);
    EKyrLinkErrno code = leOK;
    std::thread waiter([&] {
        try {
            queue.Scan(4, ">");
        } catch (const EKyrLink& e) {
            code = e.Code;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    queue.Abort();
    waiter.join();
    EXPECT_EQ(code, leAbort);
    ASSERT_TRUE(queue.Write("x"));
    EXPECT_EQ(queue.Read(1), "x");
}

TEST(KyrQueueTimed, HoldsAWholeMaximumReply) {
    TKyrQueueTimed queue(131072 + 1);
    const std::string reply(131072, 'r');
    queue.Write(reply);
    EXPECT_EQ(queue.Read(131072, 10), reply);
}

TEST(KyrQueueTimed, FullRingFailsTheReadInsteadOfCorruptingIt) {
    TKyrQueueTimed queue(9);
    queue.Write("12345678");
    queue.Write("9");
    EXPECT_EQ(ReadCode(queue, 8, 10), leProtocol);
    // The failure empties the ring; the next reply reads clean.
    queue.Write("abc");
    EXPECT_EQ(queue.Read(3, 10), "abc");

    // The same for a read that is waiting when the ring fills.
    std::thread filler([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        queue.Write("1234");
        queue.Write("56789");
    });
    EXPECT_EQ(ReadCode(queue, 8, 1000), leProtocol);
    filler.join();
}

TEST(KyrQueueTimed, TimeOutIsTheLongestPauseBetweenBytes) {
    TKyrQueueTimed queue(64);
    // Ten bytes 20 ms apart arrive well past a 100 ms pause limit in all, yet the read succeeds.
    std::thread trickle([&] {
        for (int i = 0; i < 10; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            queue.Write(std::string(1, static_cast<char>('0' + i)));
        }
    });
    EXPECT_EQ(queue.Read(10, 100), "0123456789");
    trickle.join();

    // Six of ten, then silence: fails one pause limit after the sixth byte and drops them.
    const auto start = Clock::now();
    queue.Write("abcdef");
    EXPECT_EQ(ReadCode(queue, 10, 30), leTimeOut);
    EXPECT_GE(MillisecondsSince(start), 30);
    EXPECT_EQ(queue.Count(), 0);
}

TEST(KyrQueueTimed, AbortAndSignalWakeAWaitingReadAtOnce) {
    TKyrQueueTimed queue(64);
    for (const EKyrLinkErrno code : {leAbort, leBroken}) {
        SCOPED_TRACE(code);
        const auto start = Clock::now();
        std::atomic<bool> done{false};
        // An abort stays until a read takes it; a signal only fails the reads waiting at that
        // moment, so it is repeated as the reader thread repeats it on every poll.
        std::thread waker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (code == leAbort) {
                queue.Abort();
                return;
            }
            while (!done.load()) {
                queue.Signal(leBroken);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        EXPECT_EQ(ReadCode(queue, 4, 5000), code);
        done.store(true);
        waker.join();
        EXPECT_LT(MillisecondsSince(start), 2000);
    }
    // The abort was consumed by the failing read.
    queue.Write("ok");
    EXPECT_EQ(queue.Read(2, 10), "ok");
    queue.Shut(leBroken);
    EXPECT_EQ(ReadCode(queue, 2, 10), leBroken);
}
