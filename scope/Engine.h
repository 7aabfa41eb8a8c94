#pragma once
// The capture engine: turns the current scope mode's capture settings into steps of one device's
// driver thread, paced by the frame clock, and the driver's outcome into events. It never blocks:
// it sets the driver's state and reads it back on later ticks.

#include "kernel/Robot.h"

#include <array>
#include <cstdint>

class TKorvane;
class TKyrModel;
class TKyrRequest;
class TKyrResult;
class TKyrTrigger;
class TKyrWaveTable;

// What the engine asks of a driver and its capture: TKorvaneEngineDriver over TKorvane in the
// program, a scripted driver in tests.
class TEngineDriver {
public:
    virtual ~TEngineDriver() = default;

    virtual TKyrModel* GetModel() const = 0;
    virtual uint8_t GetState() const = 0;
    // Back to dsIdle once an outcome is taken.
    virtual void SetIdle() = 0;
    // A step was started and the thread may still be on the link.
    virtual bool IsBusy() const = 0;
    virtual bool HasCapture() const = 0;
    virtual void SetRequest(const TKyrRequest& Request) = 0;
    virtual void Stop() = 0;
    virtual void Resync() = 0;
    virtual void ReloadFlash() = 0;
    // Aborts the link: a waiting step ends in dsFailAbort.
    virtual void Abort() = 0;
    virtual bool IsSimulated() const = 0;

    virtual void CopyCapture(TKyrResult& Result) = 0;
    virtual uint8_t GetCaptureMode() const = 0;
    // The capture's analog front end's channel-selection mode; 0 without one.
    virtual uint8_t GetCaptureInputMode() const = 0;
    virtual void SetCaptureBufferIndex(int32_t Index) = 0;
    virtual void SelectSources(uint32_t Mask) = 0;
    // Steps to the next analog channel; true when it moved to a higher one.
    virtual bool NextChannel() = 0;
    // The channel cycle has wrapped, or the capture was stopped.
    virtual bool IsCycleComplete() const = 0;
    // dsIdle to dsReady; Go starts a new acquisition.
    virtual void Prepare(bool Go) = 0;
    // Starts the prepared step without waiting: a time-out is tolerated with Auto, and Timeout
    // (ms) is the least the acquisition waits.
    virtual void Start(bool Auto, uint32_t Timeout) = 0;
};

class TKorvaneEngineDriver : public TEngineDriver {
public:
    explicit TKorvaneEngineDriver(TKorvane* ADriver) : Driver(ADriver) {}

    TKyrModel* GetModel() const override;
    uint8_t GetState() const override;
    void SetIdle() override;
    bool IsBusy() const override;
    bool HasCapture() const override;
    void SetRequest(const TKyrRequest& Request) override;
    void Stop() override;
    void Resync() override;
    void ReloadFlash() override;
    void Abort() override;
    bool IsSimulated() const override;
    void CopyCapture(TKyrResult& Result) override;
    uint8_t GetCaptureMode() const override;
    uint8_t GetCaptureInputMode() const override;
    void SetCaptureBufferIndex(int32_t Index) override;
    void SelectSources(uint32_t Mask) override;
    bool NextChannel() override;
    bool IsCycleComplete() const override;
    void Prepare(bool Go) override;
    void Start(bool Auto, uint32_t Timeout) override;

    TKorvane* Driver;
};

// One per scope mode, so that a mode switch never disturbs another mode's settings.
struct TCaptureSlot {
    double Rate = 1.0e10;
    bool Changed = false;
    bool Restart = false;
    int32_t Origin = 0;
    // Owned.
    TKyrResult* Result = nullptr;
    TKyrRequest* Request = nullptr;
    // Per data mode, the result data arrays the capture is to fill, by bit.
    std::array<int32_t, 5> SourceMasks{};
};

// State: the scope mode (0 SCOPE to 7 SCAN), one capture slot each.
class TCaptureEngine : public TRobot {
public:
    static constexpr int32_t ModeCount = 8;
    static constexpr int32_t DataModeCount = 5;
    static constexpr int32_t Unbounded = 2147483647;
    // A published frame that nobody takes counts as taken after this long.
    static constexpr int64_t TakeLimitMicroseconds = 1000000;

