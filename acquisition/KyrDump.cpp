/*
 * Reads a capture's sample memory back from the device block by block and turns the raw bytes into
 * sample values. CreateDump picks the class for the device generation and dump type, and Setup
 * takes channel, count and decimation from the capture. Read then wraps the start address, plans
 * the blocks, sizes Data and, for each block, programs the registers, sends a command where the
 * plan asks for one and stores the reply. Program relies on BlockFrames, GroupBlocks and
 * PositionChanged, which the read loop sets beforehand. GetSample and GetSamples decode Data with
 * the current plane, channel and capture settings, and the two must agree value for value.
 */
#include "acquisition/KyrDump.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrAction.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrScale.h"
#include "acquisition/KyrTrace.h"
#include "kernel/Rounding.h"
#include "link/KyrLink.h"
#include "models/KyrClock.h"
#include "models/KyrClocks.h"
#include "models/KyrInputSetup.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int64_t ConvertBlock = 64;

// One block of contiguous samples; the pointers as restricted parameters, so that no alias check
// stands between the loop and its vector form.
template <int64_t Size, typename TConvert>
void ConvertWhole(const uint8_t* __restrict From, int32_t* __restrict To, TConvert Convert) {
    for (int64_t j = 0; j < ConvertBlock; ++j)
        To[j] = Convert(From + j * Size);
}

// Out[i] := Convert(bytes of sample i) for the samples whose Size bytes, Step bytes apart from
// byte p on, lie within Data; 0 for the rest. Returns how many were converted. Contiguous
// samples go in whole blocks of a fixed length, so that the compiler vectorises them.
template <int64_t Size, typename TConvert>
int32_t ConvertSamples(const std::vector<uint8_t>& Data, int64_t p, int64_t Step, int32_t Count,
                       int32_t* Out, TConvert Convert) {
    const auto total = static_cast<int64_t>(Data.size());
    int64_t n = 0;
    // The last usable sample starts at total - Size. With 10 bytes, p 1, Step 2 and Size 2, n is
    // (10 - 1 - 2) / 2 + 1 = 4: the samples at 1, 3, 5 and 7, since one at 9 would need byte 10.
    if (Count > 0 && p >= 0 && Step > 0 && p + Size <= total)
        n = std::min<int64_t>(Count, (total - p - Size) / Step + 1);
    // p may be negative or past the end when n is 0, and even forming such a pointer would be
    // undefined.
    const uint8_t* in = Data.data() + (n > 0 ? p : 0);
    int64_t i = 0;
    // ConvertWhole advances by Size, so samples with gaps between them must take the single loop.
    // Of 150 contiguous samples, two blocks convert 128 and the loop below the other 22.
    if (Step == Size)
        for (; i + ConvertBlock <= n; i += ConvertBlock)
            ConvertWhole<Size>(in + i * Size, Out + i, Convert);
    for (; i < n; ++i)
        Out[i] = Convert(in + i * Step);
    // A Count of 0 or less leaves n at 0 and the range empty, so nothing is written.
    std::fill(Out + n, Out + std::max(Count, 0), 0);
    return static_cast<int32_t>(n);
}

// Negates the samples of odd index among Out[0 .. Count - 1], which start at index First.
void NegateOddSamples(int32_t First, int32_t Count, int32_t* Out) {
    // Parity belongs to the sample's index, not its place in Out: with First 5, Out[0] is sample 5
    // and changes sign, with First 4 the first to change is Out[1].
    for (int32_t j = (First & 1) ? 0 : 1; j < Count; j += 2)
        Out[j] = -Out[j];
}

// Function objects rather than functions, so that the conversion is inlined into the loop.
constexpr auto OffsetByte = [](const uint8_t* Byte) { return ScaleOffsetByte(*Byte); };
constexpr auto RawByte = [](const uint8_t* Byte) { return static_cast<int32_t>(*Byte); };

