/*
 * Runs the driver's thread against simulated devices and checks the hand-over between it and the
 * GUI side, which the test body plays. A step goes from idle through ready to a request, which
 * wakes the thread; its outcome comes back as a driver state, with an error record if it failed.
 * Step bodies given as lambdas run on the driver's thread, so promises, futures and WaitDone put
 * the two sides in order.
 */
#include "link/KyrDriver.h"

#include "acquisition/KyrDateTime.h"
#include "link/KyrFlash.h"
#include "link/KyrLink.h"
#include "tests/support/FakePty.h"
#include "tests/support/TestDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>

namespace {

// Starts one step as the GUI side does and waits until it has finished.
void RunStep(TKyrDriver& Driver, uint8_t Kind = dsAcquire) {
    // SetState throws unless the current state is in the mask. This call therefore accepts a fresh
    // driver as well as a finished or failed one, and clears dsFailAbort, which otherwise still
    // counts as busy. A driver left in dsReady would be refused here.
    Driver.SetState(dsMask(dsIdle) | dsMask(dsDone) | dsMask(dsFailOther) | dsMask(dsFailTimeOut) |
                        dsMask(dsFailAbort),
                    dsIdle);
    Driver.SetState(dsMask(dsIdle), dsReady);
    Driver.Request(dsMask(dsReady), Kind);
    Driver.WaitDone();
}

} // namespace

TEST(KyrDriver, StateChangesOutsideTheMaskAreRefused) {
    // Resume is not called, so no thread picks up the states this test sets.
    TTestDriver driver(nullptr);
    EXPECT_EQ(driver.GetState(), dsIdle);
    driver.SetStateAny(dsDone);
    try {
        driver.SetState(dsMask(dsReady), dsAcquire);
        FAIL() << "refused change accepted";
    } catch (const EKyrDevice& e) {
        EXPECT_EQ(e.Code, 4);
        EXPECT_STREQ(e.what(), "Error 4");
    }
    EXPECT_EQ(driver.GetState(), dsDone);
    EXPECT_THROW(driver.Request(dsMask(dsReady), dsAcquire), EKyrDevice);
    // A refused request must not wake the thread either, or a step would run that was not granted.
    EXPECT_FALSE(driver.Work.IsSet());
    driver.SetState(dsMask(dsDone) | dsMask(dsIdle), dsReady);
    EXPECT_EQ(driver.GetState(), dsReady);

    // An abort is the one failure in this table that counts as busy.
    const struct {
        uint8_t State;
        bool Busy;
    } busy[] = {{dsIdle, false},        {dsReady, false},    {dsSkip, true},
                {dsAcquire, true},      {dsRead, true},      {dsDone, false},
                {dsFailTimeOut, false}, {dsFailAbort, true}, {dsFailOther, false}};
    for (const auto& c : busy) {
        driver.SetStateAny(c.State);
        EXPECT_EQ(driver.IsBusy(), c.Busy) << int(c.State);
    }
}

