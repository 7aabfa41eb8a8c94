#pragma once
// The capture device: the scope-side face of one identified device. It starts the driver thread,
// owns the capture engine, the capture trigger and the data-side device that each frame fills,
// and announces frames and busy changes through its notifier.

#include "scope/DataChannel.h"
#include "scope/Engine.h"
#include "scope/VirtualDevice.h"

#include <cstdint>
#include <memory>
#include <string>

class TCaptureTrigger;
class TKyrFlash;
class TKyrLink;
class TKyrResultData;

// Signals again whatever the capture device of its own index signals to it.
class TCaptureNotify : public TActor {
public:
    using TActor::TActor;

    void Update(TActor* Sender, TActorEvent Event) override;
};

class TCaptureDevice : public TScriptDevice {
public:
    TCaptureDevice(TComponent* Owner, int32_t AIndex, TKorvane* ADriver)
        : TScriptDevice(Owner, AIndex), Driver(ADriver) {}
    // The data-side device goes after the channels that follow it.
    ~TCaptureDevice() override;

    // Not owned: the driver manager's list owns it.
    TKorvane* Driver = nullptr;
    TCaptureNotify* Notifier = nullptr;
    // The request mode of the engine's current slot.
    uint8_t RequestMode = 0;
    // Mirrors the engine's IsBusy (TActor::Busy is the kernel's delivery flag).
    bool CaptureBusy = false;
    // Owned; a copy of the driver's capture at every published frame.
    TKyrResultData* ResultData = nullptr;
    // The engine's view of Driver; owned.
    std::unique_ptr<TEngineDriver> EngineDriver;

    // Makes the device D for the driver, resumes its thread, and allows 50 repeated frames on a
    // built-in server link (none elsewhere).
    template <class D>
    static D* CreateForDriver(TComponent* Owner, int32_t AIndex, TKorvane* ADriver) {
        D* device = Make<D>(Owner, AIndex, ADriver);
        device->Attach();
        return device;
    }

    // The device's name as its user memory holds it; no link traffic once cached.
    std::string GetName() const override;
    bool IsBusy() const override { return CaptureBusy; }
    TKyrLink* GetLink() const;
    TKyrModel* GetModel() const;
    TKyrFlash* GetFlash() const;
    // The capture device that owns Actor; none for any other owner.
    static TCaptureDevice* GetOwnerCaptureDevice(const TActor* Actor);

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;

private:
    void Attach();
    void TakeFrame();
};

// The capture channel: a source channel of the device's data-side channel (r, c).
class TCaptureChannel : public TSourceChannel {
public:
    using TSourceChannel::TSourceChannel;
};

using TCaptureEngineFactory = TCaptureEngine* (*)(TComponent* Owner, int32_t Index);
using TCaptureTriggerFactory = TCaptureTrigger* (*)(TComponent* Owner, int32_t Index);

// The capture device the scan makes: its channels, capture trigger and engine.
class TKorvaneDevice : public TCaptureDevice {
public:
    using TCaptureDevice::TCaptureDevice;

    // The classes of the trigger and the engine it makes; the plain ones by default.
    static TCaptureTriggerFactory TriggerFactory;
    static TCaptureEngineFactory EngineFactory;

    static TKorvaneDevice* CreateForDriver(TComponent* Owner, int32_t AIndex, TKorvane* ADriver) {
        return TCaptureDevice::CreateForDriver<TKorvaneDevice>(Owner, AIndex, ADriver);
    }

    TCaptureTrigger* Trigger = nullptr;
    TCaptureEngine* Engine = nullptr;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
};