// ScaleReadBackSum of two bytes, the quotient taken in double: exact here (a numerator within
// 2^31, a divisor within 256, so a remainder moves the quotient by at least 1/256, far above the
// rounding), and cheaper than the 64-bit integer division.
class TWordSum {
public:
    explicit TWordSum(int32_t SumCount) : Divisor(std::max(SumCount, 1)) {}
    int32_t operator()(const uint8_t* Bytes) const {
        // The cast truncates towards zero: a sum of 1 over a Divisor of 3 is 21845.33 and gives
        // 21845.
        return static_cast<int32_t>(static_cast<double>(ReadBigEndian(Bytes, 2)) * 65536.0 /
                                    Divisor);
    }

private:
    double Divisor;
};

} // namespace

// Type and action are only kept here: the setters are virtual, and a call from this constructor
// would not reach the overrides of a derived class.
TKyrDump::TKyrDump(TComponent* Owner, TKorvane* ADriver, uint8_t ADumpType, uint8_t AActionIndex)
    : TKyrShot(Owner, ADriver, 0), InitialType(ADumpType), InitialAction(AActionIndex) {}

void TKyrDump::AfterConstruction() {
    TKyrShot::AfterConstruction();
    // The action goes first, since both setters may change the frame layout and the dump type is
    // to have the last word.
    SetAction(InitialAction);
    SetDumpType(InitialType);
    GroupBlocks = 1;
    Position = 0;
}

void TKyrDump::SetPlane(int32_t Value) {
    // No channels at all still gives plane 0. Setters that change Channels pass Plane through here
    // again, so that a plane of the old layout cannot point outside a frame.
    Plane = std::clamp(Value, 0, std::max(Channels - 1, 0));
}

TKyrRegister& TKyrDump::Registers() const {
    // These are the registers of the driver's capture, not of the Capture member, so the driver
    // must have one before Program runs.
    return *Driver->Capture->FRegisters;
}

TKyrShot* TKyrDump::Trace() const {
    return Capture ? dynamic_cast<TKyrShot*>(Capture->FAcquisition) : nullptr;
}

bool TKyrDump::NegateOdd() const {
    return Capture && (Capture->FTimeSteps & 1) != 0;
}

int32_t TKyrDump::ByteAt(int64_t p) const {
    return p >= 0 && p < static_cast<int64_t>(Data.size()) ? Data[static_cast<size_t>(p)] : -1;
}

int32_t TKyrDump::SetPosition(int32_t Address) {
    const int64_t m = Capture ? Capture->FBufferMode : 0;
    const int64_t e = std::max(GetMaxCount(), 1);
    // With a split address m of 1000 and a memory e of 4000, address 500 gives a = 3500, so
    // Position becomes 4500 and the return value 0. Address 1200 gives a = 4200, Position 1200 and
    // a return value of 1.
    const int64_t a = static_cast<int64_t>(Address) + e - m;
    // Floored, so that an address below the split address still lands inside the memory.
    int64_t rest = a % e;
    int64_t beyond = a / e;
    // C++ division truncates towards zero, so a negative remainder is moved up by one memory. With
    // the same m and e, address -4000 gives a = -1000, rest 3000, Position 4000 and a return value
    // of -1.
    if (rest < 0) {
        rest += e;
        --beyond;
    }
    Position = static_cast<int32_t>(m + rest);
    PositionChanged = 1;
    return static_cast<int32_t>(beyond);
}

void TKyrDump::StoreBlock(const std::string& Bytes) {
    // The offset counts full blocks, not BlockFrames, so that a shorter last block still lands
    // right behind the others. With a BlockSize of 64 and two channels of one byte, block 3 starts
    // at byte 384.
    const int64_t offset =
        int64_t{BlockIndex} * Driver->Model->BlockSize * Channels * std::max(SampleSize, 0);
    if (offset < 0 || offset >= static_cast<int64_t>(Data.size())) return;
    const size_t n = std::min(Bytes.size(), Data.size() - static_cast<size_t>(offset));
    std::memcpy(Data.data() + offset, Bytes.data(), n);
}

