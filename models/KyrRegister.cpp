/*
 * Fills a register map with the start values of an acquisition and passes later writes on to it.
 * The constructor names registers without regard to the model, apart from two blocks under members
 * 22 and 23, and leaves it to the map to skip those the model lacks. The model must be fully built
 * by then, since its register table, clocks and input setup are read here.
 */
#include "models/KyrRegister.h"

#include "kernel/Rounding.h"
#include "link/KyrMachine.h"
#include "models/KyrClocks.h"
#include "models/KyrInputSetup.h"
#include "models/KyrModel.h"

#include <initializer_list>

namespace {

// Numbers wrap at 256, so 271 reaches register 15.
int32_t LowByte(int32_t Reg) {
    return Reg & 0xFF;
}

} // namespace

// The map is built from AModel, not Model, since Model is declared after Map and has no value yet.
TKyrRegister::TKyrRegister(TComponent* Owner, TKyrModel* AModel)
    : TComponent(Owner), Map(Make<TKyrVMRMap>(this, nullptr, AModel->Registers)), Model(AModel) {
    if (Model->Capabilities.test(KyrNewerGeneration)) Map->Cache->Compact = true;

    auto each = [this](std::initializer_list<int32_t> Regs, int32_t Value) {
        for (int32_t reg : Regs)
            SetValue(reg, Value);
    };
    SetValue(15, 165);
    SetValue(14, 1);
    SetValue(7, 255);
    SetValue(30, -1);
    SetValue(10, 0);
    SetValue(44, 19);
    each({61, 62, 63, 64, 65}, 163);
    SetValue(36, 4);
    each({86, 87}, 0);
    const TKyrClocks* clocks = Model->Clocks;
    SetValue(32, clocks->GetRate(clocks->GetDefaultIndex()).Source);
    const TKyrReferenceSetup* ref = Model->InputSetup->Reference;
    // A span of 204.8 gives 0.5 * 204.8 = 102.4, so 102 goes into the registers; a span of 0.0
    // gives 0.
    each({54, 55, 56, 57, 58}, RoundToInt(ref->ReferenceOffset * ref->ReferenceSpan));
    if (Model->Capabilities.test(23)) {
        if (Model->Capabilities.test(4))
            each({50, 51}, 0);
        else
            each({50, 51, 52, 53}, 7);
    }
    if (Model->Capabilities.test(22)) each({76, 77, 78, 79}, 0);
}

void TKyrRegister::SetValue(int32_t Reg, int32_t Value) {
    Map->Set(LowByte(Reg), Value);
}

void TKyrRegister::SetRegisterFlag(int32_t Reg, int32_t Position, bool On) {
    Map->SetFlag(LowByte(Reg), Position, On);
}

void TKyrRegister::SetField(int32_t Reg, int32_t Shift, int32_t Value, int32_t Bits) {
    Map->SetField(LowByte(Reg), Shift, Value, Bits);
}

void TKyrRegister::Reset() {
    Map->Invalidate();
}

std::string TKyrRegister::Flush() {
    return Map->Flush();
}
