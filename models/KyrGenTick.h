#pragma once
// The clock divider of a generator machine: the tick rate its engine runs at, kept inside the
// divider range of the engine's sub-mode.

#include "link/KyrMachine.h"

#include <cstdint>

class TKyrGenTick : public TKyrMachineProperty {
public:
    TKyrGenTick(TComponent* Owner, int32_t AIndex) : TKyrMachineProperty(Owner, AIndex) {}

    double Rate() const { return Clock / Divider; }
    void SetDivider(int32_t D);
    // Limits below 1 count as 1, so the divider never reaches 0.
    void SetMin(int32_t V);
    void SetMax(int32_t V);
    // The nearest divider whose rate is not above F; a rate of 0 or below gives the slowest.
    void SetRate(double F);
    // From a tick; else EKyrAssign.
    void Assign(const TComponent* Source);
    void Program() override;

    double Clock = 10e6;
    int32_t Min = 1;
    int32_t Max = 1;
    int32_t Divider = 1;
};