void TKyrDump::ProgramGroup() {
    const TKyrModel& model = *Driver->Model;
    if (!model.Capabilities.test(30)) return;
    // A partial block is read on its own, although GroupBlocks still holds the full blocks of its
    // group at that step; it therefore counts as one.
    int32_t blocks = BlockFrames == model.BlockSize ? GroupBlocks : 1;
    if (blocks == model.BlockLimit) blocks = 0;
    Registers().SetValue(14, blocks);
}

void TKyrDump::ReadBlock(int32_t Index) {
    BlockIndex = Index;
    TKyrLink& link = *Driver->Link;
    // A block is stored only once it is complete. A short piece throws first, which leaves this
    // block's part of Data at zero and the earlier blocks in place. With 10000 bytes left and a
    // MaxReply of 4096, the reads are 4096, 4096 and 1808 bytes.
    int64_t left = int64_t{BlockFrames} * FrameBytes();
    std::string block, piece;
    // A block of the widest frames exceeds what one read may ask for.
    while (left > 0) {
        const auto n = static_cast<int32_t>(std::min<int64_t>(left, link.MaxReply));
        link.Read(n, ReadTimeout(), piece);
        if (static_cast<int32_t>(piece.size()) != n) throw EKyrLink(leTimeOut);
        block += piece;
        left -= n;
    }
    StoreBlock(block);
}

std::vector<TKyrBlockStep> PlanBlocks(int32_t Frames, int32_t BlockSize, int32_t BlockLimit,
                                      bool Grouped) {
    std::vector<TKyrBlockStep> plan;
    if (Frames <= 0) return plan;
    const int32_t size = std::max(BlockSize, 1);
    const int32_t limit = std::max(BlockLimit, 1);
    // With 1000 frames, a block size of 64 and a limit of 4, r is 40 and blocks is 16. The first
    // three groups have 4 full blocks each, the last has 3 full blocks and then the one of 40
    // frames.
    const int32_t r = Frames % size;
    const int32_t blocks = Frames / size + (r > 0 ? 1 : 0);
    plan.reserve(static_cast<size_t>(blocks));
    for (int32_t g = 0; g < blocks; g += limit) {
        const bool last = g + limit >= blocks;
        // Only the last group holds the partial block, after its full blocks; a group of the
        // partial block alone reads it once.
        const int32_t group = last ? blocks - g - (r > 0 ? 1 : 0) : limit;
        const int32_t end = last && r > 0 ? group + 1 : group;
        for (int32_t k = 0; k < end; ++k) {
            const int32_t frames = k < group ? size : r;
            // When grouped, a command goes out for the first block of a group and again for the
            // partial block, which the group's command does not cover. The 1000 frames above thus
            // take 5 commands instead of 16.
            const bool command = !Grouped || k % limit == 0 || frames < size;
            plan.push_back({g + k, frames, group, command});
        }
    }
    return plan;
}

void TKyrDump::Read(int32_t Address) {
    // The device may have to send more or fewer frames than there are samples. Nothing to read
    // leaves Position and Data as they were.
    const int32_t n = ReadFrames(GetCount());
    if (n <= 0) return;
    SetPosition(Address);
    const TKyrModel& model = *Driver->Model;
    const std::vector<TKyrBlockStep> plan =
        PlanBlocks(n, model.BlockSize, model.BlockLimit, model.Capabilities.test(30));
    // Data gets its full size before the first block because StoreBlock drops whatever lies beyond
    // its end. After a failed read the blocks not reached hold zero bytes.
    Data.assign(static_cast<size_t>(n) * static_cast<size_t>(std::max(FrameBytes(), 0)), 0);
    for (const TKyrBlockStep& step : plan) {
        // Both fields must be set before Program, which writes them to the registers, and the
        // registers must be written before the command goes out. Program runs for blocks without a
        // command too.
        BlockFrames = step.Frames;
        GroupBlocks = step.GroupBlocks;
        Program();
        if (step.Command) Driver->Action->StartReadback(ActionIndex);
        ReadBlock(step.Index);
    }
}

