/*
 * Reads a device's continuous feed in blocks and reduces the raw words to the values of a
 * capture's data slots. Setup fixes channels, rates and decimation while the stream is stopped;
 * Run then programs and starts the device once and reads one block per call. ReplyKind steers
 * this: 0 is stopped, 1 is searching for a frame start, 2 is aligned. A block that fails its
 * checks sets it back to 1. Words holds only the latest block, so samples must be fetched through
 * GetSample before the next Run clears them.
 */
#include "acquisition/KyrStream.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrAction.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrInput.h"
#include "acquisition/KyrScale.h"
#include "kernel/Rounding.h"
#include "link/KyrLink.h"
#include "models/KyrClocks.h"
#include "models/KyrInputSetup.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace KyrStream {

// ChannelMask is still 0 here, so SelectChannel(0) leaves Selected at -1 and GetSample yields 0
// until Setup has chosen the channels.
TKyrStream::TKyrStream(TComponent* Owner, TKorvane* ADriver, int32_t SlotIndex)
    : TKyrAcquire(Owner, ADriver, SlotIndex) {
    ActionIndex = 2;
    SelectChannel(0);
    Channels = 1;
    SetRawRate(GetHighRate());
}

bool TKyrStream::Has(int Member) const {
    return Driver->Model->Capabilities.test(Member);
}

double TKyrStream::GetHighRate() const {
    return Driver->Model->Clocks->BaseClock / std::max(TraceMode.HighDivisor, 1);
}

double TKyrStream::GetLowRate() const {
    return Driver->Model->Clocks->BaseClock / std::max(TraceMode.LowDivisor, 1);
}

// Only whole divisors of the base clock can be realised, so the stored rate may differ from the
// one asked for. With a base of 1,000,000 and a request of 300,000 the quotient 3.33 rounds to
// divisor 3, and the raw rate becomes about 333,333.
void TKyrStream::SetRawRate(double Value) {
    const double base = Driver->Model->Clocks->BaseClock;
    if (std::isnan(Value)) Value = GetHighRate();
    Value = std::clamp(Value, GetLowRate(), GetHighRate());
    Divisor = std::max(RoundToInt<int32_t>(base / Value), 1);
    TKyrAcquire::SetRawRate(base / Divisor);
}

int32_t TKyrStream::GetDecimation() const {
    if (Decimation == 0) return 0;
    switch (DataSlot) {
    case 0:
    case 5:
    case 9:
    case 10:
        return 1;
    default:
        return Decimation;
    }
}

// The range test comes first because shifting a 32-bit mask by 32 or more, or by a negative count,
// is undefined.
void TKyrStream::SelectChannel(int32_t Channel) {
    if (Channel < 0 || Channel >= 32 || !((ChannelMask >> Channel) & 1u)) {
        Selected = -1;
        return;
    }
    Selected = Channel;
    // Counts the carried channels below this one, which gives its place within a frame's samples.
    // With mask binary 1011 in mode 11, channel 3 has two carried channels below it, so Offset is
    // 2.
    const uint32_t below = ChannelMask & ((1u << Channel) - 1u);
    Offset = Mode == 11 || Mode == 19 ? std::popcount(below) : 0;
}

// The next Setup may then choose channels and rates again, and the next Run programs and starts
// the device anew.
void TKyrStream::Stop() {
    ReplyKind = 0;
}

