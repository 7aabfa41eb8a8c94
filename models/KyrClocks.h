#pragma once
// Base of a model's clocks object: every sample rate the device can make and how it is made.

#include "kernel/Component.h"

#include <atomic>
#include <cstdint>
#include <vector>

struct TKyrClockRate {
    double Rate = 0.0;
    int32_t Divisor = 0;
    int32_t Source = 0;
    int32_t SubDivisor = 0;
    int32_t Factor = 0;
    int32_t Speed = 0;
    int32_t Reserved = 0;
};

using TKyrClockTable = std::vector<TKyrClockRate>;

// The mode and factor one selected clock reads the shared clocks object at. Handed to each
// query instead of being stored in the shared object, so that clocks on different threads never
// read each other's mode or factor.
struct TKyrClockSetting {
    int32_t Mode = 0;
    int32_t Factor = 0;
};

class TKyrClocks : public TComponent {
public:
    TKyrClocks(TComponent* Owner, int32_t ModelIndex);

    virtual int32_t GetRefIndex() const { return 0; }
    virtual int32_t GetMode() const { return 0; }
    virtual int32_t GetCount() const = 0;
    virtual int32_t GetFactor() const { return 1; }
    virtual TKyrClockRate GetRate(int32_t Index) const = 0;
    virtual int32_t GetDefaultIndex() const { return 0; }
    virtual void SetMode(int32_t) {}
    virtual void SetFactor(int32_t) {}
    virtual void SetBaseClock(double Clock) { BaseClock = Clock; }
    virtual double GetFirstRate() const { return GetRate(0).Rate; }
    virtual double GetLastRate() const { return GetRate(GetCount() - 1).Rate; }
    virtual double GetTopRate() const { return GetLastRate(); }
    virtual double GetModeRate() const { return GetTopRate(); }
    int32_t GetHigh() const { return GetCount() - 1; }

    // The queries at a given setting; the plain forms above read the object's own mode and
    // factor. Table clocks have neither.
    virtual int32_t GetModeAt(int32_t Mode, int32_t Current) const;
    virtual int32_t GetCountAt(const TKyrClockSetting&) const { return GetCount(); }
    virtual int32_t GetFactorAt(const TKyrClockSetting&) const { return GetFactor(); }
    virtual TKyrClockRate GetRateAt(const TKyrClockSetting&, int32_t Index) const {
        return GetRate(Index);
    }
    virtual double GetTopRateAt(const TKyrClockSetting&) const { return GetTopRate(); }
    virtual double GetModeRateAt(const TKyrClockSetting&) const { return GetModeRate(); }

    double BaseClock = 500000.0;
    double ClockConstant = 1000.0;
    TKyrClockTable Rates;
    // Set by planning on the driver thread while the GUI side may read the counts.
    std::atomic<uint8_t> Option{0};
    double LowClock = 250000.0;
    double GeneratorClock = 250000.0;
};