void TKyrDump::GetSamples(int32_t First, int32_t Count, int32_t* Out) const {
    // The slow but general path: the overrides fall back on it for requests their block conversion
    // cannot handle, and GetSample settles each index by itself.
    for (int32_t i = 0; i < Count; ++i)
        Out[i] = GetSample(First + i);
}

void TKyrDump::Assign(const TComponent* Source) {
    TKyrShot::Assign(Source);
    // A source that is no dump, such as the trace that Setup assigns from, leaves this object's
    // action and dump type alone. Channel, Plane and Data are not copied here from a dump either.
    if (auto* dump = dynamic_cast<const TKyrDump*>(Source)) {
        SetAction(dump->ActionIndex);
        SetDumpType(dump->DumpType);
    }
}

// ---- newer generation

void TKyrDumpDS::SetDumpType(uint8_t Type) {
    TKyrDump::SetDumpType(Type);
    // Sample size and channels fix the frame: type 7 has frames of 4 bytes, types 2 to 6 frames of
    // 2 bytes, either one wide sample or two single bytes, and the rest frames of 1 byte.
    switch (Type) {
    case 2:
    case 5:
    case 6:
        SetSampleSize(2);
        Channels = 1;
        break;
    case 3:
    case 4:
        SetSampleSize(1);
        Channels = 2;
        break;
    case 7:
        SetSampleSize(2);
        Channels = 2;
        break;
    default:
        SetSampleSize(1);
        Channels = 1;
        break;
    }
    SetPlane(Plane);
}

int32_t TKyrDumpDS::GetPosition() const {
    const int32_t mode = TraceMode.ChannelMode;
    // Doubled as unsigned, since a signed overflow would be undefined.
    if (mode == 1 || mode == 5) return static_cast<int32_t>(static_cast<uint32_t>(Position) * 2u);
    if (mode == 3 && Channel != 4) return Position & ~1;
    return Position;
}

int32_t TKyrDumpDS::ReadFrames(int32_t n) const {
    // The spare frames also cover an odd count: of 1001 paired samples, the last has index 1000
    // and needs frame 500, while 1001 / 2 frames would end at frame 499.
    return TraceMode.ChannelMode == 3 && Channel != 4 ? n / 2 + 2 : n;
}

void TKyrDumpDS::Setup(TKyrCapture* ACapture) {
    TKyrDump::Setup(ACapture);
    Channel = ACapture->GetChannel();
    if (ACapture->FAcquisition) Assign(ACapture->FAcquisition);
    const TKyrModel& model = *Driver->Model;
    // The type is checked against 32 before it is used as a shift count. Types outside the model's
    // mask keep the count and sum taken over from the trace.
    if (DumpType < 32 && ((model.BlockMask >> DumpType) & 1) != 0) {
        double b = ACapture->FFactor;
        // These types read with decimation 1, so the count grows by the old decimation, which must
        // be used before it is reset: 1000 samples at decimation 4 become 4000 at a factor of 1.
        if ((DumpType == 0 || DumpType == 5) && GetDecimation() > 1) {
            b *= GetDecimation();
            SetDecimation(1);
        }
        SetCount(RoundToInt(ACapture->FCount * b));
        SetSumCount(ACapture->FSumCount);
    }
}

void TKyrDumpDS::Program() {
    TKyrRegister& r = Registers();
    const TKyrModel& model = *Driver->Model;
    // The mask keeps the index within 0 to 7 for any dump type.
    r.SetValue(9, model.BlockMap[DumpType & 7]);
    r.SetValue(29, TraceMode.ChannelMode);
    r.SetValue(10, Channel > 3 ? 128 : Channel);
    r.SetValue(11, GetSumCount());
    r.SetValue(12, GetDecimation() - GetSumCount());
    r.SetValue(13, BlockFrames);
    // Read calls Program for every block, but the start address goes out only once after
    // SetPosition; later blocks would otherwise send the same address again.
    if (PositionChanged) {
        r.SetValue(0, GetPosition());
        PositionChanged = 0;
    }
    ProgramGroup();
}

bool TKyrDumpDS::Paired() const {
    return TraceMode.ChannelMode == 3 && Channel < 2;
}

