#include "acquisition/KyrAction.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrCapture.h"
#include "link/KyrLink.h"
#include "link/KyrMachine.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"

const TKyrCmdStr ActionLetters = {"D", "L", "T", "A", "M", "W", "!", ""};

TKyrAction::TKyrAction(TKorvane& ADriver) : Driver(ADriver), Letters(ActionLetters) {}

void TKyrAction::SendAction(int32_t Index) {
    if (!Driver.Link) return;
    TKyrRegister& registers = *Driver.Capture->FRegisters;
    if (Driver.Link->Trace.load(std::memory_order_relaxed) & 0x40) {
        // The verbose form: every register written with its own address.
        registers.Map->Cache->Compact = false;
        registers.Map->Cache->AddressEach = true;
        registers.Reset();
    }
    std::string text = registers.Flush();
    if (Index >= 0 && Index < static_cast<int32_t>(Letters.size()))
        text += Letters[static_cast<size_t>(Index)];
    Driver.Link->Command(text, 0);
}

void TKyrAction::Abort() {
    if (Driver.Link) Driver.Link->Abort();
}

void TKyrAction::StartAcquisition(int32_t Index) {
    if (Driver.Model->Capabilities.test(0)) Driver.Capture->FRegisters->SetRegisterFlag(5, 1, true);
    SendAction(Index);
}

void TKyrAction::StartReadback(int32_t Index) {
    if (Driver.Model->Capabilities.test(0))
        Driver.Capture->FRegisters->SetRegisterFlag(5, 1, false);
    SendAction(Index);
}

void TKyrAction::PlayOff() {
    Driver.Capture->FRegisters->SetRegisterFlag(75, 0, false);
    SendUpdate();
}

bool TKyrAction::TestFlag(uint32_t Value, int32_t Position) {
    return Position >= 0 && Position <= 31 && ((Value >> Position) & 1u) != 0;
}
