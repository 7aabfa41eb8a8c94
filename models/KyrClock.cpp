/*
 * Selects one sample clock on a clocks object that other clocks may share. Mode, factor and
 * position live here, and mode and factor are handed over with each query, so the number of
 * positions follows from the mode. Index is stored as given and clamped only when read, and
 * Program turns the selected record into register values.
 */
#include "models/KyrClock.h"

#include "kernel/Rounding.h"
#include "models/KyrClocksModal.h"
#include "models/KyrRegister.h"

#include <algorithm>

TKyrClock::TKyrClock(TComponent* Owner, int32_t AMode, TKyrClocks* AClocks)
    : TComponent(Owner), Clocks(AClocks) {
    if (dynamic_cast<TKyrClocksModal*>(Clocks)) {
        Modal = true;
        RoundDown = true;
    }
    // The mode has to be set before GetCount is asked, since the count depends on it.
    SetMode(AMode);
    // One past the last position of this clock's own mode, which reads as the highest rate.
    Index = GetCount();
}

void TKyrClock::SetMode(int32_t AMode) {
    if (AMode == Mode) return;
    Mode = Clocks->GetModeAt(AMode, Mode);
}

int32_t TKyrClock::GetFactor() const {
    return Clocks->GetFactorAt(Setting());
}

TKyrClock* TKyrClock::SetIndex(int32_t AIndex) {
    Index = AIndex;
    return this;
}

void TKyrClock::SelectLast() {
    SetIndex(GetHigh());
}

int32_t TKyrClock::GetCount() const {
    return Clocks->GetCountAt(Setting());
}

int32_t TKyrClock::GetHigh() const {
    return GetCount() - 1;
}

int32_t TKyrClock::GetIndex() const {
    // The inner max keeps the bounds in order when the count is 0, as std::clamp requires.
    return std::clamp(Index, 0, std::max(GetHigh(), 0));
}

TKyrClockRate TKyrClock::GetRecord(int32_t AIndex) const {
    return Clocks->GetRateAt(Setting(), AIndex);
}

double TKyrClock::GetRate() const {
    return GetRecord().Rate;
}

void TKyrClock::SelectRate(double Rate) {
    const TKyrClockSetting s = Setting();
    const int32_t count = Clocks->GetCountAt(s);
    int32_t found;
    if (Rate <= count) {
        // Small numbers are positions, not rates.
        found = RoundToInt(Rate);
    } else if (RoundDown) {
        // Takes the highest rate not above the request, or position 0 when all are above. In mode
        // 0 at 40 MHz and factor 1, a request for 1.5 MHz gives position 13: divisor 27, about
        // 1.48 MHz.
        found = 0;
        for (int32_t i = count - 1; i >= 0; --i)
            if (Clocks->GetRateAt(s, i).Rate <= Rate) {
                found = i;
                break;
            }
    } else {
        // Takes the lowest rate not below the request, or the last position when none reaches it.
        found = count - 1;
        for (int32_t i = 0; i < count; ++i)
            if (Clocks->GetRateAt(s, i).Rate >= Rate) {
                found = i;
                break;
            }
    }
    SetIndex(found);
}

double TKyrClock::GetFirstRate() const {
    return GetRecord(0).Rate;
}

double TKyrClock::GetTopRate() const {
    return Clocks->GetTopRateAt(Setting());
}

bool TKyrClock::HasModeRate() const {
    const TKyrClockSetting s = Setting();
    // The two differ where a mode has a secondary divisor: modal mode 2 at 40 MHz gives 5 MHz
    // against a top rate of 20 MHz.
    return Clocks->GetModeRateAt(s) != Clocks->GetTopRateAt(s);
}

double TKyrClock::GetEffectiveRate() const {
    return HasModeRate() ? Clocks->GetModeRateAt(Setting()) : GetRate();
}

double TKyrClock::GetClockConstant() const {
    return Clocks->ClockConstant;
}

void TKyrClock::SetClocksOption(uint8_t Value) {
    // The option belongs to the shared object, so it affects the other clocks on it too.
    Clocks->Option = Value;
}

void TKyrClock::Program(TKyrRegister& Register) const {
    const TKyrClockRate rec = GetRecord();
    if (Modal) {
        Register.SetValue(33, rec.Divisor);
        Register.SetValue(34, rec.Factor);
    } else {
        Register.SetValue(32, rec.Source);
        Register.SetValue(30, -rec.Factor);
        Register.SetField(88, 4, rec.Speed, 2);
    }
}