int32_t TKyrDumpDS::FrameValue(int64_t k) const {
    const int32_t size = SampleSize;
    // Frames lie one after another with their channels interleaved: with one-byte samples and two
    // channels, plane 1 of frame 10 is byte 21.
    const int64_t p = int64_t{size} * (k * Channels + Plane);
    if (k < 0 || size < 1 || p + size > static_cast<int64_t>(Data.size())) return 0;
    const uint8_t* bytes = Data.data() + p;
    if (Channel > 3) return bytes[0];
    if (DumpType == 2) return ScaleReadBackSum(bytes, static_cast<size_t>(size), GetSumCount());
    return ScaleReadBack(bytes, static_cast<size_t>(size));
}

int32_t TKyrDumpDS::GetSample(int32_t Index) const {
    if (Index < 0) return 0;
    int32_t value;
    if (Paired()) {
        const int32_t k = Index / 2;
        value = FrameValue(k);
        // An even index is a frame itself, an odd one the mean of two. With a count of 1000,
        // sample 7 averages frames 3 and 4, while sample 999 finds no frame after 499 and averages
        // that one with itself. The sum is taken in 64 bits so that it cannot overflow.
        if (Index & 1) {
            // The neighbour is never below k, whatever the count.
            const int32_t next = std::max(std::min(k + 1, GetCount() / 2 - 1), k);
            value = static_cast<int32_t>((int64_t{value} + FrameValue(next)) / 2);
        }
    } else {
        value = FrameValue(Index);
    }
    // Logic words are bit patterns: only analog values change sign.
    if ((Index & 1) && Channel <= 3 && NegateOdd()) value = -value;
    return value;
}

void TKyrDumpDS::GetSamples(int32_t First, int32_t Count, int32_t* Out) const {
    // The kind of conversion is chosen once for the whole range instead of per sample. Paired
    // samples need two frames each, and a negative First mixes zeros with real samples, so both go
    // through GetSample.
    const int32_t size = SampleSize;
    // Every dump type has samples of one or two bytes.
    if (Paired() || size < 1 || size > 2 || First < 0 || Count <= 0) {
        TKyrDump::GetSamples(First, Count, Out);
        return;
    }
    const int64_t step = int64_t{size} * Channels;
    const int64_t p = int64_t{size} * (int64_t{First} * Channels + Plane);
    // Two-byte logic samples yield only their first byte but are converted with Size 2, so that a
    // sample cut off at the end of Data reads as 0, just as in FrameValue.
    int32_t n;
    if (Channel > 3 && size == 1)
        n = ConvertSamples<1>(Data, p, step, Count, Out, RawByte);
    else if (Channel > 3)
        n = ConvertSamples<2>(Data, p, step, Count, Out, RawByte);
    else if (size == 1)
        n = ConvertSamples<1>(Data, p, step, Count, Out, OffsetByte);
    else if (DumpType == 2)
        n = ConvertSamples<2>(Data, p, step, Count, Out, TWordSum(GetSumCount()));
    else
        n = ConvertSamples<2>(Data, p, step, Count, Out,
                              [](const uint8_t* b) { return ScaleReadBack(b, 2); });
    if (Channel <= 3 && NegateOdd()) NegateOddSamples(First, n, Out);
}

// ---- older generation

void TKyrDumpLegacy::SetAction(uint8_t Index) {
    TKyrDump::SetAction(Index);
    // The action alone decides the frame layout here; the plane is limited again because the
    // second channel may have gone.
    Channels = Index == akDumpMode3 ? 2 : 1;
    SetPlane(Plane);
}

void TKyrDumpLegacy::SetBase(int32_t Value) {
    // The limit depends on the decimation at the time of the call, so the decimation has to be set
    // first, as Setup does.
    Base = std::clamp(Value, 0, std::max(GetDecimation() - 1, 0));
}

int32_t TKyrDumpLegacy::ReadFrames(int32_t n) const {
    if (ActionIndex != akDumpMode3) return n;
    return static_cast<int32_t>(std::min<int64_t>(int64_t{n} * Stride, INT32_MAX));
}

