/*
 * Checks how a scope model's modes, tools and device limit follow from what a device model
 * announces. A test fills in a device model, activates it or signals evUpdate, and then reads what
 * the scope model made of it. Both sit under director D and the announcement travels as an event,
 * so the scope model has to exist before the device model is activated. The later tests derive the
 * device model from drivers instead of literal masks.
 */
#include "scope/ScopeModel.h"
#include "acquisition/Korvane.h"
#include "acquisition/KyrManager.h"
#include "instrument/DirectorFixture.h"
#include "link/KyrLink.h"

#include <string>
#include <vector>

namespace {

// Tools of the tool row: MACRO 0, CURSOR 1, GRID 2, SAVE 3, LOAD 4, WAVE 5, CAL 6, POD 7,
// HIDE 8, LOG 9; scope modes SCOPE 0 to SCAN 7.
constexpr int32_t NeverOffered = 1 << 4 | 1 << 6 | 1 << 7 | 1 << 8 | 1 << 9;
constexpr int32_t BandSsoScan = 1 << 5 | 1 << 6 | 1 << 7;

struct ScopeModelFixture : DirectorFixture {
    TScopeModel* S = Make<TScopeModel>(D, 0);

    ScopeModelFixture() { Listen(S); }

    // A device model announced by its Reset.
    TDeviceModel* Announce(int32_t ModeMask, int32_t Flags) {
        // The fields go in before Activate, since the announcement made there is what the scope
        // models read; a later write needs its own evUpdate signal to be noticed.
        auto* devices = Make<TDeviceModel>(D, -1);
        devices->ModeMask = ModeMask;
        devices->Flags = Flags;
        devices->Activate();
        return devices;
    }
};

} // namespace

TEST_F(ScopeModelFixture, StartingValues) {
    // 0x2F is bits 0, 1, 2, 3 and 5: MACRO, CURSOR, GRID, SAVE and WAVE. The mode mask of 1 offers
    // SCOPE alone until a device model is heard.
    EXPECT_EQ(S->Options, 0x2F);
    EXPECT_EQ(S->Flags, 0x83C);
    EXPECT_EQ(S->ModeMask, 1);
    EXPECT_EQ(S->GetDeviceLimit(), 1);
    const TDeviceModel* devices = Make<TDeviceModel>(D, -1);
    EXPECT_EQ(devices->ModeMask, 0xFF);
    EXPECT_EQ(devices->Flags, 0x1FFF);
    EXPECT_EQ(devices->DeviceCount + devices->AnalogChannels + devices->LogicChannels +
                  devices->MaxAnalogChannels,
              0);
}

