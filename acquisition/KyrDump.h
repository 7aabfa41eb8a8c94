#pragma once
// The objects that read the device's sample memory back after a trace: a dump type, the channel
// and plane it reads, the block-read loop and the turning of the bytes read into samples, one
// class per device generation and for the older generation's interleaved and summed reads.

#include "acquisition/KyrAcquire.h"

#include <cstdint>
#include <string>
#include <vector>

class TKyrAnalog;
class TKyrRegister;
struct TKyrClockRate;

// One block of a read-back: its number, its frames, the full blocks of its group and whether a
// read-back command goes out before it.
struct TKyrBlockStep {
    int32_t Index = 0;
    int32_t Frames = 0;
    int32_t GroupBlocks = 0;
    bool Command = false;
};

// The blocks that read Frames frames back, BlockLimit blocks to a group; with Grouped the device
// sends a whole group per command.
std::vector<TKyrBlockStep> PlanBlocks(int32_t Frames, int32_t BlockSize, int32_t BlockLimit,
                                      bool Grouped);

class TKyrDump : public TKyrShot {
public:
    TKyrDump(TComponent* Owner, TKorvane* ADriver, uint8_t ADumpType, uint8_t AActionIndex);

    virtual void SetDumpType(uint8_t Type) { DumpType = Type; }
    // The position as the device's register 0 takes it.
    virtual int32_t GetPosition() const { return Position; }
    // Copies a block into Data at BlockIndex; bytes beyond Data are dropped.
    virtual void StoreBlock(const std::string& Bytes);
    // Wraps Address into the memory the capture gives this dump (from its split address on)
    // and marks it for the next program; returns how many memories Address lay beyond.
    virtual int32_t SetPosition(int32_t Address);
    // Sample Index of Plane on the 24-bit scale (logic data as it stands); 0 beyond the data.
    virtual int32_t GetSample(int32_t Index) const = 0;
    // Samples First .. First + Count - 1 into Out, each the value of GetSample.
    virtual void GetSamples(int32_t First, int32_t Count, int32_t* Out) const;
    // Driver thread: reads GetCount frames back from Address in blocks.
    virtual void Read(int32_t Address);
    // Reads from the position already set.
    void Run() override { Read(Position); }
    void Assign(const TComponent* Source) override;

    // Limited to 0 .. Channels - 1.
    void SetPlane(int32_t Value);
    int32_t FrameBytes() const { return SampleSize * Channels; }

    uint8_t DumpType = 0;
    int32_t Channel = 0;
    int32_t Plane = 0;
    std::vector<uint8_t> Data;
    int32_t BlockFrames = 0;
    int32_t GroupBlocks = 1;
    int32_t BlockIndex = 0;
    uint8_t PositionChanged = 0;
    int32_t Position = 0;

protected:
    void AfterConstruction() override;
    // Frames the read loop takes for a count of n.
    virtual int32_t ReadFrames(int32_t n) const { return n; }
    TKyrRegister& Registers() const;
    // Register 14: the blocks the device sends under one command (0 for a whole BlockLimit).
    void ProgramGroup();
    // Odd samples are negated when the engine asks for it.
    bool NegateOdd() const;
    // The byte at p, or -1 beyond the data.
    int32_t ByteAt(int64_t p) const;
    // The trace the capture runs, as a one-shot acquisition; none without one.
    TKyrShot* Trace() const;

private:
    void ReadBlock(int32_t Index);

    uint8_t InitialType;
    uint8_t InitialAction;
};

// The newer generation's dump.
class TKyrDumpDS : public TKyrDump {
public:
    using TKyrDump::TKyrDump;

    void SetDumpType(uint8_t Type) override;
    int32_t GetPosition() const override;
    void Setup(TKyrCapture* ACapture) override;
    void Program() override;
    int32_t GetSample(int32_t Index) const override;
    void GetSamples(int32_t First, int32_t Count, int32_t* Out) const override;

protected:
    int32_t ReadFrames(int32_t n) const override;
    // Two frames make one sample: the trace mode's channel mode 3 on a single channel.
    bool Paired() const;
    // The value at frame k, without the odd-sample negation.
    int32_t FrameValue(int64_t k) const;
};

// The older generation's dump.
class TKyrDumpLegacy : public TKyrDump {
public:
    using TKyrDump::TKyrDump;

    void SetAction(uint8_t Index) override;
    // Limited to 0 .. decimation - 1.
    virtual void SetBase(int32_t Value);
    virtual int32_t GetBase() const { return Base; }
    void Setup(TKyrCapture* ACapture) override;
    void Program() override;
    int32_t GetSample(int32_t Index) const override;
    void GetSamples(int32_t First, int32_t Count, int32_t* Out) const override;

    int32_t Stride = 1;
    int32_t Base = 0;

protected:
    int32_t ReadFrames(int32_t n) const override;
    // Whether GetSample scales the bytes (analog data) or gives them as they stand.
    bool Scaled() const;
    // Byte index of sample j.
    int64_t SampleIndex(int64_t j) const;
    // Registers 9 bits 0 to 3, 11, 12 and 13 for the type-1 read.
    void ProgramTypeOne();
    // The entry of the trace clock's table now selected.
    TKyrClockRate ClockEntry() const;
};

// Interleaved reads of the older generation: types 1, 3 and 4.
class TKyrDumpBurst : public TKyrDumpLegacy {
public:
    TKyrDumpBurst(TComponent* Owner, TKorvane* ADriver, uint8_t ADumpType);

    // The frame layout stays the type's.
    void SetAction(uint8_t Index) override;
    void Program() override;
    int32_t GetSample(int32_t Index) const override;
    void GetSamples(int32_t First, int32_t Count, int32_t* Out) const override;

protected:
    void AfterConstruction() override;

private:
    void ApplyType();
    uint8_t BurstType;
};

// Summed reads of the older generation: type 2.
class TKyrDumpBurstSum : public TKyrDumpBurst {
public:
    using TKyrDumpBurst::TKyrDumpBurst;

    int32_t GetSample(int32_t Index) const override;
    void GetSamples(int32_t First, int32_t Count, int32_t* Out) const override;
};

// The dump object of the driver's generation for DumpType, read with ActionIndex.
TKyrDump* CreateDump(TComponent* Owner, TKorvane* Driver, uint8_t ActionIndex, uint8_t DumpType);
