#pragma once
// The acquisition base classes: the device's raw rate and count behind a request's rate and
// count, the trace-mode record of a slot with its decimation, the limits of one-shot
// acquisitions, and the readers of the device's short replies.

#include "acquisition/KyrVector.h"
#include "models/KyrTraceModes.h"

#include <cstdint>
#include <string>

class TKorvane;
class TKyrCapture;

class TKyrRaw : public TKyrVector {
public:
    // The largest read time-out, handed to the link as it stands.
    static constexpr uint32_t TimeoutLimit = 2147483647u;

    TKyrRaw(TComponent* Owner, TKorvane* ADriver);

    // The larger of MinTimeout and two seconds per raw sample period over RawCount, in ms;
    // the limit for a raw rate of 0.
    virtual uint32_t GetTimeout() const;
    virtual double GetRawRate() const { return RawRate; }
    virtual void SetRawCount(int32_t Count) { RawCount = Count; }
    virtual void SetRawRate(double Value) { RawRate = Value; }
    // Writes the acquisition's registers.
    virtual void Program() = 0;
    virtual void Setup(TKyrCapture* ACapture) { Capture = ACapture; }
    // Runs the acquisition on the link.
    virtual void Run() = 0;
    void Assign(const TComponent* Source) override;

    // An n-digit hexadecimal reply ended by a carriage return; EKyrDevice 7 for another end,
    // for digits that are not hexadecimal or for more than 32 bits.
    uint32_t ReadHexReply(int32_t Digits);
    // The newer generation's two-digit status; a status of 5 (or a time-out the capture
    // tolerates) is answered with "K" and read once more.
    uint32_t ReadStatus();
    // The older generation's completion reply: CR, hexadecimal digits, CR; EKyrLink leProtocol
    // for anything else.
    uint32_t ParseCompletion(const std::string& Text) const;
    // Reads the completion reply of the model's length and parses it.
    uint32_t ReadCompletion();
    int32_t CompletionLength() const;

    uint8_t Mode = 0;
    TKorvane* Driver = nullptr;
    uint32_t MinTimeout = 1000;
    TKyrCapture* Capture = nullptr;
    double RawRate = 0.0;
    int32_t RawCount = 0;
    int32_t Channels = 1;

protected:
    int32_t ReadTimeout() const;
    // The larger of MinTimeout and two seconds per sample period over Count samples at Rate;
    // the limit for a rate of 0.
    uint32_t SpanTimeout(double Count, double Rate) const;
};

class TKyrAcquire : public TKyrRaw {
public:
    static constexpr int32_t MaxDecimation = 511;

    TKyrAcquire(TComponent* Owner, TKorvane* ADriver, int32_t SlotIndex);

    // With decimation: the raw rate and count divided by it.
    double GetRate() const override;
    int32_t GetCount() const override;
    // 0 is the largest rate; with decimation the rate sets the decimation.
    void SetRate(double Value) override;
    // Below 1 the trace mode's largest count. Without decimation a count beyond it lowers the
    // rate in proportion.
    void SetCount(int32_t Value) override;
    void Assign(const TComponent* Source) override;

    virtual void SetAction(uint8_t Index) { ActionIndex = Index; }
    virtual int32_t GetDecimation() const { return Decimation; }
    // Limited to 0 (none) .. 511.
    virtual void SetDecimation(int32_t Value);
    // How a one-shot acquisition's data is read back (0 for the others).
    virtual uint8_t GetShotFlag() const { return 0; }
    virtual void Stop() {}

    bool IsTrace() const { return TraceMode.Kind == 0; }
    bool IsStream() const { return TraceMode.Kind == 2; }

    TKyrTraceMode TraceMode;
    uint8_t ActionIndex = 0;
    int32_t Decimation = 0;

protected:
    void AfterConstruction() override;
};

class TKyrShot : public TKyrAcquire {
public:
    using TKyrAcquire::TKyrAcquire;

    void SetRawCount(int32_t Count) override;
    uint8_t GetShotFlag() const override { return TraceMode.ReadMode; }
    void Assign(const TComponent* Source) override;

    virtual int32_t GetSumCount() const { return SumCount; }
    // At least 1, at most the model's and the decimation's; 1 without decimation.
    virtual void SetSumCount(int32_t Count);
    virtual int32_t GetSampleSize() const { return SampleSize; }
    virtual void SetSampleSize(int32_t Size) { SampleSize = Size; }
    // The trace mode's largest count, halved while two channels share the memory.
    virtual int32_t GetMaxCount() const;
    // The lowest rate reachable by decimating within the memory the capture allows.
    virtual double GetDecimatedRate() const;

    int32_t SumCount = 1;
    int32_t SampleSize = 1;
};
