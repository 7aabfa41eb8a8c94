#pragma once
// What a capture is asked for and what it gives back: the request the engine fills from the
// scope's settings, the result with its own copies of front ends and trigger, and the result's
// data slots.

#include "acquisition/KyrInput.h"
#include "kernel/Component.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class TKyrAcquire;
class TKyrAnalog;
class TKyrLogic;
class TKyrModel;
class TKyrTimeCapture;
class TKyrTrigger;
class TKyrWaveTable;

class TKyrRequest : public TComponent, public TKyrInputOwner {
public:
    TKyrRequest(TComponent* Owner, uint8_t Mode);

    bool SharesOffsets() const override { return true; }

    virtual double GetDelay() const { return FDelay; }
    // Negative or NaN delays are 0.
    virtual void SetDelay(double Value);
    virtual void SetMode(uint8_t Mode) { FMode = Mode; }
    virtual void SetLogic(TKyrLogic* Logic) { FLogic = Logic; }
    virtual void SetAnalog(TKyrAnalog* Analog) { FAnalog = Analog; }
    virtual void SetTrigger(TKyrTrigger* Trigger) { FTrigger = Trigger; }
    // Limited to 0 .. FSize / FRate (no upper bound at rate 0); NaN is 0.
    virtual void SetPreTrigger(double Value);
    virtual void Assign(const TComponent* Source);

    // Never below 0; the count follows the size down.
    void SetSize(int32_t Count);
    // Never below 0; the size follows the count up.
    void SetCount(int32_t Count);
    // Limited to 0 .. 1e10; NaN is 0.
    void SetRate(double Value);
    void SetSumCount(int32_t Count) { FSumCount = Count; }
    void SetZoom(double Value) { FZoom = Value; }
    void SetBufferIndex(int32_t Value) { FBufferIndex = Value != 0 ? 1 : 0; }
    void SetTimeSteps(int32_t Count) { FTimeSteps = Count < 0 ? 0 : Count; }
    // A channel below 4 goes through the front end's selection, which may refuse it.
    void SetChannel(int32_t Channel);
    int32_t GetChannel() const { return FMode == 2 ? 0 : FChannel; }

    uint8_t FMode = 0;
    // The engine's table for a plain request (none until it gives one); the result's own.
    TKyrWaveTable* FWave = nullptr;
    TKyrLogic* FLogic = nullptr;
    TKyrAnalog* FAnalog = nullptr;
    TKyrTrigger* FTrigger = nullptr;
    double FDelay = 0.0;
    int32_t FSize = 0;
    double FPreTrigger = 0.0;
    int32_t FCount = 0;
    int32_t FOffset = 0;
    uint8_t FBufferIndex = 0;
    int32_t FChannel = 0;
    int32_t FSumCount = 1;
    double FRate = 0.0;
    int32_t FTimeSteps = 0;
    double FZoom = 1.0;
    uint8_t FAltFlag = 0;
    int32_t FDepth = 0;
    double FSpan = 0.0;
    uint8_t FAlternate = 0;
};

class TKyrResult : public TKyrRequest {
public:
    TKyrResult(TComponent* Owner, uint8_t Mode);

    // The result keeps copies of its own, made for the given object's model and of its class;
    // none given changes nothing.
    void SetLogic(TKyrLogic* Logic) override;
    void SetAnalog(TKyrAnalog* Analog) override;
    void SetTrigger(TKyrTrigger* Trigger) override;
    // From a capture: its model, factor and acquisition, scaled counts and the skip.
    void Assign(const TComponent* Source) override;

    TKyrTimeCapture* FTime = nullptr;
    TKyrModel* FModel = nullptr;
    int32_t FSkip = 0;
    uint8_t FTolerate = 0;
    uint32_t FPending = 0;
    double FFactor = 1.0;
    TKyrAcquire* FAcquisition = nullptr;
    int32_t FDecimation = 0;
    uint8_t FDevicePreTrigger = 0;
    double FPosition = 0.0;
    // The detector's rate as the capture had it, for its windows (0 without detector).
    double FDetectorRate = 0.0;
};

// The samples of one data slot, shared between copies until one of them writes.
class TKyrSlotData {
public:
    TKyrSlotData() = default;
    explicit TKyrSlotData(std::vector<int32_t> Samples);

    size_t size() const { return Samples ? Samples->size() : 0; }
    bool empty() const { return size() == 0; }
    const int32_t* data() const { return Samples ? Samples->data() : nullptr; }
    const int32_t* begin() const { return data(); }
    const int32_t* end() const { return data() + size(); }
    int32_t operator[](size_t I) const { return (*Samples)[I]; }
    // The samples for writing: copied first while another holder shares them.
    std::vector<int32_t>& Edit();
    bool SharesWith(const TKyrSlotData& Other) const { return Samples && Samples == Other.Samples; }

private:
    std::shared_ptr<std::vector<int32_t>> Samples;
};

class TKyrResultData : public TKyrResult {
public:
    static constexpr int32_t SlotCount = 11;
    // A sample magnitude from which an analog slot is over range.
    static constexpr int32_t OverrangeLimit = 127 * 65536;

    using TKyrResult::TKyrResult;

    // Slot Index (0 to 10); an empty slot for any other index.
    virtual TKyrSlotData GetData(int32_t Index);
    virtual void ClearData();
    // From a capture: the fresh slots shared, the others emptied, and the over-range test.
    void Assign(const TComponent* Source) override;

    std::array<TKyrSlotData, SlotCount> FData;
    uint8_t FOverrange = 0;
    uint8_t FStreamFlag = 0;
};
