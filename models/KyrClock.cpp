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
    SetMode(AMode);
    // One past the last position of this clock's own mode, which reads as the highest rate.
    Index = GetClocks()->GetCount();
}

TKyrClocks* TKyrClock::GetClocks() const {
    Clocks->SetMode(Mode);
    Clocks->SetFactor(Factor);
    return Clocks;
}

void TKyrClock::SetMode(int32_t AMode) {
    if (AMode == Mode) return;
    Clocks->SetMode(AMode);
    Mode = Clocks->GetMode();
}

int32_t TKyrClock::GetFactor() const {
    return GetClocks()->GetFactor();
}

TKyrClock* TKyrClock::SetIndex(int32_t AIndex) {
    Index = AIndex;
    return this;
}

void TKyrClock::SelectLast() {
    SetIndex(GetHigh());
}

int32_t TKyrClock::GetHigh() const {
    return GetClocks()->GetHigh();
}

int32_t TKyrClock::GetIndex() const {
    return std::clamp(Index, 0, std::max(GetHigh(), 0));
}

double TKyrClock::GetRate() const {
    return GetClocks()->GetRate(GetIndex()).Rate;
}

void TKyrClock::SelectRate(double Rate) {
    const TKyrClocks* clocks = GetClocks();
    const int32_t count = clocks->GetCount();
    int32_t found;
    if (Rate <= count) {
        // Small numbers are positions, not rates.
        found = RoundToInt(Rate);
    } else if (RoundDown) {
        found = 0;
        for (int32_t i = count - 1; i >= 0; --i)
            if (clocks->GetRate(i).Rate <= Rate) {
                found = i;
                break;
            }
    } else {
        found = count - 1;
        for (int32_t i = 0; i < count; ++i)
            if (clocks->GetRate(i).Rate >= Rate) {
                found = i;
                break;
            }
    }
    SetIndex(found);
}

double TKyrClock::GetFirstRate() const {
    return GetClocks()->GetFirstRate();
}

bool TKyrClock::HasModeRate() const {
    const TKyrClocks* clocks = GetClocks();
    return clocks->GetModeRate() != clocks->GetTopRate();
}

double TKyrClock::GetEffectiveRate() const {
    return HasModeRate() ? GetClocks()->GetModeRate() : GetRate();
}

double TKyrClock::GetClockConstant() const {
    return Clocks->ClockConstant;
}

void TKyrClock::SetClocksOption(uint8_t Value) {
    Clocks->Option = Value;
}

void TKyrClock::Program(TKyrRegister& Register) const {
    const TKyrClockRate rec = GetClocks()->GetRate(GetIndex());
    if (Modal) {
        Register.SetValue(33, rec.Divisor);
        Register.SetValue(34, rec.Factor);
    } else {
        Register.SetValue(32, rec.Source);
        Register.SetValue(30, -rec.Factor);
        Register.SetField(88, 4, rec.Speed, 2);
    }
}
