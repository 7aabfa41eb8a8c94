#pragma once
// The driver's capture object: a request copied in by the engine, run by the driver thread in
// steps, and copied back out as a result. It maps data slots to the dump objects that feed them
// and steps through the analog channels of a channel-cycling capture.

#include "acquisition/KyrActor.h"
#include "acquisition/KyrRequest.h"

#include <array>
#include <cstdint>

class TKorvane;
class TKyrDump;
class TKyrGenMan;
class TKyrPlay;
class TKyrRegister;

// Where a data slot's samples come from.
struct TKyrSlotSource {
    uint8_t Normal = 0;    // dump object used normally
    uint8_t Alternate = 0; // dump object used when the request asks for the alternate sources
    int32_t FromDetector = 0;
    int32_t Plane = 0; // handed to the dump object when the slot is read
};

class TKyrCapture : public TKyrResultData {
public:
    static constexpr int32_t DumpCount = 8;
    // Samples a slot takes from its source per call.
    static constexpr int32_t SlotBatch = 4096;

    TKyrCapture(TComponent* Owner, TKorvane* ADriver);

    // A capture keeps front-end copies of its own, offsets included.
    bool SharesOffsets() const override { return false; }

    // The trace-mode slots the current mode may use.
    virtual uint32_t GetModeMask() const { return FModeMask; }
    // GUI thread, driver idle: plans when asked or needed, sets the acquisition, detector and
    // generator up, decides which dumps are read back, and moves the driver to dsReady.
    // EKyrDevice 3 when the driver is not idle, 5 when planning chose no acquisition.
    virtual void Prepare(bool Replan, bool Force);
    // GUI side: starts a step on the driver; true when the driver was busy and nothing started.
    virtual bool Step(bool Wait, bool Skip);
    // Driver thread: programs the device, runs the acquisition when asked, reads the dumps of
    // FReadMask back and moves the driver to dsDone; a failure leaves FAcquire set.
    virtual void Serve();

    double GetDelay() const override;
    void SetDelay(double Value) override;
    void SetMode(uint8_t Mode) override;
    void SetLogic(TKyrLogic* Logic) override;
    // Built from the slot's source on first use; EKyrDevice 3 for a slot without source.
    TKyrSlotData GetData(int32_t Index) override;
    void ClearData() override;
    void Assign(const TComponent* Source) override;

    void SelectSources(uint32_t Mask);
    // Data slots whose samples the last step read: with a source that was read back, or fed by
    // the detector while channels are pending.
    uint32_t GetFreshMask() const;
    bool NextChannel();
    void StopAcquisition();
    // Chooses the acquisition slot and its clock for the request: FAcquisition, possibly none
    // on the older generation; may change FDepth and the request rate. Clears FChanged and
    // FForce.
    virtual void PlanAcquisition() = 0;
    // Interleaved channels per device sample address.
    int32_t ChannelFactor() const;
    TKyrAcquire* GetAcquisition() const { return FAcquisition; }
    // Kind 0 shares nothing; on models whose two first channels share the sample memory kind 1
    // and 2 are the addresses of its half and three quarters, on the others the kind itself.
    void SetBufferMode(int32_t Kind);
    // When Acquire, FPending := the channels this acquisition captures.
    void SetChannelSet(bool Acquire);
    // The wanted window's offset from the trigger, in request samples.
    int32_t ReadOffset() const;
    // Drops from FReadMask, in ascending order, the dumps whose data another dump read gives.
    void FilterReadMask();
    // Where Dump reads back from after the trace; the newer generation sets the dump up first.
    virtual int32_t ReadPosition(TKyrDump& Dump) = 0;

    uint8_t FAcquire = 0;
    uint32_t FModeMask = 0;
    std::array<TKyrSlotSource, SlotCount> FSourceMap{};
    std::array<TKyrDump*, DumpCount> FDumps{};
    std::array<TKyrDump*, SlotCount> FSources{};
    uint32_t FReadMask = 0;
    uint8_t FReadMode = 2;
    TKyrDump* FDetector = nullptr;
    TKorvane* FDriver;
    int32_t FBufferMode = 0;
    TKyrPlay* FPlayer = nullptr;
    uint8_t FChanged = 0;
    uint8_t FCycle = 0;
    TKyrGenMan* FGenerator = nullptr;
    TKyrRegister* FRegisters;
    double FHeldDelay = 0.0;
    uint8_t FForce = 0;
    uint8_t FDetectorUsed = 0;

protected:
    void AfterConstruction() override;
    bool Has(int Member) const;
    // A slot readied for a try: its capture, no decimation, the request's rate and size.
    void PrepareSlot(TKyrAcquire& Slot);
    // The stream slot (10 to 12) for the enabled channels.
    int32_t StreamSlot(bool LogicAsOne) const;
    virtual bool IsNewer() const = 0;
    // The slots of a mode and the action of dump object 0 (3 "A" or 4 "M").
    virtual uint32_t ModeSlots(uint8_t Mode, int32_t& Action) const = 0;
    // Prepare's step 3: the buffer mode for a new plan.
    virtual void ReplanBufferMode() = 0;
    // Whether dump K leaves FReadMask as it stands.
    virtual bool DropsDump(int32_t K) const = 0;

private:
    void ReadBack();
};

class TKyrCaptureMachine : public TKyrCapture {
public:
    // The newer generation's order of preference of trace-mode slots.
    static const std::array<uint8_t, 23> PlanOrder;

    using TKyrCapture::TKyrCapture;

    // Narrowed by the channel count, the alternate sources and the pre-trigger time.
    uint32_t GetModeMask() const override;
    void PlanAcquisition() override;
    int32_t ReadPosition(TKyrDump& Dump) override;

    // Walks every clock factor one by one instead of skipping those no position can fit.
    bool WalkEveryFactor = false;

protected:
    bool IsNewer() const override { return true; }
    uint32_t ModeSlots(uint8_t Mode, int32_t& Action) const override;
    void ReplanBufferMode() override;
    bool DropsDump(int32_t K) const override;
};

// The older generation's sample memory: nothing to prepare or program.
class TKyrCapProp : public TKyrActor {
public:
    using TKyrActor::TKyrActor;
    virtual bool Prepare() { return true; }
    virtual void Program() {}
};

class TKyrSRAM : public TKyrCapProp {
public:
    using TKyrCapProp::TKyrCapProp;
};

class TKyrCaptureLegacy : public TKyrCapture {
public:
    TKyrCaptureLegacy(TComponent* Owner, TKorvane* ADriver);

    void PlanAcquisition() override;
    int32_t ReadPosition(TKyrDump& Dump) override;
    // Two first channels sharing the memory: kind 2 while the second one is selected, else 1.
    void SplitBuffer();

    TKyrSRAM* FSRAM;

protected:
    bool IsNewer() const override { return false; }
    uint32_t ModeSlots(uint8_t Mode, int32_t& Action) const override;
    void ReplanBufferMode() override;
    bool DropsDump(int32_t K) const override;
};

// The capture of the driver's generation, owned by Owner.
TKyrCapture* CreateCapture(TComponent* Owner, TKorvane* Driver);
