/*
 * Checks how a capture device is assembled around a driver and how events pass through it. Scan
 * lets the driver manager open the given links, builds one device per driver under the director D
 * and then activates the tree. The tests look at the children and their order, select one device
 * among two, and signal the engine to see what the notifier's subscribers hear. Devices refer to
 * drivers they do not own, so they have to be freed first.
 */
#include "scope/CaptureDevice.h"
#include "acquisition/Korvane.h"
#include "acquisition/KyrManager.h"
#include "instrument/DirectorFixture.h"
#include "link/KyrLink.h"
#include "models/KyrModel.h"
#include "models/KyrTriggerSetup.h"
#include "scope/CaptureTrigger.h"
#include "scope/Engine.h"

#include <memory>
#include <string>
#include <vector>

namespace {

struct CaptureDeviceFixture : DirectorFixture {
    TOwned<TKyrManager> Drivers = MakeOwned<TKyrManager>();

    // The devices go before the drivers they were given.
    ~CaptureDeviceFixture() override {
        // The destructor body runs before the members are destroyed, so Drivers still exists while
        // the tree under D is taken down. Clearing D leaves no dangling pointer for the base
        // class.
        TComponent::Free(D);
        D = nullptr;
    }

    // One device per link specification, numbered from 4 as the scan found them.
    std::vector<TKorvaneDevice*> Scan(const std::string& Specs) {
        std::vector<TKorvaneDevice*> devices;
        const int32_t count = Drivers->ScanDevices(10, Specs, true);
        for (int32_t i = 0; i < count; ++i)
            devices.push_back(TKorvaneDevice::CreateForDriver(D, 4 + i, Drivers->GetDevice(i)));
        // Activation comes once, after the last device is in the tree.
        D->Activate();
        return devices;
    }
};

} // namespace

TEST_F(CaptureDeviceFixture, KorvaneDeviceBuildsChannelsTriggerAndEngine) {
    const std::vector<TKorvaneDevice*> devices = Scan("NIL:QM010803");
    ASSERT_EQ(devices.size(), 1u);
    TKorvaneDevice* device = devices[0];
    TKorvane* driver = Drivers->GetDevice(0);
    EXPECT_TRUE(driver->IsStarted());
    EXPECT_EQ(device->GetModel(), driver->Model);
    EXPECT_EQ(device->GetLink(), driver->Link);
    EXPECT_EQ(device->GetFlash(), driver->Flash.get());
    EXPECT_EQ(device->RepeatLimit, 0);
    EXPECT_EQ(device->GetChannelCount(), 12);

    int32_t channels = 0;
    std::vector<int32_t> rows;
    // Positions count from 1, so 0 means that no such child was met.
    size_t trigger = 0, engine = 0, position = 0;
    for (TComponent* child : device->GetComponents()) {
        ++position;
        if (auto* channel = dynamic_cast<TCaptureChannel*>(child)) {
            ++channels;
            EXPECT_TRUE(channel->Enabled);
            rows.push_back(channel->GetRow());
        } else if (dynamic_cast<TCaptureTrigger*>(child)) {
            trigger = position;
        } else if (dynamic_cast<TCaptureEngine*>(child)) {
            engine = position;
        }
    }
    // There are two channel objects for each of the 12 channels counted above; row 1 holds 12 of
    // the 24.
    EXPECT_EQ(channels, 24);
    EXPECT_EQ(std::count(rows.begin(), rows.end(), 1), 12);
    EXPECT_LT(trigger, engine);
    ASSERT_NE(device->Engine, nullptr);
    EXPECT_EQ(device->Engine->Index, 4);
    EXPECT_EQ(device->Trigger->Index, 4);
    EXPECT_EQ(device->Notifier->Index, 4);
    EXPECT_EQ(device->Engine->GetDriver()->GetModel(), driver->Model);
    EXPECT_EQ(device->DataDevice->GetRow(), 0);
    EXPECT_EQ(TCaptureDevice::GetOwnerCaptureDevice(device->Notifier), device);
    // The lookup is for owners only: a device is not its own owner, and null gives null.
    EXPECT_EQ(TCaptureDevice::GetOwnerCaptureDevice(device), nullptr);
    EXPECT_EQ(TCaptureDevice::GetOwnerCaptureDevice(nullptr), nullptr);
}