void TKyrStream::Setup(TKyrCapture* ACapture) {
    TKyrAcquire::Setup(ACapture);
    if (ReplyKind == 0) {
        // Slot 1 is one for which GetDecimation returns the real decimation instead of a fixed 1.
        DataSlot = 1;
        if (Mode == 19) {
            ChannelMask = 0x3;
        } else {
            // Bits 0 to 3 stand for the analog channels and bit 4 for the logic inputs; Program
            // reads the mask the same way.
            ChannelMask = 0;
            if (const TKyrInput* analog = Capture->FAnalog)
                for (int32_t c = 0; c < std::min(analog->GetCount(), 4); ++c)
                    if (analog->IsEnabled(c)) ChannelMask |= 1u << c;
            if (Capture->FLogic && Capture->FLogic->GetEnabledCount() > 0) ChannelMask |= 1u << 4;
        }
        Channels = std::popcount(ChannelMask);
        SetRawRate(GetHighRate());
        if (GetHighRate() > Capture->FRate) SetRawRate(Capture->FRate);
        // A zero, negative or non-finite product would spoil the divisions below, so such a
        // request takes decimation 1 and factor 1.
        const double r = Capture->FRate * Capture->FZoom;
        const bool usable = r > 0 && std::isfinite(r);
        int32_t d = usable ? RoundToInt<int32_t>(GetRawRate() / r) : 1;
        if (d <= 0) d = 1;
        // When the limit is hit, the raw rate is lowered to match. If r is 10 and the limit were
        // 100, a raw rate of 5000 would ask for 500, so d becomes 100 and the raw rate 1000,
        // subject to the clamping in SetRawRate.
        if (d > MaxDecimation) {
            d = MaxDecimation;
            SetRawRate(MaxDecimation * r);
        }
        SetDecimation(d);
        Capture->FFactor = usable ? GetRate() / r : 1.0;
    }
    // Done even while the stream runs, so the viewed channel can change without a restart; it is
    // looked up in the mask of the last stopped Setup.
    SelectChannel(Capture->GetChannel());
}

// Relies on the ChannelMask and Divisor that Setup left, so Setup has to come first.
void TKyrStream::Program() {
    TKyrRegister& r = *Capture->FRegisters;
    r.SetValue(20, TraceMode.DeviceMode);
    const int32_t analog =
        Capture->FAnalog ? Capture->FAnalog->GetCount() : Driver->Model->InputSetup->Analog->Count;
    for (int32_t i = 0; i < analog; ++i)
        r.SetRegisterFlag(41, i, i < 32 && ((ChannelMask >> i) & 1u) != 0);
    r.SetRegisterFlag(42, 0, ((ChannelMask >> 4) & 1u) != 0);
    r.SetValue(15, Marker);
    ProgramClock();
}

void TKyrStreamDS::ProgramClock() {
    Capture->FRegisters->SetValue(33, Divisor);
}

void TKyrStreamLegacy::ProgramClock() {
    TKyrRegister& r = *Capture->FRegisters;
    r.SetValue(22, Divisor);
    if (Has(6)) {
        r.SetRegisterFlag(5, 3, false);
        r.SetRegisterFlag(87, 7, false);
    }
    const TKyrClocks& clocks = *Driver->Model->Clocks;
    const TKyrClockRate reference = clocks.GetRate(clocks.GetRefIndex());
    r.SetValue(32, reference.Source);
    r.SetValue(30, -reference.Factor);
}

// Mode 11 wraps one byte per channel between a leading counter and a closing marker, so three
// channels take 5 bytes. Mode 12 has single bytes, and the other modes use 16-bit words, one per
// channel.
int32_t TKyrStream::FrameSize() const {
    if (Channels <= 0) return 0;
    if (Mode == 11) return Channels + 2;
    if (Mode == 12) return 1;
    return 2 * Channels;
}

// The marker is split over the low nibbles of the first and third byte, which are the low bytes of
// two successive words. For marker 0xA5, first byte 0x3A and third byte 0xF5 match: the cast to 8
// bits drops the upper nibble 3.
bool TKyrStream::IsMarkerPattern(const std::string& Bytes, size_t At) const {
    if (Bytes.size() < At + 4) return false;
    const auto first = static_cast<uint8_t>(Bytes[At]);
    const auto third = static_cast<uint8_t>(Bytes[At + 2]);
    return static_cast<uint8_t>(first * 16 + (third & 0x0F)) == Marker;
}