void TKyrDumpLegacy::Setup(TKyrCapture* ACapture) {
    TKyrDump::Setup(ACapture);
    Channel = ACapture->GetChannel();
    Stride = 1;
    // Types above 4 take over nothing from the trace beyond the inherited setup and the channel.
    if (DumpType > 4) return;
    TKyrShot* trace = Trace();
    if (trace) Assign(trace);
    const TKyrModel& model = *Driver->Model;
    if (DumpType == 0) {
        double e = ACapture->FFactor;
        if (GetDecimation() > 1) {
            e *= GetDecimation();
            SetDecimation(1);
        }
        SetCount(RoundToInt(ACapture->FCount * e));
        SetSumCount(ACapture->FSumCount);
        return;
    }
    // From here on the trace's sample size serves as the decimation of the read; with a size of 1,
    // or without a trace, there is nothing to divide up.
    const int32_t size = trace ? trace->GetSampleSize() : 1;
    if (size == 1) {
        SetCount(RoundToInt(ACapture->FCount * ACapture->FFactor));
        SetSumCount(ACapture->FSumCount);
        return;
    }
    RawRate = std::trunc(size * GetRate());
    SetDecimation(size);
    SetBase(RoundToInt(model.InputSetup->DelayConstant));
    // Taken from the limited Base, so sum is at least 1 here, even when the delay exceeds the
    // decimation.
    int32_t sum = GetDecimation() - Base;
    SetCount(RoundToInt(ACapture->FCount * ACapture->FFactor));
    // Example with size 10 and a delay of 1: Base is 1 and sum 9. In these modes sum drops to 3,
    // and a selected channel other than the primary one moves Base to 1 + 2 * 3 = 7. Type 1 then
    // takes the last position, 7 + 3 - 1 = 9, with a sum count of 1; the other types keep Base 7
    // with a sum count of 3.
    if (Mode == 8 || Mode == 9) {
        sum /= 3;
        const TKyrAnalog* analog = ACapture->FAnalog;
        if (analog && analog->GetSelected() == ACapture->FBufferIndex &&
            analog->GetSelected() != analog->GetPrimary())
            SetBase(Base + 2 * sum);
    }
    if (DumpType == 1) {
        SetBase(Base + sum - 1);
        SumCount = 1;
    } else {
        SetSumCount(sum);
    }
}

TKyrClockRate TKyrDumpLegacy::ClockEntry() const {
    // The clock the trace was programmed with; the driver's own without a trace.
    const TKyrClock* clock = Driver->Clock;
    const auto* trace = dynamic_cast<const TKyrTrace*>(Driver->Capture->FAcquisition);
    if (trace && trace->Clock) clock = trace->Clock;
    // Without any clock a default entry is returned, so callers need no null check.
    return clock ? clock->GetRecord() : TKyrClockRate{};
}

void TKyrDumpLegacy::ProgramTypeOne() {
    TKyrRegister& r = Registers();
    // Uses the entry of type 1 whatever DumpType is, replacing the field that Program may have
    // written just before.
    r.SetField(9, 0, Driver->Model->BlockMap[1], 4);
    r.SetValue(11, 1);
    r.SetValue(12, 1);
    r.SetValue(13, BlockFrames);
}