TEST_F(ScopeModelFixture, NarrowedByTheDeviceModel) {
    struct Case {
        std::string Name;
        int32_t ModeMask, Flags;
        int32_t Modes, Options;
    };
    // Cleared bits trace to single tools or modes: flag 0x800 takes WAVE from 0x2F and leaves
    // 0x0F, flag 0x4 takes MACRO and leaves 0x2E, flag 0x10 takes modes 2 and 3 from 0x1F and
    // leaves 0x13. Mode 4 needs both its mask bit and flag 0x20.
    const std::vector<Case> cases = {
        {"devices that allow everything", 0xFF, 0x1FFF, 0x1F, 0x2F},
        {"no generator of their own: no WAVE or CAL tool", 0xFF, 0x1FFF & ~0x800, 0x1F, 0x0F},
        {"not every device has capability 37: no MACRO", 0xFF, 0x1FFF & ~0x4, 0x1F, 0x2E},
        {"no capability 11 or a server link: no WAVE mode", 0xEF, 0x1FFF & ~0x20, 0x0F, 0x2F},
        {"WAVE mode bit kept, its flag gone", 0xFF, 0x1FFF & ~0x20, 0x0F, 0x2F},
        {"no mixed and logic flag", 0xFF, 0x1FFF & ~0x10, 0x13, 0x2F},
        {"CHOP and LOGIC cleared by the devices", 0xF5, 0x1FFF, 0x15, 0x2F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh scope model for each case, because flags lost to one announcement do not come
        // back with the next.
        TScopeModel* s = Make<TScopeModel>(D, 0);
        s->Activate();
        TDeviceModel* devices = Announce(c.ModeMask, c.Flags);
        EXPECT_EQ(s->ModeMask, c.ModeMask);
        EXPECT_EQ(s->GetModeMask(), c.Modes);
        EXPECT_EQ(s->GetModeMask() & BandSsoScan, 0);
        EXPECT_EQ(s->Options, c.Options);
        EXPECT_EQ(s->Options & NeverOffered, 0);
        EXPECT_EQ(s->GetDeviceLimit(), 1);
        TComponent::Free(devices);
        TComponent::Free(s);
    }
}

TEST_F(ScopeModelFixture, FlagsOnlyNarrow) {
    TDeviceModel* devices = Announce(0xFF, 0x1FFF & ~0x804);
    EXPECT_EQ(Log->Heard, std::vector<TActorEvent>{S->DefaultEvent});
    // A later announcement of more features brings nothing back, but the mode mask is the
    // device model's latest.
    devices->ModeMask = 0x07;
    devices->Flags = 0x1FFF;
    devices->Signal(evUpdate, true);
    EXPECT_EQ(Log->Heard.size(), 2u);
    // 0x83C without 0x804 is 0x38. Losing 0x4 drops MACRO and losing 0x800 drops WAVE, so the
    // tools go from 0x2F to 0x0E and stay there, while the mode mask is replaced by 0x07.
    EXPECT_EQ(S->Flags, 0x83C & ~0x804);
    EXPECT_EQ(S->Options, 0x0E);
    EXPECT_EQ(S->GetModeMask(), 0x07);
    // Other events of the device model change nothing.
    devices->ModeMask = 0xFF;
    devices->Signal(evState, true);
    EXPECT_EQ(S->GetModeMask(), 0x07);
    EXPECT_EQ(Log->Heard.size(), 2u);
}

TEST_F(ScopeModelFixture, DeviceLimitNeedsSeveralDevices) {
    // The stored limit counts once flag 0x2 is set. The starting flags 0x83C lack it and an
    // announcement does not add flags, so the test sets it by hand.
    S->DeviceLimit = 3;
    EXPECT_EQ(S->GetDeviceLimit(), 1);
    S->Flags |= 0x2;
    EXPECT_EQ(S->GetDeviceLimit(), 3);
}

namespace {

// What a device model made from real drivers gives the scope model.
struct FromDevicesCase {
    std::string Name;
    std::string Specs;
    // A driver of this model index on an unopened server-alias link, when not -1.
    int32_t ServerModel;
    int32_t ModeMask, Flags;
    // Analog and Logic add up over the devices, MaxAnalog is the largest single device: two
    // 2-channel devices give 4 analog, 2 at most and 16 logic, while one 4-channel device gives 4,
    // 4 and 8.
    int32_t Analog, MaxAnalog, Logic;
    // The scope model's modes and tools after the announcement.
    int32_t Modes, Options;
};

} // namespace

// Several devices leave what they have in common: in the last case 0xEF & 0xF5 is 0xE5 and 0x1FDF
// & 0x17FB is 0x17DB.
TEST_F(ScopeModelFixture, DeviceModelFromTheDriversModels) {
    const std::vector<FromDevicesCase> cases = {
        {"model 3: no WAVE without capability 11", "NIL:QM010803", -1, 0xEF, 0x1FDF, 2, 2, 8, 0x0F,
         0x2F},
        {"model 6: no SCAN, BAND, own generator or MACRO", "NIL:QM011600", -1, 0x6F, 0x3DB, 2, 2, 8,
         0x0F, 0x0E},
        {"model 7: no CHOP or LOGIC, keeps its generator", "NIL:QM012400", -1, 0xE5, 0x1FDB, 2, 2,
         8, 0x05, 0x2E},
        {"model 11: WAVE, no LOGIC, SCAN or BAND", "NIL:QN006600", -1, 0x77, 0x3FB, 2, 2, 8, 0x17,
         0x0E},
        {"model 16: WAVE and BAND, no CHOP or LOGIC", "NIL:QM022600", -1, 0xF5, 0x17FB, 2, 2, 8,
         0x15, 0x0E},
        {"model 16 over a server link loses WAVE", "", 16, 0xE5, 0x17DB, 2, 2, 8, 0x05, 0x0E},
        {"model 22: four channels", "NIL:QM034600", -1, 0xE5, 0x13DB, 4, 4, 8, 0x05, 0x0E},
        {"two 2-channel devices", "NIL:QM010803\nNIL:QM022600", -1, 0xE5, 0x17DB, 4, 2, 16, 0x05,
         0x0E},
    };
    for (const FromDevicesCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TKyrManager drivers(nullptr);
        TDeviceModel* devices = nullptr;
        std::unique_ptr<TKyrLink> link;
        // Declared after the link whose raw pointer it is given, so it is destroyed first.
        std::unique_ptr<TKorvane> driver;
        if (c.ServerModel >= 0) {
            link = std::make_unique<TKyrLink>(TKyrLinkSpec("UDP:SERVER"));
            ASSERT_TRUE(link->IsServerHost());
            driver = std::make_unique<TKorvane>(link.get(), static_cast<uint8_t>(c.ServerModel));
            devices = TDeviceModel::CreateFromDevices(D, nullptr);
            devices->AddDriver(*driver);
        } else {
            ASSERT_GT(drivers.ScanDevices(10, c.Specs, true), 0);
            devices = TDeviceModel::CreateFromDevices(D, &drivers);
        }
        EXPECT_EQ(devices->Index, D->Index);
        EXPECT_EQ(devices->ModeMask, c.ModeMask);
        EXPECT_EQ(devices->Flags, c.Flags);
        EXPECT_EQ(devices->AnalogChannels, c.Analog);
        EXPECT_EQ(devices->MaxAnalogChannels, c.MaxAnalog);
        EXPECT_EQ(devices->LogicChannels, c.Logic);
        // The scope model is made and activated before the device model's Activate, which sends
        // the announcement it is to hear.
        TScopeModel* s = Make<TScopeModel>(D, 0);
        s->Activate();
        devices->Activate();
        EXPECT_EQ(s->GetModeMask(), c.Modes);
        EXPECT_EQ(s->GetModeMask() & BandSsoScan, 0);
        EXPECT_EQ(s->Options, c.Options);
        EXPECT_EQ(s->Options & NeverOffered, 0);
        EXPECT_EQ(s->GetDeviceLimit(), 1);
        TComponent::Free(s);
        TComponent::Free(devices);
    }
}

TEST_F(ScopeModelFixture, DeviceModelWithoutDrivers) {
    TKyrManager drivers(nullptr);
    // The cast gives both list entries one type, which the braced list needs. No manager and a
    // manager without drivers have to end in the same model: zero counts and full masks.
    for (TKyrManager* manager : {static_cast<TKyrManager*>(nullptr), &drivers}) {
        TDeviceModel* devices = TDeviceModel::CreateFromDevices(D, manager);
        EXPECT_EQ(devices->DeviceCount, 0);
        EXPECT_EQ(devices->AnalogChannels + devices->LogicChannels + devices->MaxAnalogChannels, 0);
        EXPECT_EQ(devices->ModeMask, 0xFF);
        EXPECT_EQ(devices->Flags, 0x1FFF);
        TComponent::Free(devices);
    }
}
