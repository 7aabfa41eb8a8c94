/*
 * Ties a generator module to the registers of the device's capture. AfterConstruction makes the
 * model, adds a device-driven output when flag bit 0 is set, and only then builds the module and
 * selects mode 1. Later mode changes also write a register pair, and programming the output writes
 * the device registers before the base class does its part.
 */
#include "acquisition/KyrGenDWG.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrCapture.h"
#include "models/KyrGenModel.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"

namespace {

// The device model's constants 24 to 33 hold the register pairs of module modes 0 to 4.
constexpr uint8_t PairBase = 24;
constexpr uint8_t PairModes = 5;

} // namespace

TKyrGenOutput* TKyrOutput::CreateLike(TComponent* Owner) const {
    auto* output = Make<TKyrOutput>(Owner, Index);
    output->DeviceRegisters = DeviceRegisters;
    return output;
}

void TKyrOutput::Assign(const TComponent* Source) {
    if (auto* registers = dynamic_cast<const TKyrRegister*>(Source)) {
        // Program writes through this pointer, so the const of the Assign signature has to be cast
        // away.
        DeviceRegisters = const_cast<TKyrRegister*>(registers);
        return;
    }
    // There is no return here: the base class still has to copy the output's settings.
    if (auto* output = dynamic_cast<const TKyrOutput*>(Source))
        DeviceRegisters = output->DeviceRegisters;
    TKyrGenOutput::Assign(Source);
}

void TKyrOutput::Program() {
    if (DeviceRegisters) {
        DeviceRegisters->SetValue(71, OffsetCode);
        DeviceRegisters->SetValue(72, AmplitudeCode);
        DeviceRegisters->SetRegisterFlag(75, 7, IsActive());
    }
    TKyrGenOutput::Program();
}

TKyrGenDWG::TKyrGenDWG(TComponent* Owner, TKorvane* ADriver, uint8_t AKind)
    : TKyrGen_DWG(Owner), Device(ADriver), Kind(AKind) {}

void TKyrGenDWG::AfterConstruction() {
    TKyrGen_DWG::AfterConstruction();
    auto* model = Make<TKyrGenModel>(this, Kind);
    if (model->Flags & 0x1) {
        auto* output = Make<TKyrOutput>(this, 0);
        output->Assign(Device->Capture->FRegisters);
        Output = output;
    }
    BuildModule(Device, model);
    SelectMode(1);
}

void TKyrGenDWG::SelectMode(uint8_t Index) {
    if (Index >= PairModes) return;
    TKyrGen_DWG::SelectMode(Index);
    const TKyrModel& model = *Device->Model;
    // Mode 1 gives 24 + 2 = 26, so constants 26 and 27 go to registers 47 and 48.
    const auto first = static_cast<uint8_t>(PairBase + 2 * Index);
    if (first + 1u >= model.Constants.size()) return;
    TKyrRegister& registers = *Device->Capture->FRegisters;
    registers.SetValue(47, model.GetConstant(first));
    registers.SetValue(48, model.GetConstant(static_cast<uint8_t>(first + 1)));
}