TEST(KyrDriver, FailuresBecomeStatesAndRecordsAndTheThreadKeepsServing) {
    // Source 2 marks errors thrown by the link and 1 the rest. Timeout and abort have states of
    // their own, while the others share dsFailOther and are told apart by kind and message. A
    // thrown int carries no text, so its message is the bare word.
    const struct {
        std::function<void()> Raise;
        uint8_t State, Kind, Source;
        const char* Message;
    } cases[] = {
        {[] { throw EKyrLink(leTimeOut); }, dsFailTimeOut, 6, 2, "Error 1"},
        {[] { throw EKyrLink(leAbort); }, dsFailAbort, 2, 2, "Error 4"},
        {[] { throw EKyrLink(leProtocol); }, dsFailOther, 7, 2, "Error 2"},
        {[] { throw EKyrLink(leBroken); }, dsFailOther, 1, 2, "Error 7"},
        {[] { throw EKyrDevice(5); }, dsFailOther, 5, 1, "Error 5"},
        {[] { throw std::out_of_range("register 300"); }, dsFailOther, 1, 1, "register 300"},
        {[] { throw 42; }, dsFailOther, 1, 1, "Error"},
    };
    // Declared before the driver because the step body calls it by reference from the driver's
    // thread, so it must outlive the driver. Replacing it between steps works because RunStep
    // returns after the thread has finished the step.
    std::function<void()> raise;
    TTestDriver driver(nullptr, [&](TTestDriver&) { raise(); });
    const TKyrError created = driver.GetLastError();
    EXPECT_EQ(created.DriverState, dsIdle);
    driver.Resume();
    for (const auto& c : cases) {
        raise = c.Raise;
        const double before = KyrNow();
        RunStep(driver);
        EXPECT_EQ(driver.GetState(), c.State) << c.Message;
        const TKyrError error = driver.GetLastError();
        EXPECT_EQ(error.Kind, c.Kind) << c.Message;
        EXPECT_EQ(error.Source, c.Source) << c.Message;
        EXPECT_EQ(error.Message, c.Message);
        EXPECT_EQ(error.DriverState, dsAcquire) << "filled when the step failed";
        EXPECT_GE(error.Time, before);
    }
    // After seven failures the same thread must still complete a normal step.
    raise = [&] { driver.SetStateAny(dsDone); };
    RunStep(driver);
    EXPECT_EQ(driver.GetState(), dsDone);
}

TEST(KyrDriver, AStepIsDoneForTheGuiSideOnlyWhenAllItsWorkIsOver) {
    std::atomic<int> steps{0};
    std::promise<void> firstDone;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    TTestDriver driver(nullptr, [&](TTestDriver& d) {
        const int step = ++steps;
        d.SetStateAny(dsDone);
        // The second step skips this block, since a second set_value on the same promise would
        // throw.
        if (step == 1) {
            // The step reports done but has work left (as the user memory is saved after it).
            firstDone.set_value();
            released.wait();
        }
    });
    driver.Resume();
    driver.SetStateAny(dsReady);
    // RunStep cannot be used here: its WaitDone would block until the body is released further
    // down.
    driver.Request(dsMask(dsReady), dsAcquire);
    firstDone.get_future().wait();
    // The step has said done with work left: the GUI side still sees it busy.
    EXPECT_EQ(driver.GetState(), dsAcquire);
    EXPECT_TRUE(driver.IsBusy());
    EXPECT_THROW(driver.SetState(dsMask(dsDone), dsIdle), EKyrDevice);
    release.set_value();
    driver.WaitDone();
    EXPECT_EQ(driver.GetState(), dsDone);
    driver.SetState(dsMask(dsDone), dsIdle);
    driver.SetState(dsMask(dsIdle), dsReady);
    driver.Request(dsMask(dsReady), dsRead);
    driver.WaitDone();
    EXPECT_EQ(steps.load(), 2);
}

