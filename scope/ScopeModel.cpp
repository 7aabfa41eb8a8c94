#include "scope/ScopeModel.h"

namespace {

// Scope modes by bit.
enum : int32_t {
    mbMixed = 1 << 2,
    mbLogic = 1 << 3,
    mbWave = 1 << 4,
    mbBand = 1 << 5,
    mbSSO = 1 << 6,
    mbScan = 1 << 7,
};

// Tools of the tool row by bit.
enum : int32_t { tbMacro = 1 << 0, tbWave = 1 << 5, tbCal = 1 << 6 };

} // namespace

int32_t TScopeModel::GetDeviceLimit() const {
    return (Flags & mfSeveralDevices) ? DeviceLimit : 1;
}

int32_t TScopeModel::GetModeMask() const {
    int32_t mask = ModeMask;
    if (!(Flags & mfWave)) mask &= ~mbWave;
    if (!(Flags & mfBand)) mask &= ~mbBand;
    if (!(Flags & mfSSO)) mask &= ~mbSSO;
    if (!(Flags & mfMixedLogic)) mask &= ~(mbMixed | mbLogic);
    if (!(Flags & mfScan)) mask &= ~mbScan;
    return mask;
}

void TScopeModel::Update(TActor* Sender, TActorEvent Event) {
    TActor::Update(Sender, Event);
    auto* devices = dynamic_cast<TDeviceModel*>(Sender);
    if (!devices || (Event != evReset && Event != evUpdate)) return;
    ModeMask = devices->ModeMask;
    Flags &= devices->Flags;
    if (!(Flags & mfOwnGenerator)) Options &= ~(tbWave | tbCal);
    if (!(devices->Flags & mfMacro)) Options &= ~tbMacro;
    Signal(DefaultEvent, true);
}