    enum : uint8_t {
        StatusIdle = 0,
        StatusStarted = 2,
        StatusPrepared = 3,
        StatusPublished = 4,
        StatusFailed = 5,
        StatusAbort = 6,
        StatusTaken = 8,
    };

    using TRobot::TRobot;

    // Not owned.
    TEngineDriver* Driver = nullptr;
    int32_t TimeOut = 1000;
    uint8_t Status = 0;
    // Owned; the driver model's trigger of kind 0.
    TKyrTrigger* DefaultTrigger = nullptr;
    // The capture trigger's choice; not owned.
    TKyrTrigger* Trigger = nullptr;
    bool Running = false;
    bool Repeat = false;
    bool Auto = false;
    bool Rearm = false;
    bool CycleSeen = false;
    bool Triggered = false;
    bool Stalled = false;
    uint8_t DataMode = 0;
    // Request modes that always use DefaultTrigger, by bit.
    uint32_t FreeRunModes = 1u << 5 | 1u << 6 | 1u << 7;
    int32_t StartState = 0;
    std::array<TCaptureSlot, ModeCount> Slots{};
    // Owned; every request's wave table.
    TKyrWaveTable* WaveTable = nullptr;
    int64_t PublishedAt = 0;
    // The capture trigger's LoadCount when its objects were last taken.
    uint32_t TriggerLoads = 0;

    // Once: keeps the driver and makes the trigger, the wave table and every slot.
    virtual void BuildRequests(TEngineDriver* ADriver);
    virtual bool SetStatus(uint8_t Value);
    // CHOP, SCAN and LOGIC only with the model's capabilities for them; a refused or unknown
    // mode keeps the current one.
    void SetState(int32_t Value, bool Force) override;

    TCaptureSlot& CurrentSlot() { return Slots[SlotIndex()]; }
    const TCaptureSlot& CurrentSlot() const { return Slots[SlotIndex()]; }
    TKyrResult* GetResult() const { return CurrentSlot().Result; }
    TKyrRequest* GetRequest() const { return CurrentSlot().Request; }
    double GetRate() const { return CurrentSlot().Rate; }
    void SetRate(double Rate) { CurrentSlot().Rate = Rate; }
    int32_t GetOrigin() const { return CurrentSlot().Origin; }
    void SetOrigin(int32_t Origin) { CurrentSlot().Origin = Origin; }
    void MarkChanged(bool Flag) { CurrentSlot().Changed = Flag; }
    bool IsChanged() const { return CurrentSlot().Changed; }
    void MarkRestart(bool Flag) { CurrentSlot().Restart = Flag; }
    bool IsRestart() const { return CurrentSlot().Restart; }
    uint32_t GetSourceMask() const;
    // RAW DATA on model 16 with the analog input in channel-selection mode 1.
    uint8_t GetDataMode() const;
    void UpdateSumCount();

    void SetRunning(bool Value) { Running = Value; }
    void SetRepeat(bool Value) { Repeat = Value; }
    void SetAuto(bool Value) { Auto = Value; }
    bool IsRunning() const { return Running; }
    bool IsRepeat() const { return Repeat; }
    bool IsAuto() const { return Auto; }
    uint8_t GetStatus() const { return Status; }
    TEngineDriver* GetDriver() const { return Driver; }
    bool IsBusy() const { return Stalled || State != StartState; }
    // The wait of the step about to be handed over, in ms.
    int32_t StepTimeout() const;

    void Update(TActor* Sender, TActorEvent Event) override;

protected:
    void Create(TComponent* Owner, int32_t AIndex) override;
    void Destroy() override;

private:
    size_t SlotIndex() const {
        return State >= 0 && State < ModeCount ? static_cast<size_t>(State) : 0;
    }
    bool IsFreeRun(uint8_t RequestMode) const {
        return RequestMode < 32 && (FreeRunModes & (1u << RequestMode)) != 0;
    }
    // The slot's request takes Trigger; the slot is marked changed when that replaced another.
    static void TakeTrigger(TCaptureSlot& Slot, TKyrTrigger* ATrigger);
    // The capture step; a device or link fault inside it ends as a failure.
    void RunStep();
    void CaptureStep();
    void TakeOutcome(uint8_t DriverState);
    void Alternate();
    void FollowTrigger(TActor* Sender);
    void DeviceSelected(int32_t DeviceIndex);
};