// The GUI side polls the state: once it says done, the step's user-memory save is over and the
// link is free.
TEST(KyrDriver, TheStateSaysDoneOnlyAfterTheUserMemoryWork) {
    // Declared before the link and the driver, so the terminal is destroyed after them.
    TFakePty pty;
    auto link = OpenLink("TTY:" + pty.Name() + ":115200");
    ASSERT_TRUE(link);
    // Each memory byte is a round trip of a few milliseconds.
    pty.Protocol.SetDelay(2);
    TTestDriver driver(link.get());
    // Written before the thread starts, which leaves it to the step to carry the eight bytes to
    // the device.
    driver.Flash->WriteSlot(0, "BENCH-01");
    driver.Resume();
    driver.SetState(dsMask(dsIdle), dsReady);
    driver.Request(dsMask(dsReady), dsAcquire);
    // Polls for up to 2000 rounds of at least 1 ms. WaitDone would hide a state that says done too
    // early; here the memory is checked as soon as the state changes.
    for (int i = 0; i < 2000 && driver.GetState() != dsDone; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(driver.GetState(), dsDone);
    EXPECT_EQ(pty.Protocol.MemoryBytes(40, 8), "BENCH-01");
    EXPECT_FALSE(driver.Flash->IsDirty());
}

TEST(KyrDriver, StopsAtOnceWhileWaitingWorkingAndAfterAFailure) {
    {
        TTestDriver waiting(nullptr);
        waiting.Resume();
        RunStep(waiting);
        waiting.Stop();
    }
    {
        auto link = OpenLink("NIL:");
        ASSERT_TRUE(link);
        std::promise<void> reading;
        TTestDriver working(link.get(), [&](TTestDriver& d) {
            reading.set_value();
            std::string text;
            // No command was sent, so this long read is expected to end through Stop and not by
            // itself.
            d.Link->Read(10, 600000, text);
        });
        working.Resume();
        working.SetStateAny(dsReady);
        working.Request(dsMask(dsReady), dsAcquire);
        // Stop must not come before the step has begun, or there would be no work to interrupt.
        reading.get_future().wait();
        working.Stop();
        EXPECT_EQ(working.GetState(), dsFailAbort);
        EXPECT_EQ(working.GetLastError().LinkText, "QM010803");
        EXPECT_EQ(working.GetLastError().Source, 2);
        // The link is still usable by whoever comes next; reopened, it drops an abort that a
        // slow stop may have repeated after the thread's read had taken the first.
        ASSERT_TRUE(link->Open());
        std::string id;
        link->Command("?", 0);
        // The reply is eight characters between two carriage returns, which makes the 10 asked
        // for.
        link->Read(10, 0, id);
        EXPECT_EQ(id, "\rQM010803\r");
    }
    {
        TTestDriver failed(nullptr, [](TTestDriver&) { throw EKyrDevice(3); });
        failed.Resume();
        RunStep(failed);
        EXPECT_EQ(failed.GetState(), dsFailOther);
        failed.Stop();
    }
    // Without Resume there is no running step to end, and Stop must still return.
    TTestDriver neverStarted(nullptr);
    neverStarted.Stop();
}

TEST(KyrDriver, ASilentGarbledOrVanishedDeviceEndsTheStepInAFailure) {
    TFakePty pty;
    auto link = OpenLink("TTY:" + pty.Name() + ":115200:-");
    ASSERT_TRUE(link);
    // One driver goes through the four conditions in turn, so the test also shows that a new step
    // can start after a timeout and after an abort.
    TTestDriver driver(link.get(), [](TTestDriver& d) {
        std::string reply;
        d.Link->Command("[05]@p", 0);
        d.Link->Read(4, 0, reply);
        d.SetStateAny(dsDone);
    });
    driver.Resume();
    RunStep(driver);
    EXPECT_EQ(driver.GetState(), dsDone);

    pty.Protocol.SetSilent(true);
    RunStep(driver);
    EXPECT_EQ(driver.GetState(), dsFailTimeOut);
    // The device must answer again before the next case, or that step would time out before an
    // echo could differ.
    pty.Protocol.SetSilent(false);

    // The position counts from the first byte received, so adding 2 to the present total puts the
    // fault inside the next command.
    pty.Protocol.CorruptEchoAt(static_cast<int64_t>(pty.Protocol.Received().size()) + 2);
    RunStep(driver);
    EXPECT_EQ(driver.GetState(), dsFailAbort) << "an echo mismatch purges the pending read";
    EXPECT_EQ(driver.GetLastError().Kind, 2);

    // This comes last because the far end is not opened again.
    pty.CloseFar();
    RunStep(driver);
    EXPECT_EQ(driver.GetState(), dsFailOther);
    EXPECT_EQ(driver.GetLastError().Kind, 1) << "a broken port";
}
