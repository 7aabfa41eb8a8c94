/*
 * Connects a driver's captures to the scope's channels and announces what happens to them.
 * Creation builds the data-side device, the result copy, the engine's driver view and the notifier
 * first, then the channels, trigger and engine; Attach resumes the driver thread last. From then
 * on the engine's signals enter Update, which either copies a frame through ResultData into
 * DataDevice or passes the event on. Frames and busy changes go out through the notifier, mode
 * changes, errors and timeouts from the device itself.
 */
#include "scope/CaptureDevice.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrDeviceCapture.h"
#include "acquisition/KyrRequest.h"
#include "link/KyrFlash.h"
#include "link/KyrLink.h"
#include "scope/Capture.h"
#include "scope/CaptureTrigger.h"
#include "scope/Engine.h"

namespace {

TCaptureTrigger* MakeCaptureTrigger(TComponent* Owner, int32_t Index) {
    return Make<TCaptureTrigger>(Owner, Index);
}

TCaptureEngine* MakeCaptureEngine(TComponent* Owner, int32_t Index) {
    return Make<TCapture>(Owner, Index);
}

constexpr TEventMask EngineEvents =
    EventBit(evError) | EventBit(evTimeOut) | EventBit(evMode) | EventBit(evValue);

} // namespace

void TCaptureNotify::Update(TActor* Sender, TActorEvent Event) {
    TActor::Update(Sender, Event);
    if (Event >= evReset && Event < ActorEventCount && dynamic_cast<TCaptureDevice*>(Sender) &&
        Sender->Index == Index)
        Signal(Event, false);
}

TCaptureDevice::~TCaptureDevice() {
    TComponent::Free(ResultData);
    TComponent::Free(DataDevice);
}

void TCaptureDevice::Create(TComponent* Owner, int32_t AIndex) {
    TScriptDevice::Create(Owner, AIndex);
    auto* data = Make<TKyrDeviceCapture>(nullptr, Index);
    data->SetRow(0);
    DataDevice = data;
    ResultData = Make<TKyrResultData>(nullptr, uint8_t{0});
    EngineDriver = std::make_unique<TKorvaneEngineDriver>(Driver);
    Notifier = Make<TCaptureNotify>(this, -1);
}

void TCaptureDevice::Attach() {
    TKyrLink* link = GetLink();
    RepeatLimit = link && link->IsServerHost() ? 50 : 0;
    if (Driver && !Driver->IsStarted()) {
        Driver->Resume();
        // Until the new thread first waits for work, the driver takes a resync for a step
        // under way and aborts its link, which would fail the first capture.
        Driver->Done.WaitFor(1000);
    }
}

std::string TCaptureDevice::GetName() const {
    std::string name;
    if (TKyrFlash* flash = GetFlash()) flash->ReadSlot(0, name);
    return name;
}

TKyrLink* TCaptureDevice::GetLink() const {
    return Driver ? Driver->Link : nullptr;
}

TKyrModel* TCaptureDevice::GetModel() const {
    return Driver ? Driver->Model : nullptr;
}

TKyrFlash* TCaptureDevice::GetFlash() const {
    return Driver ? Driver->Flash.get() : nullptr;
}

TCaptureDevice* TCaptureDevice::GetOwnerCaptureDevice(const TActor* Actor) {
    return Actor ? dynamic_cast<TCaptureDevice*>(Actor->GetOwner()) : nullptr;
}

// Without a driver capture the previous ResultData is assigned and announced again. DataDevice is
// filled from that copy, so the copy has to be made first.
void TCaptureDevice::TakeFrame() {
    if (Driver && Driver->Capture) ResultData->Assign(Driver->Capture);
    static_cast<TKyrDeviceCapture*>(DataDevice)->Assign(ResultData);
    Notifier->Update(this, evUpdate);
}

void TCaptureDevice::Update(TActor* Sender, TActorEvent Event) {
    auto* engine = dynamic_cast<TCaptureEngine*>(Sender);
    // The device hooks itself to an engine when that engine's evReset arrives; the index check
    // keeps out the engines of other devices.
    if (engine && Event == evReset && engine->Index == Index) engine->Subscribe(this, true);
    TScriptDevice::Update(Sender, Event);
    if (engine && InMask(EngineEvents, Event)) {
        // A receiver of the signals below may free this device. The watch detects that, and once
        // it reports Gone no member may be touched.
        const TActorWatch self(this);
        if (Event == evValue) {
            TakeFrame();
        } else if (Event == evMode) {
            const TKyrRequest* request = engine->GetRequest();
            RequestMode = request ? request->FMode : 0;
            Signal(evMode, false);
        } else {
            Signal(Event, false);
        }
        if (self.Gone()) return;
        // Compared after each handled engine event, so evStatus goes out once per change: false to
        // true announces, a further event while still busy does not.
        if (engine->IsBusy() != CaptureBusy) {
            CaptureBusy = !CaptureBusy;
            Notifier->Update(this, evStatus);
        }
    } else if (auto* device = dynamic_cast<TCaptureDevice*>(Sender); device && Event == evSelect) {
        // Selection is exclusive: when device 2 is selected, a device with index 0 that hears of
        // it disables itself.
        SetEnabled(device->Index == Index);
    }
}

TCaptureTriggerFactory TKorvaneDevice::TriggerFactory = MakeCaptureTrigger;
TCaptureEngineFactory TKorvaneDevice::EngineFactory = MakeCaptureEngine;

void TKorvaneDevice::Create(TComponent* Owner, int32_t AIndex) {
    TCaptureDevice::Create(Owner, AIndex);
    auto* data = static_cast<TKyrDeviceCapture*>(DataDevice);
    for (int32_t row = 0; row < data->GetRowCount(); ++row) {
        // GetChannel takes only a column, so the row must be set before the inner loop; 2 rows of
        // 4 columns give 8 channels.
        data->SetRow(row);
        for (int32_t column = 0; column < data->GetChannelCount(); ++column)
            TSourceChannel::CreateFor<TCaptureChannel>(this, data->GetChannel(column))
                ->SetEnabled(true);
    }
    data->SetRow(0);
    Trigger = TriggerFactory(this, -1);
    Engine = EngineFactory(this, -1);
    // EngineDriver was made by the base Create, which therefore has to run first.
    if (Driver) Engine->BuildRequests(EngineDriver.get());
}
