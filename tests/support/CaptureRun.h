#pragma once
// The capture engine's course around one capture, for tests: the request copied in, the sources
// chosen, Prepare, the step started without waiting, the driver state polled until the step ends
// or a deadline passes, the capture copied into a result and the channel cycle stepped on; after
// a failure the driver is resynchronised (after OnFailure, where a test may plug the device in
// again). Either way the driver goes back to dsIdle.

#include "acquisition/Korvane.h"

#include <cstdint>
#include <functional>

class TKyrRequest;
class TKyrResultData;

struct TCaptureOutcome {
    uint8_t State = 0;     // the state the step ended in
    bool Deadline = false; // the deadline passed and the step was aborted
    bool Cycled = false;   // NextChannel's answer after a step done
};

TCaptureOutcome RunCapture(TKorvane& Driver, const TKyrRequest& Request, uint32_t Slots,
                           TKyrResultData& Result, bool Replan = true, int DeadlineMs = 5000,
                           const std::function<void()>& OnFailure = {});