void TKyrDumpLegacy::Program() {
    TKyrRegister& r = Registers();
    const TKyrModel& model = *Driver->Model;
    const auto has = [&model](int Member) { return model.Capabilities.test(Member); };
    const TKyrAnalog* analog = Capture ? Capture->FAnalog : nullptr;
    const uint8_t mode = Capture ? Capture->FMode : 0;
    // A local copy, so that the extra step below neither changes Position nor adds up from block
    // to block.
    int32_t position = GetPosition();
    if (ActionIndex == akDump) r.SetField(9, 0, model.BlockMap[DumpType & 7], 4);
    if (analog && analog->GetMode() == 1) {
        r.SetRegisterFlag(9, 4, true);
        bool advance = false;
        const TKyrAcquire* acquisition = Capture->FAcquisition;
        if (mode == 1 && has(6) && acquisition && acquisition->Mode == 0) {
            const TKyrClockRate entry = ClockEntry();
            // The condition as a whole picks the channel: a factor of at most 4 at a rate above
            // 1e6 advances channel 0, anything else channel 1.
            advance = entry.Factor <= 4 && entry.Rate > 1e6 ? Channel == 0 : Channel == 1;
        } else if (mode == 1) {
            const int32_t trigger = analog->GetTriggerChannel();
            const bool none = trigger < 0 || trigger > 3;
            // With a trigger channel from 0 to 3 every other channel advances; without one,
            // channel 1 does.
            advance = none ? Channel == 1 : trigger != Channel;
        } else if (has(7)) {
            // With a factor of 4 all channels but 1 advance, with any other factor only channel 1.
            advance = (Channel == 1) == (ClockEntry().Factor != 4);
        }
        if (advance) ++position;
        if (model.Index == 16 && DumpType == 0) ProgramTypeOne();
    } else if (model.ModelFlag && mode == 3) {
        ProgramTypeOne();
        if (Capture->FReadMode == 2) ++position;
    } else {
        r.SetRegisterFlag(9, 4, false);
    }
    if (PositionChanged) {
        r.SetValue(0, position);
        PositionChanged = 0;
    }
    r.SetValue(8, BlockFrames);
    r.SetValue(30, -ClockEntry().Factor);
    // Logic channels share the value 128; an analog channel is sent as 0 as soon as the analog
    // mode is not 0.
    if (has(15))
        r.SetValue(10, Channel >= 4 ? 128 : analog && analog->GetMode() != 0 ? 0 : Channel);
    ProgramGroup();
}

bool TKyrDumpLegacy::Scaled() const {
    return (ActionIndex == akDump && Capture && Capture->FReadMode == 2) ||
           (ActionIndex == akDumpMode3 && Plane == 1);
}

int64_t TKyrDumpLegacy::SampleIndex(int64_t j) const {
    // With Stride 2, two channels, Channel 1 and Plane 1, sample 3 is byte 1 + 2 * 2 * 3 + 2 = 15.
    // The last term skips the first stride for channels other than 0.
    return Plane + int64_t{Stride} * Channels * j + (Stride != 1 && Channel != 0 ? Stride : 0);
}

int32_t TKyrDumpLegacy::GetSample(int32_t Index) const {
    const int32_t b = Index < 0 ? -1 : ByteAt(SampleIndex(Index));
    if (b < 0) return 0;
    if (!Scaled()) return b;
    const int32_t v = ScaleOffsetByte(static_cast<uint8_t>(b));
    return (Index & 1) && NegateOdd() ? -v : v;
}

void TKyrDumpLegacy::GetSamples(int32_t First, int32_t Count, int32_t* Out) const {
    // From First -2, five samples are two zeros and samples 0 to 2; ConvertSamples would see a
    // negative byte index and give zeros throughout.
    if (First < 0 || Count <= 0) {
        TKyrDump::GetSamples(First, Count, Out);
        return;
    }
    const int64_t p = SampleIndex(First);
    const int64_t step = int64_t{Stride} * Channels;
    // Unscaled bytes are never negated, as in GetSample.
    if (!Scaled()) {
        ConvertSamples<1>(Data, p, step, Count, Out, RawByte);
        return;
    }
    const int32_t n = ConvertSamples<1>(Data, p, step, Count, Out, OffsetByte);
    if (NegateOdd()) NegateOddSamples(First, n, Out);
}

// ---- bursts

TKyrDumpBurst::TKyrDumpBurst(TComponent* Owner, TKorvane* ADriver, uint8_t ADumpType)
    : TKyrDumpLegacy(Owner, ADriver, 0, akDump), BurstType(ADumpType) {}

void TKyrDumpBurst::AfterConstruction() {
    TKyrDumpLegacy::AfterConstruction();
    // The inherited step has just set the type to the 0 passed by the constructor, so the real
    // type must be stored after it.
    DumpType = BurstType;
    ApplyType();
}

