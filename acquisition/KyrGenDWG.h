#pragma once
// The add-on generator module behind an older device, bound to the device's registers: its
// mode mirrored into a pair of device registers, and for the kinds whose output the device
// drives, the output's offset, level and switch written to the device as well as to the module.

#include "models/KyrGen.h"
#include "models/KyrGenProp.h"

#include <cstdint>

class TKorvane;
class TKyrRegister;

class TKyrOutput : public TKyrGenOutput {
public:
    using TKyrGenOutput::TKyrGenOutput;

    // An output on the same device registers.
    TKyrGenOutput* CreateLike(TComponent* Owner) const override;
    // From the device's register writer only that writer; from an output also its settings.
    void Assign(const TComponent* Source) override;
    // Device registers 71, 72 and bit 7 of 75, then the module's.
    void Program() override;

    TKyrRegister* DeviceRegisters = nullptr;
};

class TKyrGenDWG : public TKyrGen_DWG {
public:
    // Kind 0, 1 or 3 of the generator models; the module starts in mode 1.
    TKyrGenDWG(TComponent* Owner, TKorvane* ADriver, uint8_t AKind);

    // The module's mode, and device registers 47 and 48 := the model's pair for it, on every
    // call; an index without a pair changes nothing.
    void SelectMode(uint8_t Index) override;

protected:
    void AfterConstruction() override;

private:
    TKorvane* Device;
    uint8_t Kind;
};
