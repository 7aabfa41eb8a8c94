#pragma once
// A scripted engine driver: the test sets its state between ticks and reads what the engine asked
// of it; and a fixture of an engine of index 4 on the frame clock (index 0) of a test director.

#include "acquisition/KyrRequest.h"
#include "acquisition/KyrTrigger.h"
#include "instrument/DirectorFixture.h"
#include "kernel/Clock.h"
#include "link/KyrDriver.h"
#include "link/KyrError.h"
#include "models/KyrModel.h"
#include "scope/CaptureDevice.h"
#include "scope/Engine.h"

#include <vector>

class TScriptedDriver : public TEngineDriver {
public:
    explicit TScriptedDriver(int32_t ModelIndex) : Model(MakeOwned<TKyrModel>(ModelIndex)) {}

    TOwned<TKyrModel> Model;
    uint8_t State = dsIdle;
    bool Capture = true;
    bool Simulated = false;
    bool CycleComplete = true;
    bool MovesUp = false;
    uint8_t CaptureMode = 0;
    uint8_t InputMode = 0;
    int32_t BufferIndex = 0;
    // Raised by the next Prepare, once.
    bool FailPrepare = false;
    int32_t Stops = 0, Resyncs = 0, Reloads = 0, Aborts = 0, Copies = 0, Steps = 0;
    // Per SetRequest the trigger the request held; per Prepare its go flag.
    std::vector<const TKyrTrigger*> Requests;
    std::vector<bool> Prepares;
    std::vector<uint32_t> Masks;
    // The trigger of the request the last step started with, its auto flag and time-out.
    std::vector<const TKyrTrigger*> StepTriggers;
    bool LastAuto = false;
    uint32_t LastTimeout = 0;
    const TKyrResult* CopiedInto = nullptr;

    TKyrModel* GetModel() const override { return Model.get(); }
    uint8_t GetState() const override { return State; }
    void SetIdle() override { State = dsIdle; }
    bool IsBusy() const override { return State >= dsSkip && State <= dsRead; }
    bool HasCapture() const override { return Capture; }
    void SetRequest(const TKyrRequest& Request) override {
        Requests.push_back(Request.FTrigger);
        CaptureMode = Request.FMode;
    }
    void Stop() override { ++Stops; }
    void Resync() override { ++Resyncs; }
    void ReloadFlash() override { ++Reloads; }
    void Abort() override { ++Aborts; }
    bool IsSimulated() const override { return Simulated; }
    void CopyCapture(TKyrResult& Result) override {
        ++Copies;
        CopiedInto = &Result;
    }
    uint8_t GetCaptureMode() const override { return CaptureMode; }
    uint8_t GetCaptureInputMode() const override { return InputMode; }
    void SetCaptureBufferIndex(int32_t Index) override { BufferIndex = Index; }
    void SelectSources(uint32_t Mask) override { Masks.push_back(Mask); }
    bool NextChannel() override { return MovesUp; }
    bool IsCycleComplete() const override { return CycleComplete; }
    void Prepare(bool Go) override {
        if (State != dsIdle || FailPrepare) {
            FailPrepare = false;
            throw EKyrDevice(3);
        }
        Prepares.push_back(Go);
        State = dsReady;
    }
    void Start(bool Auto, uint32_t Timeout) override {
        ++Steps;
        StepTriggers.push_back(Requests.empty() ? nullptr : Requests.back());
        LastAuto = Auto;
        LastTimeout = Timeout;
        State = dsAcquire;
    }
};

// Statuses in the order the engine took them (its Status events may be queued behind a tick).
class TLoggedEngine : public TCaptureEngine {
public:
    using TCaptureEngine::TCaptureEngine;
    std::vector<int32_t> Statuses;

    bool SetStatus(uint8_t Value) override {
        if (!TCaptureEngine::SetStatus(Value)) return false;
        Statuses.push_back(Value);
        return true;
    }
};

// The engine's events other than Status.
class TEngineLog : public TActor {
public:
    using TActor::TActor;
    TCaptureEngine* Engine = nullptr;
    std::vector<TActorEvent> Events;

    void Update(TActor* Sender, TActorEvent Event) override {
        if (Engine && Sender == Engine && Event == evReset) Engine->Subscribe(this, true);
        TActor::Update(Sender, Event);
        if (!Engine || Sender != Engine || Event == evReset || Event == evActivate ||
            Event == evStatus)
            return;
        Events.push_back(Event);
    }
    size_t Count(TActorEvent Event) const {
        return static_cast<size_t>(std::count(Events.begin(), Events.end(), Event));
    }
};

struct EngineFixture : DirectorFixture {
    TScriptedDriver Driver{6};
    TClock* Clock = Make<TClock>(D, 0);
    TCaptureNotify* Notifier = Make<TCaptureNotify>(D, 4);
    TLoggedEngine* E = Make<TLoggedEngine>(D, 4);
    TEngineLog* Events = Make<TEngineLog>(D, 0);

    EngineFixture() {
        Events->Engine = E;
        D->Activate();
        E->SetEnabled(true);
    }
    ~EngineFixture() override { TComponent::Free(E); }

    void Build() { E->BuildRequests(&Driver); }
    // A second engine, of index 5, on a driver of the test's; the test frees it.
    TCaptureEngine* Another(TScriptedDriver& Other) {
        TCaptureEngine* engine = Make<TCaptureEngine>(D, 5);
        engine->BuildRequests(&Other);
        return engine;
    }
    void Tick(bool Cycle = true) {
        Clock->Cycle = Cycle;
        Clock->Signal(evUpdate, false);
    }
    // The device took the frame.
    void Take() { Notifier->Signal(evUpdate, false); }
    void Run(bool Repeat) {
        E->SetRunning(true);
        E->SetRepeat(Repeat);
    }
    // Built, running and the first capture started.
    void Started(bool Repeat) {
        Build();
        Run(Repeat);
        Tick();
    }
    // The driver is done with the capture, and the engine sees it on a tick without a cycle.
    void Publish() {
        Driver.State = dsDone;
        Tick(false);
    }
};
