#pragma once
// Traces of the older generation: started with the action letter, they answer once, when the
// capture is complete, with the end address. The delay trace delays the trigger with a counter,
// the slow traces sample from the model's slow clock, the variable slow traces with a period of
// their own.

#include "acquisition/KyrTrace.h"

#include <array>
#include <cstdint>

class TKyrTraceLegacy : public TKyrTrace {
public:
    TKyrTraceLegacy(TComponent* Owner, TKorvane* ADriver, int32_t SlotIndex);

    void Setup(TKyrCapture* ACapture) override;
    int32_t GetReadCount() const override;
    int32_t GetMaxCount() const override;
    uint32_t GetTimeout() const override;
    double GetRawRate() const override;
    // Above the clock table's count a rate, else a position.
    void SetRawRate(double Value) override;
    double GetRate() const override;
    void Program() override;
    // Arms the device and reads its one completion reply.
    void Run() override;

    virtual double GetTopRate() const;
    // The post-trigger time of Count raw samples in delay units, at least 1.
    void SetPostTicks(int32_t Count);
    // The read position from the device's end address A.
    void SetEndAddress(uint32_t A);
    int32_t GetReadBase() const;

    std::array<int32_t, 2> ReadBase{};
    int32_t PostTicks = 1;
    uint8_t PlayGate = 0;
    uint8_t SlowTiming = 0;

protected:
    bool KeepsChannelAddresses() const { return Mode == 3 || Mode == 5; }
    int32_t DelayUnit() const;
};

class TKyrTraceDelay : public TKyrTraceLegacy {
public:
    using TKyrTraceLegacy::TKyrTraceLegacy;

    double GetDelay() const override;
    void SetDelay(double Value) override;
    void Program() override;
    virtual bool IsUsableIndex(int32_t) const { return true; }

    int32_t DelayCount = 1;
    uint8_t DelayShort = 0;
};

class TKyrTraceDelaySlow : public TKyrTraceDelay {
public:
    TKyrTraceDelaySlow(TComponent* Owner, TKorvane* ADriver, int32_t SlotIndex);

    void SetRawRate(double Value) override;
    // Clock positions whose rate the slow divisor makes in whole thirds.
    bool IsUsableIndex(int32_t AIndex) const override;
    int32_t GetMaxCount() const override;
    void SetCount(int32_t Value) override;
    void Setup(TKyrCapture* ACapture) override;
    void Program() override;
    double GetTopRate() const override;

    int32_t ProgrammedCount = 0;
    int32_t SlowDivisor = 0;
    uint8_t Slow35 = 0;

protected:
    void AfterConstruction() override;
};

class TKyrTraceDelayVariSlow : public TKyrTraceDelaySlow {
public:
    TKyrTraceDelayVariSlow(TComponent* Owner, TKorvane* ADriver, int32_t SlotIndex);

    // The period nearest to a rate of X (0 taken as 1) within the steps; returns its rate.
    double SelectPeriod(double X);
    // The rate of the longest period, in whole hertz.
    int64_t LowestRate() const;
    double GetTopRate() const override;
    void SetRawRate(double Value) override;
    void SetRate(double Value) override;
    void Program() override;

    int32_t PeriodBase = 0;
    int32_t PeriodStep = 0;
    int32_t PeriodSteps = 1;
    int32_t PeriodLimit = 0;

protected:
    void AfterConstruction() override;
};
