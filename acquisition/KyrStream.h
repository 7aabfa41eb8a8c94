#pragma once
// Streams: the continuous acquisition of slow time bases and the roll display. Once started with
// "T" the device keeps sending frames; each capture step reads the next block of them and the
// capture's data slots take per-slot reductions of its raw words.

#include "acquisition/KyrAcquire.h"

#include <cstdint>
#include <string>
#include <vector>

namespace KyrStream {

class TKyrStream : public TKyrAcquire {
public:
    TKyrStream(TComponent* Owner, TKorvane* ADriver, int32_t SlotIndex);

    double GetHighRate() const;
    double GetLowRate() const;
    // Clamped to the stream's rates; the raw rate is the one the divisor makes.
    void SetRawRate(double Value) override;
    // 1 for the full-rate slots (0, 5, 9, 10), 0 without decimation.
    int32_t GetDecimation() const override;
    // -1 for a channel the stream does not carry.
    void SelectChannel(int32_t Channel);
    void Stop() override;
    // Channels and rates from the capture while the stream is stopped; the channel always.
    void Setup(TKyrCapture* ACapture) override;
    // Registers 20, 41, 42 and 15, then the generation's divisor and clock.
    void Program() override;
    // Starts the device when stopped; while the capture's cycle is set, reads the next block.
    void Run() override;
    // Drops what a stopped stream still sent, so that no echo or frame meets it.
    void DropStale();
    // Sample j of data slot DataSlot; 0 beyond the words read.
    int32_t GetSample(int32_t J) const;
    // The values data slot DataSlot holds: whole frames read, over the slot's decimation.
    int32_t GetSlotCount() const;
    void GetSamples(int32_t First, int32_t Count, int32_t* Out) const;

    // Bytes of one frame; 0 when no channel is streamed.
    int32_t FrameSize() const;
    // Whether 4 bytes from At form the marker pattern of modes 18 and 19.
    bool IsMarkerPattern(const std::string& Bytes, size_t At = 0) const;

    uint8_t Marker = 165;
    int32_t ReplyKind = 0;
    uint8_t DataSlot = 0;
    int32_t Selected = -1;
    uint32_t ChannelMask = 0;
    int32_t Divisor = 1;
    std::vector<int32_t> Words;
    int32_t Offset = 0;
    // 64 bits: a 32-bit count overflows within hours at the highest rates.
    int64_t Total = 0;

protected:
    // The generation's divisor and clock registers.
    virtual void ProgramClock() = 0;
    bool Has(int Member) const;

private:
    bool ByteSamples() const { return Mode == 11 || Mode == 12; }
    bool MarkedSamples() const { return Mode == 18 || Mode == 19; }
    int32_t Scaled(int32_t Word) const;
    // Searches the frame start; false when the search gave up.
    bool FindMarker();
    void ReadBlock();
    // Checks one read of Frames frames and appends its words; false for a failed check.
    bool Store(const std::string& Bytes, int32_t Frames);

    // Bytes the marker search has read of the next block.
    std::string Found;
};

// The newer generation: the divisor goes to register 33.
class TKyrStreamDS : public TKyrStream {
public:
    using TKyrStream::TKyrStream;

protected:
    void ProgramClock() override;
};

// The older generation: the divisor goes to register 22, the clock is the table's reference.
class TKyrStreamLegacy : public TKyrStream {
public:
    using TKyrStream::TKyrStream;

protected:
    void ProgramClock() override;
};

// The stream of the driver's generation for trace-mode slot SlotIndex.
TKyrStream* CreateStream(TKorvane* Driver, int32_t SlotIndex);

} // namespace KyrStream