void TKyrStream::Run() {
    // A step delivers only the block it read.
    Words.clear();
    Found.clear();
    if (ReplyKind == 0) {
        // Leftovers must go before Program and the start command, or they would be read as replies
        // or frames.
        DropStale();
        Program();
        Driver->Action->StartAcquisition(ActionIndex);
        ReplyKind = Mode == 11 || MarkedSamples() ? 1 : 2;
    }
    if (!Capture->FCycle || !Driver->Link) return;
    // Frames of no channel (mode 10 without channels) carry nothing to read.
    if (FrameSize() == 0 || RawCount <= 0) return;
    // A search that gives up leaves ReplyKind at 1 and FCycle set, so a later call searches again
    // without restarting the device.
    if (ReplyKind == 1 && !FindMarker()) return;
    if (ReplyKind != 2) return;
    ReadBlock();
    // ReadBlock may have fallen back to 1; only a complete block counts towards Total, which stops
    // growing rather than overflow, and ends the cycle.
    if (ReplyKind == 2) {
        Total = Total > std::numeric_limits<int64_t>::max() - RawCount ? Total : Total + RawCount;
        Capture->FCycle = 0;
    }
}

void TKyrStream::DropStale() {
    if (TKyrLink* link = Driver->Link; link && link->Available() > 0) {
        std::string discarded;
        // Takes at most MaxReply bytes per call, so a longer backlog is not fully emptied.
        link->ReadQuiet(std::min(link->Available(), link->MaxReply), 0, discarded);
    }
}

bool TKyrStream::FindMarker() {
    TKyrLink& link = *Driver->Link;
    const int32_t timeout = ReadTimeout();
    std::string byte;
    // The marker closes a mode 11 frame, so the byte after it starts the next one. A sample may
    // happen to equal Marker; Store's checks on the block then decide.
    if (Mode == 11) {
        for (int32_t attempt = 0; attempt < RawCount; ++attempt) {
            link.Read(1, timeout, byte);
            if (byte.size() == 1 && static_cast<uint8_t>(byte[0]) == Marker) {
                ReplyKind = 2;
                return true;
            }
        }
        return false;
    }
    // The window slides by one byte per attempt; the pattern found starts the block.
    std::string window;
    link.Read(4, timeout, window);
    for (int32_t attempt = 0; attempt < RawCount; ++attempt) {
        if (IsMarkerPattern(window)) {
            Found = window;
            ReplyKind = 2;
            return true;
        }
        link.Read(1, timeout, byte);
        window = window.substr(1) + byte;
    }
    return false;
}

void TKyrStream::ReadBlock() {
    TKyrLink& link = *Driver->Link;
    const int32_t size = FrameSize();
    // Each read asks for about half of MaxReply, but at least one frame. With MaxReply 4096 and
    // 5-byte frames that is 409 frames.
    const int32_t perRead = std::max(link.MaxReply / (2 * size), 1);
    const int32_t timeout = ReadTimeout();
    Words.reserve(static_cast<size_t>(RawCount) * static_cast<size_t>(Channels));
    for (int32_t first = 0; first < RawCount; first += perRead) {
        const int32_t frames = std::min(perRead, RawCount - first);
        // The pattern the search found begins the block.
        const auto need = static_cast<size_t>(frames) * static_cast<size_t>(size);
        std::string bytes = Found.substr(0, need);
        Found.erase(0, bytes.size());
        if (bytes.size() < need) {
            std::string rest;
            link.Read(static_cast<int32_t>(need - bytes.size()), timeout, rest);
            bytes += rest;
        }
        if (!Store(bytes, frames)) {
            // Misframed samples never reach the display: the next step searches anew.
            Words.clear();
            ReplyKind = 1;
            return;
        }
    }
}

