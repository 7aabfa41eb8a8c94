#pragma once
// Clocks of the newer generation: a 40 MHz base divided by a range of divisors in one of 14 modes.

#include "models/KyrClocks.h"

class TKyrClocksModal : public TKyrClocks {
public:
    static constexpr int32_t ModeCount = 14;

    TKyrClocksModal(TComponent* Owner, int32_t ModelIndex);

    int32_t GetMode() const override { return Mode; }
    int32_t GetCount() const override;
    int32_t GetFactor() const override;
    TKyrClockRate GetRate(int32_t Index) const override;
    void SetMode(int32_t AMode) override;
    void SetFactor(int32_t AFactor) override { Factor = AFactor; }
    void SetBaseClock(double Clock) override;
    double GetModeRate() const override;

    int32_t Mode = 0;
    int32_t Factor = 1;
    int32_t ModelIndex;

private:
    const TKyrClockRate& Record() const { return Rates[static_cast<size_t>(Mode)]; }
};
