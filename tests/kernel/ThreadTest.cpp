/*
 * Runs real threads to check that a body starts, ends and is joined, and that events wake waiters.
 * Atomics carry the results out of the bodies, and they are read after a join or wait where the
 * outcome depends on it.
 */
#include "kernel/Thread.h"
#include "kernel/SyncEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <pthread.h>
#include <thread>

TEST(Thread, RunsOnItsOwnStackOnceResumed) {
    std::atomic<size_t> stack{0};
    std::atomic<bool> ran{false};
    TThread thread(
        [&] {
            pthread_attr_t attr;
            pthread_getattr_np(pthread_self(), &attr);
            size_t size = 0;
            pthread_attr_getstacksize(&attr, &size);
            pthread_attr_destroy(&attr);
            stack = size;
            ran = true;
        },
        true);
    EXPECT_FALSE(thread.Started());
    EXPECT_FALSE(ran);
    thread.Resume();
    thread.WaitFor();
    EXPECT_TRUE(ran);
    EXPECT_GE(stack.load(), TThread::DefaultStackSize);
}

TEST(Thread, DestructorEndsAndJoinsTheBody) {
    std::atomic<TThread*> self{nullptr};
    std::atomic<bool> stopped{false};
    {
        TThread thread([&] {
            // The body may start before self is stored, so a null pointer counts as not yet
            // terminated and the loop goes on.
            for (TThread* t = nullptr; !(t && t->Terminated()); t = self.load())
                std::this_thread::yield();
            stopped = true;
        });
        self = &thread;
    }
    EXPECT_TRUE(stopped);
}

TEST(SyncEvent, AutoResetReleasesOneWaitManualResetStaysSet) {
    // The first argument chooses manual reset, the second the initial state. With automatic reset
    // a successful wait consumes the signal.
    TSyncEvent automatic(false, true);
    EXPECT_TRUE(automatic.WaitFor(0));
    EXPECT_FALSE(automatic.WaitFor(0));
    automatic.Set();
    EXPECT_TRUE(automatic.IsSet());
    EXPECT_TRUE(automatic.WaitFor(0));
    EXPECT_FALSE(automatic.IsSet());

    TSyncEvent manual(true, false);
    EXPECT_FALSE(manual.WaitFor(1));
    manual.Set();
    EXPECT_TRUE(manual.WaitFor(0));
    EXPECT_TRUE(manual.WaitFor(0));
    manual.Reset();
    EXPECT_FALSE(manual.WaitFor(0));
}

TEST(SyncEvent, SetWakesAWaiterOnAnotherThread) {
    TSyncEvent event(false, false);
    std::atomic<bool> woke{false};
    TThread thread([&] {
        event.Wait();
        woke = true;
    });
    // Set may come before the other thread waits; the event stays set until then, so the wake-up
    // is not lost.
    event.Set();
    thread.WaitFor();
    EXPECT_TRUE(woke);
}
