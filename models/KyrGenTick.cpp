/*
 * Keeps the divider that sets an engine's tick rate as Clock / Divider and writes it to register
 * 6. Changes made here pass through SetDivider, which holds the divider within Min and Max.
 */
#include "models/KyrGenTick.h"

#include "acquisition/KyrAssign.h"
#include "kernel/Rounding.h"
#include "models/KyrGen.h"

#include <algorithm>

void TKyrGenTick::SetDivider(int32_t D) {
    // Max wins if Min lies above it.
    Divider = std::min(std::max(D, Min), Max);
}

void TKyrGenTick::SetMin(int32_t V) {
    Min = std::max(V, 1);
    if (Divider < Min) SetDivider(Min);
}

void TKyrGenTick::SetMax(int32_t V) {
    Max = std::max(V, 1);
    if (Divider > Max) SetDivider(Max);
}

void TKyrGenTick::SetRate(double F) {
    if (!(F > 0)) {
        SetDivider(Max);
        return;
    }
    SetDivider(RoundToInt(Clock / F));
    // Rounding can land on a rate above F: 10 MHz for 3 MHz rounds 3.33 to 3, which gives 3.33
    // MHz, so the divider goes up to 4 if Max allows.
    if (Rate() > F && Divider < Max) SetDivider(Divider + 1);
}

void TKyrGenTick::Assign(const TComponent* Source) {
    auto* tick = dynamic_cast<const TKyrGenTick*>(Source);
    if (!tick) KyrAssignError(Source);
    // The limits come first, because SetDivider clamps against them.
    Clock = tick->Clock;
    Max = tick->Max;
    Min = tick->Min;
    SetDivider(tick->Divider);
}

void TKyrGenTick::Program() {
    TKyrGen* gen = TKyrGen::Of(this);
    // Kind 0 divides by one more in the chirp mode of the phase engine.
    const bool extra = gen->GenModel->Kind == 0 && gen->Register0Value == 4;
    gen->RegMap->Set(6, extra ? Divider + 1 : Divider);
}
