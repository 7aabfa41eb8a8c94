/*
 * Offers the modal clocks in two forms: the queries ending in At work on a setting passed in, and
 * the plain ones forward to them with the object's own Mode and Factor. Changing the own mode
 * therefore leaves callers of the At forms unaffected. SetBaseClock is different, as it changes
 * the base clock for both forms.
 */
#pragma once
// Clocks of the newer generation: a 40 MHz base divided by a range of divisors in one of 14 modes.

#include "models/KyrClocks.h"

class TKyrClocksModal : public TKyrClocks {
public:
    static constexpr int32_t ModeCount = 14;

    TKyrClocksModal(TComponent* Owner, int32_t ModelIndex);

    int32_t GetMode() const override { return Mode; }
    int32_t GetCount() const override { return GetCountAt(Own()); }
    int32_t GetFactor() const override { return GetFactorAt(Own()); }
    TKyrClockRate GetRate(int32_t Index) const override { return GetRateAt(Own(), Index); }
    void SetMode(int32_t AMode) override { Mode = GetModeAt(AMode, Mode); }
    // Stored unchecked; GetFactorAt brings it into the range from 1 to the mode's limit on each
    // read.
    void SetFactor(int32_t AFactor) override { Factor = AFactor; }
    void SetBaseClock(double Clock) override;
    double GetTopRate() const override { return GetTopRateAt(Own()); }
    double GetModeRate() const override { return GetModeRateAt(Own()); }

    // Mode when it is one of the 14, else Current.
    int32_t GetModeAt(int32_t AMode, int32_t Current) const override;
    int32_t GetCountAt(const TKyrClockSetting& Setting) const override;
    int32_t GetFactorAt(const TKyrClockSetting& Setting) const override;
    TKyrClockRate GetRateAt(const TKyrClockSetting& Setting, int32_t Index) const override;
    double GetTopRateAt(const TKyrClockSetting& Setting) const override;
    double GetModeRateAt(const TKyrClockSetting& Setting) const override;

    int32_t Mode = 0;
    int32_t Factor = 1;
    int32_t ModelIndex;

private:
    TKyrClockSetting Own() const { return {Mode, Factor}; }
    const TKyrClockRate& Record(int32_t AMode) const {
        // An invalid mode falls back to 0, which keeps the subscript inside the 14 records the
        // constructor makes.
        return Rates[static_cast<size_t>(GetModeAt(AMode, 0))];
    }
};
