/*
 * Starts from everything allowed and clears what a connected device cannot do, so modes and
 * features end up as what the devices share, while channel counts add up. AddDriver folds one
 * driver into the device model, and CreateFromDevices applies it to the manager's list. A scope
 * model takes the outcome in Update, on evReset or evUpdate from a device model, and GetModeMask
 * filters it by the flags at each read.
 */
#include "scope/ScopeModel.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrManager.h"
#include "link/KyrLink.h"
#include "models/KyrInputSetup.h"
#include "models/KyrModel.h"

#include <algorithm>
#include <array>

namespace {

// Scope modes by bit.
enum : int32_t {
    mbChop = 1 << 1,
    mbMixed = 1 << 2,
    mbLogic = 1 << 3,
    mbWave = 1 << 4,
    mbBand = 1 << 5,
    mbSSO = 1 << 6,
    mbScan = 1 << 7,
};

// Tools of the tool row by bit.
enum : int32_t { tbMacro = 1 << 0, tbWave = 1 << 5, tbCal = 1 << 6 };

// Models whose devices offer the BAND mode.
constexpr std::array<uint8_t, 8> BandModels = {2, 3, 5, 7, 8, 15, 16, 17};

} // namespace

TDeviceModel* TDeviceModel::CreateFromDevices(TComponent* Owner, TKyrManager* DriverManager) {
    auto* devices = Make<TDeviceModel>(Owner, -1);
    if (DriverManager) devices->AddDevices(*DriverManager);
    return devices;
}

void TDeviceModel::AddDevices(TKyrManager& DriverManager) {
    for (int32_t i = 0; i < DriverManager.GetCount(); ++i)
        if (const TKorvane* driver = DriverManager.GetDevice(i)) AddDriver(*driver);
}

void TDeviceModel::AddDriver(const TKorvane& Driver) {
    // A driver without a model still counts as a device, but it adds no channels and narrows
    // nothing.
    ++DeviceCount;
    const TKyrModel* model = Driver.Model;
    if (!model) return;
    const TKyrCapabilities& has = model->Capabilities;
    const int32_t analog = model->InputSetup->Analog->Count;
    LogicChannels += 8 * model->InputSetup->Logic->Count;
    AnalogChannels += analog;
    MaxAnalogChannels = std::max(MaxAnalogChannels, analog);
    if (!has.test(4)) ModeMask &= ~mbChop;
    if (!has.test(25) && !has.test(33)) ModeMask &= ~mbLogic;
    // Wave needs capability 11 and a link that is no server host; a driver without a link passes
    // the second test.
    if (!has.test(11) || (Driver.Link && Driver.Link->IsServerHost())) {
        Flags &= ~mfWave;
        ModeMask &= ~mbWave;
    }
    if (!has.test(32)) {
        Flags &= ~mfScan;
        ModeMask &= ~mbScan;
    }
    if (std::find(BandModels.begin(), BandModels.end(), model->Index) == BandModels.end())
        Flags &= ~mfBand;
    if (model->Index != 7 && model->Index != 8 && !has.test(12) && !has.test(13))
        Flags &= ~mfOwnGenerator;
    if (!has.test(37)) Flags &= ~mfMacro;
}

int32_t TScopeModel::GetDeviceLimit() const {
    return (Flags & mfSeveralDevices) ? DeviceLimit : 1;
}

int32_t TScopeModel::GetModeMask() const {
    // With the initial Flags of 0x83C, a ModeMask of 0xFF comes out as 0x1F: the band, SSO and
    // scan bits go.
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
    // The mode mask is replaced, but Flags and Options only lose bits here, so a feature once lost
    // does not return with a later device model.
    Flags &= devices->Flags;
    if (!(Flags & mfOwnGenerator)) Options &= ~(tbWave | tbCal);
    if (!(devices->Flags & mfMacro)) Options &= ~tbMacro;
    Signal(DefaultEvent, true);
}
