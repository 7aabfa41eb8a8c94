/*
 * Computes the rates of the newer clocks from a base clock, a mode, a factor and a position. Rates
 * holds one record per mode, not one per rate: there Divisor and Source are the smallest and
 * largest divisor, and Factor is the factor limit. GetRateAt copies such a record and replaces
 * Divisor, Factor and Rate with the values of one position. The setting arrives as an argument, so
 * callers with different modes do not disturb each other.
 */
#include "models/KyrClocksModal.h"

#include "kernel/Rounding.h"

#include <algorithm>

namespace {

// Per mode: smallest divisor, largest divisor, divisor of the secondary rate (0: none), largest
// factor and speed multiplier.
struct TModeRow {
    int32_t Smallest, Largest, SubDivisor, FactorLimit, Speed;
};

// clang-format off
constexpr TModeRow modes[TKyrClocksModal::ModeCount] = {
    // smallest  largest  sub  factor  speed
    {13,  40,    0, 65536, 1}, //  0
    { 6,  12,    0,     1, 1}, //  1 (smallest 8 on model index 4)
    { 2,   5,    8,     1, 1}, //  2
    { 5, 16384,  0,     1, 1}, //  3
    { 4,   4,    0,     1, 1}, //  4
    { 1,   3,    4,     1, 1}, //  5
    {13,  40,    0, 65536, 2}, //  6
    { 8,  12,    0,     1, 2}, //  7
    { 4,   5,    8,     1, 2}, //  8
    {45, 16384,  0,     1, 1}, //  9
    {40, 16384,  0,     1, 2}, // 10
    { 1,   4,    5,     1, 1}, // 11
    { 8,  12,    0,     1, 1}, // 12
    { 4,   5,    8,     1, 1}, // 13
};
// clang-format on

} // namespace

TKyrClocksModal::TKyrClocksModal(TComponent* Owner, int32_t AModelIndex)
    : TKyrClocks(Owner, AModelIndex), ModelIndex(AModelIndex) {
    GeneratorClock = 500000.0;
    for (const auto& m : modes)
        Rates.push_back({0.0, m.Smallest, m.Largest, m.SubDivisor, m.FactorLimit, m.Speed, 0});
    // Model index 4 cannot divide by less than 8 in mode 1.
    if (ModelIndex == 4) Rates[1].Divisor = 8;
    // Must follow the filling of Rates and the change for model index 4, because it works out each
    // record's Rate from its Divisor.
    TKyrClocksModal::SetBaseClock(40000000.0);
}

int32_t TKyrClocksModal::GetModeAt(int32_t AMode, int32_t Current) const {
    return AMode >= 0 && AMode < ModeCount ? AMode : Current;
}

int32_t TKyrClocksModal::GetCountAt(const TKyrClockSetting& S) const {
    const TKyrClockRate& m = Record(S.Mode);
    // Mode 0 has 40 - 13 + 1 = 28 positions. With Option set, model index 1 loses the top position
    // of mode 2 and keeps divisors 5, 4 and 3.
    int32_t count = m.Source - m.Divisor + 1;
    if (S.Mode == 2 && ModelIndex == 1 && Option != 0) --count;
    return count;
}

int32_t TKyrClocksModal::GetFactorAt(const TKyrClockSetting& S) const {
    // A factor below 1 would give no rate or a negative one.
    if (S.Factor < 1) return 1;
    return std::min(S.Factor, Record(S.Mode).Factor);
}

TKyrClockRate TKyrClocksModal::GetRateAt(const TKyrClockSetting& S, int32_t Index) const {
    TKyrClockRate r = Record(S.Mode);
    Index = std::clamp(Index, 0, std::max(GetCountAt(S) - 1, 0));
    // Positions count down from the largest divisor, so rates ascend: in mode 0, position 27
    // divides by 40 - 27 = 13. Speed is one more divisor, so a speed of 2 halves the rate.
    r.Divisor = r.Source - Index;
    r.Factor = GetFactorAt(S);
    r.Rate = BaseClock / (static_cast<double>(r.Divisor) * r.Factor * r.Speed);
    return r;
}

double TKyrClocksModal::GetTopRateAt(const TKyrClockSetting& S) const {
    return GetRateAt(S, GetCountAt(S) - 1).Rate;
}

void TKyrClocksModal::SetBaseClock(double Clock) {
    TKyrClocks::SetBaseClock(Clock);
    for (auto& r : Rates)
        r.Rate = static_cast<double>(TruncToInt<int64_t>(Clock / r.Divisor));
    ClockConstant = Clock / 256;
}

double TKyrClocksModal::GetModeRateAt(const TKyrClockSetting& S) const {
    const TKyrClockRate& m = Record(S.Mode);
    // The factor is left out here; the modes with a secondary divisor limit it to 1 anyway.
    if (m.SubDivisor != 0) return BaseClock / (static_cast<double>(m.SubDivisor) * m.Speed);
    return GetTopRateAt(S);
}
