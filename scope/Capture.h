#pragma once
// The capture engine of a capture device: turns the run control, the time base and the scope mode
// into the current capture slot's request.

#include "scope/Engine.h"

class TCapture : public TCaptureEngine {
public:
    using TCaptureEngine::TCaptureEngine;

    void Update(TActor* Sender, TActorEvent Event) override;
};
