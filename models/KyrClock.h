#pragma once
// A selected sample clock: a mode, a factor and a position on a model's shared clocks object.

#include "kernel/Component.h"
#include "models/KyrClocks.h"

#include <cstdint>

class TKyrRegister;

class TKyrClock : public TComponent {
public:
    // Starts on the highest rate of Mode.
    TKyrClock(TComponent* Owner, int32_t Mode, TKyrClocks* Clocks);

    // Every read hands this clock's own mode and factor to the shared clocks object, which
    // keeps none of them: clocks on other threads may read the same object meanwhile.
    void SetMode(int32_t AMode);
    void SetFactor(int32_t AFactor) { Factor = AFactor; }
    int32_t GetFactor() const;
    TKyrClock* SetIndex(int32_t AIndex);
    void SelectLast();
    int32_t GetCount() const;
    int32_t GetHigh() const;
    int32_t GetIndex() const;
    double GetRate() const;
    // The record of position Index (clamped), and of the selected position.
    TKyrClockRate GetRecord(int32_t AIndex) const;
    TKyrClockRate GetRecord() const { return GetRecord(GetIndex()); }
    void SelectRate(double Rate);
    double GetFirstRate() const;
    double GetTopRate() const;
    bool HasModeRate() const;
    double GetEffectiveRate() const;
    double GetClockConstant() const;
    void SetClocksOption(uint8_t Value);
    virtual void Program(TKyrRegister& Register) const;

    TKyrClocks* Clocks;
    int32_t Index = 0;
    bool RoundDown = false;
    int32_t Mode = 0;
    int32_t Factor = 0; // 0 reads as 1
    bool Modal = false;

private:
    TKyrClockSetting Setting() const { return {Mode, Factor}; }
};
