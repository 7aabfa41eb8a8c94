/*
 * Drives one capture from the calling thread while the driver works on its own, polling the state
 * and then collecting the result or recovering the link.
 */
#include "tests/support/CaptureRun.h"

#include "acquisition/KyrCapture.h"
#include "acquisition/KyrRequest.h"

#include <chrono>
#include <thread>

namespace {

// Any state not listed here keeps the polling loop running until its deadline.
bool Ended(uint8_t State) {
    return State == dsDone || State == dsFailTimeOut || State == dsFailAbort ||
           State == dsFailOther;
}

} // namespace

TCaptureOutcome RunCapture(TKorvane& Driver, const TKyrRequest& Request, uint32_t Slots,
                           TKyrResultData& Result, bool Replan, int DeadlineMs,
                           const std::function<void()>& OnFailure) {
    using namespace std::chrono;
    TKyrCapture& capture = *Driver.Capture;
    Driver.SetRequest(Request);
    capture.SelectSources(Slots);
    capture.Prepare(Replan, false);
    capture.Step(false, false);
    TCaptureOutcome outcome;
    const auto deadline = steady_clock::now() + milliseconds(DeadlineMs);
    while (!Ended(Driver.GetState())) {
        if (steady_clock::now() > deadline) {
            // The engine's time-out: the link is aborted under the waiting thread.
            outcome.Deadline = true;
            Driver.Stop();
            break;
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
    // The thread is back to waiting before the GUI side speaks on the link again.
    Driver.Done.WaitFor(5000);
    // The state is read afresh after the wait, as it may have changed since the last poll; a step
    // can finish just as the deadline passes, so Deadline does not rule out dsDone.
    outcome.State = Driver.GetState();
    if (outcome.State == dsDone) {
        // The result is copied before NextChannel moves the channel cycle on.
        Result.Assign(&capture);
        outcome.Cycled = capture.NextChannel();
    } else {
        if (OnFailure) OnFailure();
        Driver.Resync();
    }
    Driver.SetStateAny(dsIdle);
    return outcome;
}
