#pragma once
// Clocks of the older generation: a list of rates, each one oscillator and one divider, looked up
// in ascending order of rate.

#include "models/KyrClocks.h"

#include <cstddef>
#include <vector>

class TKyrClocksTable : public TKyrClocks {
public:
    TKyrClocksTable(TComponent* Owner, int32_t ModelIndex);

    int32_t GetRefIndex() const override { return RefIndex; }
    int32_t GetCount() const override { return static_cast<int32_t>(Sorted.size()); }
    TKyrClockRate GetRate(int32_t Index) const override;
    int32_t GetDefaultIndex() const override { return DefaultIndex; }
    double GetTopRate() const override { return GetRate(GetDefaultIndex()).Rate; }

    std::vector<size_t> Sorted; // positions in Rates, by ascending rate
    int32_t RefIndex = 0;
    int32_t DefaultIndex = 0;
};
