#include "acquisition/KyrDump.h"

#include <algorithm>

TKyrDump::TKyrDump(TComponent* Owner, TKorvane* ADriver, uint8_t ADumpType, uint8_t AActionIndex)
    : TKyrShot(Owner, ADriver, 0), InitialType(ADumpType), InitialAction(AActionIndex) {}

void TKyrDump::AfterConstruction() {
    TKyrShot::AfterConstruction();
    SetAction(InitialAction);
    SetDumpType(InitialType);
}

void TKyrDump::SetPlane(int32_t Value) {
    Plane = std::clamp(Value, 0, std::max(Channels - 1, 0));
}
