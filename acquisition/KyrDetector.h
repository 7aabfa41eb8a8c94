#pragma once
// Detectors: a short dump of the trigger source round the trigger point for the trigger display;
// on the older generation also the software search for the real trigger edge in that window,
// which corrects the trace's pre-trigger count.

#include "acquisition/KyrDump.h"

#include <cstdint>

class TKyrTrigger;

// What a detector needs of the trace it follows.
struct TKyrTraceFacts {
    int32_t PreCount = 0;    // pre-trigger samples, raw
    int32_t Channels = 1;    // interleaved channels per address
    uint8_t ActionIndex = 0; // the trace's action letter
    uint8_t Mode = 0;        // trace-mode slot
    double RawRate = 0.0;    // the trace's raw rate
    double ClockRate = 0.0;  // the rate of the trace's own clock
    bool DelayTrace = false; // the older generation's delay trace (mode 0)
    bool SlowTrace = false;  // a slow trace of the older generation
    bool DelayShort = false; // the delay lies within the fixed lead time
    bool PlayGate = false;   // the trace is gated by the wave player
    double Delay = 0.0;      // the trace's delay in seconds
};

// The facts of the capture's trace; all zero without one.
TKyrTraceFacts GetTraceFacts(const TKyrCapture* Capture);

class TKyrDetectorDS : public TKyrDumpDS {
public:
    using TKyrDumpDS::TKyrDumpDS;

    void Setup(TKyrCapture* ACapture) override;
    virtual int32_t GetPreCount() const { return GetCount() / 2; }
    // The trigger point in the middle of the window.
    int32_t SetPosition(int32_t Address) override;
    // In pair mode only the capture's channel that is the trigger source is read.
    void Read(int32_t Address) override;
};

class TKyrDetector : public TKyrDumpLegacy {
public:
    using TKyrDumpLegacy::TKyrDumpLegacy;

    void Setup(TKyrCapture* ACapture) override;
    virtual int32_t GetPreCount() const { return GetCount() / 2; }
    int32_t SetPosition(int32_t Address) override;
    void Read(int32_t Address) override;

protected:
    void AfterConstruction() override;
};

class TKyrDetectorLegacy : public TKyrDetector {
public:
    static constexpr int32_t DefaultWindow = 128;

    using TKyrDetector::TKyrDetector;

    // The minimum delay in samples.
    int32_t DelaySamples() const;
    int32_t GetPreCount() const override;
    int32_t GetStart() const;
    // Widened by Guard on each side while the driver reads.
    int32_t GetCount() const override;
    double GetRawRate() const override;
    // The window's sample j, shifted by the guard, the correction and the lead.
    int32_t GetSample(int32_t Index) const override;
    void GetSamples(int32_t First, int32_t Count, int32_t* Out) const override;
    void Setup(TKyrCapture* ACapture) override;
    void Read(int32_t Address) override;
    // Sets Correction from the edge nearest to the middle of the window.
    void FindEdge();

    TKyrTrigger* Edge = nullptr;
    uint8_t UseCorrection = 0;
    uint8_t Widen = 0;
    int32_t DelayMinNs = 0;
    int32_t WindowCount = DefaultWindow;
    int32_t Lead = 0;
    int32_t TraceLead = 0;
    int32_t Correction = 0;
    int32_t Guard = 0;
    int32_t FixedLead = 0;
    uint8_t PairRead = 0;

protected:
    void AfterConstruction() override;
};