void TKyrDumpBurst::SetAction(uint8_t Index) {
    TKyrDumpLegacy::SetAction(Index);
    // The inherited setter derives Channels from the action, which would break the layout of types
    // 2 to 4, so the type's own is put back. Type 1 keeps what the action gave.
    ApplyType();
}

void TKyrDumpBurst::ApplyType() {
    if (BurstType == 2) {
        SetSampleSize(2);
        Channels = 1;
    } else if (BurstType == 3 || BurstType == 4) {
        SetSampleSize(1);
        Channels = 2;
    }
    SetPlane(Plane);
}

void TKyrDumpBurst::Program() {
    TKyrDumpLegacy::Program();
    TKyrRegister& r = Registers();
    // Must follow the inherited Program, which may have written 1 to registers 11 and 12 for a
    // type-1 read. With decimation 10 and a sum count of 9, register 12 gets 1.
    r.SetValue(11, GetSumCount());
    r.SetValue(12, GetDecimation() - GetSumCount());
    r.SetValue(13, BlockFrames);
}

int32_t TKyrDumpBurst::GetSample(int32_t Index) const {
    const int32_t b = Index < 0 ? -1 : ByteAt(int64_t{Index} * Channels + Plane);
    if (b < 0) return 0;
    if (!Capture || Capture->FReadMode != 2) return b;
    const int32_t v = ScaleOffsetByte(static_cast<uint8_t>(b));
    // Only frames of a single channel change sign at odd indices; interleaved pairs keep theirs.
    return (Index & 1) && (Channels & 1) && NegateOdd() ? -v : v;
}

void TKyrDumpBurst::GetSamples(int32_t First, int32_t Count, int32_t* Out) const {
    if (First < 0 || Count <= 0) {
        TKyrDump::GetSamples(First, Count, Out);
        return;
    }
    const int64_t p = int64_t{First} * Channels + Plane;
    if (!Capture || Capture->FReadMode != 2) {
        ConvertSamples<1>(Data, p, Channels, Count, Out, RawByte);
        return;
    }
    const int32_t n = ConvertSamples<1>(Data, p, Channels, Count, Out, OffsetByte);
    if ((Channels & 1) && NegateOdd()) NegateOddSamples(First, n, Out);
}

int32_t TKyrDumpBurstSum::GetSample(int32_t Index) const {
    // Type 2 has one channel per frame, so neither Plane nor Channels enters the index, and no
    // sample is negated.
    const int64_t size = SampleSize;
    const int64_t p = int64_t{Index} * size;
    if (Index < 0 || size < 1 || size > 4 || p + size > static_cast<int64_t>(Data.size())) return 0;
    return ScaleReadBackSum(Data.data() + p, static_cast<size_t>(size), GetSumCount());
}

void TKyrDumpBurstSum::GetSamples(int32_t First, int32_t Count, int32_t* Out) const {
    // The block conversion handles two-byte sums only; other sizes go through GetSample, which
    // takes 1 to 4 bytes.
    if (First < 0 || Count <= 0 || SampleSize != 2) {
        TKyrDump::GetSamples(First, Count, Out);
        return;
    }
    ConvertSamples<2>(Data, int64_t{First} * 2, 2, Count, Out, TWordSum(GetSumCount()));
}

TKyrDump* CreateDump(TComponent* Owner, TKorvane* Driver, uint8_t ActionIndex, uint8_t DumpType) {
    if (Driver->Model->Capabilities.test(KyrNewerGeneration))
        return Make<TKyrDumpDS>(Owner, Driver, DumpType, ActionIndex);
    // The burst classes always read with akDump, so ActionIndex does not reach them. Any type
    // outside 1 to 4 becomes a plain read of type 0.
    switch (DumpType) {
    case 1:
    case 3:
    case 4:
        return Make<TKyrDumpBurst>(Owner, Driver, DumpType);
    case 2:
        return Make<TKyrDumpBurstSum>(Owner, Driver, DumpType);
    default:
        return Make<TKyrDumpLegacy>(Owner, Driver, 0, ActionIndex);
    }
}
