#include "scope/ScopeModel.h"
#include "instrument/DirectorFixture.h"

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
        auto* devices = Make<TDeviceModel>(D, -1);
        devices->ModeMask = ModeMask;
        devices->Flags = Flags;
        devices->Activate();
        return devices;
    }
};

} // namespace

TEST_F(ScopeModelFixture, StartingValues) {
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
    S->DeviceLimit = 3;
    EXPECT_EQ(S->GetDeviceLimit(), 1);
    S->Flags |= 0x2;
    EXPECT_EQ(S->GetDeviceLimit(), 3);
}