// A short read fails the length test, so missing bytes can't shift the later samples.
bool TKyrStream::Store(const std::string& Bytes, int32_t Frames) {
    const auto byte = [&Bytes](size_t i) { return static_cast<uint8_t>(Bytes[i]); };
    const auto size = static_cast<size_t>(FrameSize());
    if (Bytes.size() != static_cast<size_t>(Frames) * size) return false;
    if (Mode == 11) {
        if (byte(Bytes.size() - 1) != Marker) return false;
        const size_t last = (static_cast<size_t>(Frames) - 1) * size;
        // The leading counter wraps at 256: if the first frame has 250, the last of 10 frames must
        // have 3. A mismatch means that frames were lost or misaligned.
        if (Frames > 1 && byte(last) != static_cast<uint8_t>(byte(0) + Frames - 1)) return false;
        for (size_t f = 0; f < Bytes.size(); f += size)
            for (size_t c = 0; c < static_cast<size_t>(Channels); ++c)
                Words.push_back(byte(f + 1 + c));
        return true;
    }
    if (MarkedSamples() && !IsMarkerPattern(Bytes)) return false;
    if (Mode == 12) {
        for (size_t i = 0; i < Bytes.size(); ++i)
            Words.push_back(byte(i));
        return true;
    }
    // Words arrive low byte first, and the cast restores the sign: bytes 0xFE, 0xFF give -2.
    for (size_t i = 0; i + 1 < Bytes.size(); i += 2)
        Words.push_back(static_cast<int16_t>(byte(i) | byte(i + 1) << 8));
    return true;
}

// Brings both formats to the same 24-bit scale: byte 192 and word 16384 both become 4194304.
int32_t TKyrStream::Scaled(int32_t Word) const {
    return ByteSamples() ? ScaleOffsetByte(static_cast<uint8_t>(Word))
                         : ScaleWord(static_cast<int16_t>(Word));
}

int32_t TKyrStream::GetSample(int32_t J) const {
    const int32_t n = GetDecimation();
    if (Selected == -1 || n == 0 || DataSlot >= 11 || J < 0) return 0;
    const int64_t step = Channels;
    // Words interleaves the channels, so one channel's samples lie Channels apart. With 2
    // channels, decimation 3 and Offset 1, sample 2 starts at word 13 and covers words 13, 15 and
    // 17.
    const int64_t d = int64_t{J} * step * n + Offset;
    // Tests the last word of the group, so an incomplete group at the end gives 0 rather than a
    // partial reduction.
    if (d + (n - 1) * step >= static_cast<int64_t>(Words.size())) return 0;
    const auto word = [this, d, step](int64_t k) {
        return Words[static_cast<size_t>(d + k * step)];
    };
    switch (DataSlot) {
    case 2: {
        int64_t sum = 0;
        for (int64_t k = 0; k < n; ++k)
            sum += Scaled(word(k));
        return static_cast<int32_t>(sum / n);
    }
    case 3:
    case 4: {
        int32_t v = Scaled(word(0));
        for (int64_t k = 1; k < n; ++k)
            v = DataSlot == 3 ? std::min(v, Scaled(word(k))) : std::max(v, Scaled(word(k)));
        return v;
    }
    case 5:
    case 6:
    case 10:
        return word(0) & 0xFF;
    case 7:
    case 8: {
        // The seeds are neutral: all ones for AND, 0 for OR. Words 0110 and 0011 give 0010 in slot
        // 7 and 0111 in slot 8.
        int32_t v = DataSlot == 7 ? -1 : 0;
        for (int64_t k = 0; k < n; ++k)
            v = DataSlot == 7 ? v & word(k) : v | word(k);
        return v;
    }
    default:
        return Scaled(word(0));
    }
}

int32_t TKyrStream::GetSlotCount() const {
    const int32_t n = GetDecimation();
    if (n == 0 || Channels <= 0) return 0;
    // Counts whole groups only: 1000 frames at decimation 3 give 333 values. After a rejected
    // block Words is empty and the count is 0.
    const int64_t frames =
        std::min<int64_t>(RawCount, static_cast<int64_t>(Words.size()) / Channels);
    return static_cast<int32_t>(std::max<int64_t>(frames, 0) / n);
}

// Out must have room for Count values; positions outside the block are filled with 0.
void TKyrStream::GetSamples(int32_t First, int32_t Count, int32_t* Out) const {
    for (int32_t i = 0; i < Count; ++i)
        Out[i] = GetSample(First + i);
}

TKyrStream* CreateStream(TKorvane* Driver, int32_t SlotIndex) {
    if (Driver->Model->Capabilities.test(KyrNewerGeneration))
        return Make<TKyrStreamDS>(nullptr, Driver, SlotIndex);
    return Make<TKyrStreamLegacy>(nullptr, Driver, SlotIndex);
}

} // namespace KyrStream