TEST_F(CaptureDeviceFixture, ServerLinkAllowsFiftyRepeatedFrames) {
    TKyrLink link{TKyrLinkSpec("UDP:SERVER")};
    ASSERT_TRUE(link.IsServerHost());
    TKorvane driver(&link, 6);
    TKorvaneDevice* device = TKorvaneDevice::CreateForDriver(D, 4, &driver);
    EXPECT_EQ(device->RepeatLimit, 50);
    // D was not activated in this test, so it is CreateForDriver that starts the driver.
    EXPECT_TRUE(driver.IsStarted());
    // The driver and the link are locals and go at the end of this test, before the fixture's
    // destructor frees D. The device must therefore be freed here.
    TComponent::Free(device);
}

TEST_F(CaptureDeviceFixture, SelectEnablesOnlyTheDeviceOfThatIndex) {
    const std::vector<TKorvaneDevice*> devices = Scan("NIL:QM010803\nNIL:QM022600");
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[1]->Index, 5);
    // Only the chosen device is signalled; the other must switch itself and its engine off in
    // response.
    devices[1]->Signal(evSelect, false);
    EXPECT_FALSE(devices[0]->Enabled);
    EXPECT_TRUE(devices[1]->Enabled);
    EXPECT_FALSE(devices[0]->Engine->Enabled);
    EXPECT_TRUE(devices[1]->Engine->Enabled);
    devices[0]->Signal(evSelect, false);
    EXPECT_TRUE(devices[0]->Enabled);
    EXPECT_FALSE(devices[1]->Enabled);
    EXPECT_TRUE(devices[0]->Engine->Enabled);
    // Each capture trigger loaded its own device's table, and its engine follows its choice.
    for (TKorvaneDevice* device : devices) {
        EXPECT_EQ(device->Trigger->Table.Identity, device->GetModel()->TriggerSetup->Identity);
        // A device may have no trigger chosen; the engine is compared only when there is one.
        if (TKyrTrigger* chosen = device->Trigger->GetTrigger()) {
            EXPECT_EQ(device->Engine->Trigger, chosen);
        }
    }
}

TEST_F(CaptureDeviceFixture, EngineEventsReachTheNotifiersSubscribersThroughTheDevice) {
    TKorvaneDevice* device = Scan("NIL:QM010803")[0];
    Log->Source = device->Notifier;
    device->Notifier->Subscribe(Log, true);
    TCaptureEngine* engine = device->Engine;

    engine->Signal(evError, true);
    engine->Signal(evTimeOut, true);
    EXPECT_EQ(Heard(evError), 1u);
    EXPECT_EQ(Heard(evTimeOut), 1u);

    // A frame reaches them as the notifier's Update; the data-side device took it.
    engine->Signal(evValue, true);
    EXPECT_EQ(Heard(evUpdate), 1u);
    EXPECT_EQ(Heard(evValue), 0u);

    // A change of the engine's busy state is announced as Status.
    engine->Stalled = true;
    // Setting the field sends nothing by itself; the time-out signalled here is what lets the
    // device notice the new busy state.
    engine->Signal(evTimeOut, true);
    EXPECT_TRUE(device->IsBusy());
    EXPECT_EQ(Heard(evStatus), 1u);

    engine->SetState(2, false);
    engine->Signal(evMode, true);
    // Engine state 2 appears as request mode 3; the two numberings differ.
    EXPECT_EQ(device->RequestMode, 3);
    EXPECT_EQ(Heard(evMode), 1u);
}
