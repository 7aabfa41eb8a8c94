#pragma once
// Traces: one triggered capture into the device's ring memory, with its own sample clock, a
// pre-trigger count, a delay and the read position where the capture ended. The newer
// generation's trace polls the device's status until the capture is complete.

#include "acquisition/KyrAcquire.h"

#include <cstdint>

class TKyrClock;

class TKyrTrace : public TKyrShot {
public:
    TKyrTrace(TComponent* Owner, TKorvane* ADriver, int32_t SlotIndex);

    virtual double GetDelay() const { return Delay; }
    virtual void SetDelay(double Value) { Delay = Value; }
    // The sample clock a trigger filter counts in.
    virtual double GetClockRate() const;
    // Raw samples after the pre-trigger ones, at least the trace mode's MinRead.
    virtual int32_t GetReadCount() const;
    // Wraps P into 0 .. GetMaxCount - 1 and returns the number of wraps (floor division, so a
    // negative P wraps backwards); a memory of no size gives position 0.
    virtual int64_t SetPosition(int64_t P);
    virtual int32_t GetPosition() const { return Position; }
    // Count request samples as raw samples.
    void SetPreCount(int32_t Count);
    // The capture's delay becomes the one the trace can realise.
    void Setup(TKyrCapture* ACapture) override;
    // The raw time-out plus the delay.
    uint32_t GetTimeout() const override;

    TKyrClock* Clock = nullptr;
    int32_t PreCount = 0;
    int32_t Position = 0;
    double Delay = 0.0;

protected:
    // The request in raw samples: when Decimate, the decimation := the raw rate over the
    // request rate × zoom, at most High; then the capture's factor, the count, the pre-trigger
    // count and the sum count. A request rate × zoom of 0 or not finite takes decimation 1 and
    // factor 1.
    void SetupCounts(int32_t High, bool Decimate);
    bool Has(int Member) const;
};

class TKyrTraceDS : public TKyrTrace {
public:
    TKyrTraceDS(TComponent* Owner, TKorvane* ADriver, int32_t SlotIndex);

    double GetDelay() const override { return DelayMicros / 1e6; }
    void SetDelay(double Value) override;
    double GetClockRate() const override;
    void Setup(TKyrCapture* ACapture) override;
    void Program() override;
    // Arms the device and polls its status until the capture is complete; no overall limit
    // (a trace may wait for its trigger for ever, Abort ends it).
    void Run() override;
    // The read position from the ring memory's end address V.
    void SetEndAddress(uint32_t V);

    int32_t DelayMicros = 0;

private:
    // Register 26: the automatic-trigger time in clock-constant ticks, 0 for none.
    int32_t AutoTriggerTicks() const;
};

// The trace of the driver's generation for trace-mode slot SlotIndex; none for a slot without
// one.
TKyrTrace* CreateTrace(TKorvane* Driver, int32_t SlotIndex);
