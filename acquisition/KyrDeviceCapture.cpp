/*
 * Copies a capture result into the device's table of channels. The device's Assign fills row 1
 * with the trigger windows and row 0 with the captured trace, selecting the row before it assigns
 * channels. Each channel hands the result to its frame, which takes the input's scaling, and to
 * its samples, which choose the data slots. FillPlanes finally converts the integers of those
 * slots into doubles.
 */
#include "acquisition/KyrDeviceCapture.h"

#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrAssign.h"
#include "acquisition/KyrRequest.h"
#include "acquisition/KyrScale.h"
#include "acquisition/KyrTime.h"
#include "kernel/Rounding.h"
#include "models/KyrModel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace {

constexpr int32_t LogicColumn = 4;
constexpr int NoSlot = -1;
// Analog values are fractions of the input range (value unit 1); logic values are 1 or 0.
constexpr double AnalogScale = 1.0 / (1 << SampleBits);

bool IsPending(const TKyrResult& Result, int32_t Bit) {
    // Bits outside 0 to 31 count as not pending, since shifting by them would be undefined.
    return Bit >= 0 && Bit < 32 && ((Result.FPending >> Bit) & 1u) != 0;
}

const TKyrSlotData& SlotOf(const TKyrResultData& Result, int Slot) {
    // NoSlot must be filtered out before this call, as -1 would become a huge index.
    return Result.FData[static_cast<size_t>(Slot)];
}

// Kept apart from the bookkeeping so that each loop is a plain vectorisable pass.
void ScaleAnalog(const int32_t* Source, double* Target, size_t Count) {
    for (size_t i = 0; i < Count; ++i)
        Target[i] = Source[i] * AnalogScale;
}

void ExtractBit(const int32_t* Source, double* Target, size_t Count, int Bit) {
    for (size_t i = 0; i < Count; ++i)
        Target[i] = static_cast<double>((Source[i] >> Bit) & 1);
}

// The offset of the first request sample from the start of the delayed window, in request
// samples, at the zoomed Rate.
int64_t StartOffset(const TKyrResultData& Result, double Rate, int32_t Count, int64_t Skip) {
    int64_t p = TruncToInt(Rate * Result.FPreTrigger);
    int64_t q = TruncToInt(Rate * Result.FPosition);
    // The spare length of the zoomed window beyond the samples requested.
    const int64_t e = TruncToInt(Result.FSize * Result.FZoom - Count);
    const int64_t offset = Result.FOffset;
    int64_t k = offset;
    // Without device pre-trigger the start cannot lie before the trigger: offset 150 with p 100
    // gives 50, and offset 30 gives 0, each plus Skip.
    if (!Result.FDevicePreTrigger) {
        k = std::max<int64_t>(offset - p, 0);
        q = 0;
        p = 0;
    }
    // The position lies before the window by more than the offset makes up. With zoom 1, q -50 and
    // offset 10, a spare length of 20 leaves q at -30 and k at 0, while one of 80 sets q to 0 and
    // keeps k at 10.
    if (q < 0 && offset < -q * Result.FZoom) {
        if (q + e < 1) {
            q += e;
            k = 0;
        } else {
            q = 0;
        }
    }
    // Together with the return this yields the larger of offset and q, less p: for q 40, offset
    // 100 gives 100 - p and offset 20 gives 40 - p.
    if (q > 0) k = std::max<int64_t>(offset - q, 0);
    return k - p + q + Skip;
}

} // namespace

void TKyrDeviceCapture::AfterConstruction() {
    // The base makes the time object first. The table then holds nothing but TKyrChannelCapture
    // objects, which the static_cast in Assign relies on.
    TKyrDevice::AfterConstruction();
    for (int32_t row = 0; row < RowCount; ++row) {
        Channels.emplace_back();
        for (int32_t column = 0; column < ColumnCount; ++column)
            Channels.back().push_back(Make<TKyrChannelCapture>(this, row, column));
    }
}

TKyrTime* TKyrDeviceCapture::NewTime() {
    return Make<TKyrTimeCapture>(this);
}

// Tells whether a column of row 0 has data in this result. In mode 2 that is only the buffer's own
// column, 0 or 1.
bool TKyrDeviceCapture::IsCaptured(const TKyrResultData& Result, int32_t Column) {
    if (Result.FMode == 2) return (Column == 0 || Column == 1) && Column == Result.FBufferIndex;
    if (Result.FMode >= 3 && Result.FMode <= 5 && Column >= LogicColumn) {
        // Without a model or capability 15, every logic column counts. Otherwise the columns are
        // folded in eights before the comparison: 4 to 11 become 4, and 12 becomes 5.
        if (!Result.FModel || !Result.FModel->Capabilities[15]) return true;
        // Such models capture the logic port as one channel.
        Column = LogicColumn + (Column - LogicColumn) / 8;
    }
    return Column == Result.GetChannel();
}

void TKyrDeviceCapture::Assign(const TComponent* Source) {
    auto* result = dynamic_cast<const TKyrResultData*>(Source);
    // KyrAssignError must not return, because the result is used straight afterwards.
    if (!result) KyrAssignError(Source);
    auto assign = [&](int32_t Column) {
        static_cast<TKyrChannelCapture*>(GetChannel(Column))->Assign(result);
    };
    if (result->FTime) Time->Assign(result->FTime);
    // Row 1 takes just the trigger's channel on the analog side, but all logic columns, because
    // one pending bit and one slot serve the whole logic port.
    if (result->FPending != 0) {
        SetRow(1);
        if (!SlotOf(*result, 9).empty() && result->FAnalog) {
            const int32_t trigger = result->FAnalog->GetTriggerChannel();
            if (trigger >= 0 && trigger < LogicColumn && IsPending(*result, trigger))
                assign(trigger);
        }
        if (!SlotOf(*result, 10).empty() && IsPending(*result, LogicColumn))
            for (int32_t c = LogicColumn; c < ColumnCount; ++c)
                assign(c);
    }
    // Also leaves row 0 selected for whoever uses the device next.
    SetRow(0);
    for (int32_t c = 0; c < ColumnCount; ++c)
        if (IsCaptured(*result, c)) assign(c);
}

void TKyrChannelCapture::Assign(const TComponent* Source) {
    auto* result = dynamic_cast<const TKyrResultData*>(Source);
    if (!result) KyrAssignError(Source);
    Present = Index < 13 && IsPending(*result, Index) ? 1 : 0;
    Enabled = Present != 0;
    Frame->Assign(result);
    Samples->Assign(result);
    Flags = result->FTimeSteps;
    // Comes last, when the frame, samples and flags all belong to the new result.
    Changed();
}

TKyrFrame* TKyrChannelCapture::NewFrame() {
    return Make<TKyrFrameCapture>(this);
}

TKyrSample* TKyrChannelCapture::NewSamples() {
    return Make<TKyrSampleCapture>(this);
}

void TKyrFrameCapture::Assign(const TComponent* Source) {
    auto* result = dynamic_cast<const TKyrResult*>(Source);
    if (!result) {
        TKyrFrame::Assign(Source);
        return;
    }
    const int32_t c = Channel ? Channel->GetIndex() : -1;
    const TKyrInput* input = nullptr;
    int32_t channel = c;
    // Analog inputs are addressed by column, logic inputs by column less 4, with the shared logic
    // bit deciding for all of them.
    if (c >= 0 && c < LogicColumn && IsPending(*result, c)) {
        input = result->FAnalog;
    } else if (c >= LogicColumn && IsPending(*result, LogicColumn)) {
        input = result->FLogic;
        channel = c - LogicColumn;
    }
    // With no pending input, the previous Factor, Offset and Range stay.
    if (!input) return;
    // The scale multiplies all three values: scale 10 with factor 0.5 gives a Factor of 5.
    const double s = input->GetScale(channel);
    Factor = s * input->GetFactor(channel);
    Offset = s * input->GetOffset(channel);
    Range = s * input->GetRange(channel);
}

void TKyrSampleCapture::Assign(const TComponent* Source) {
    auto* result = dynamic_cast<const TKyrResultData*>(Source);
    if (!result) {
        TKyrSample::Assign(Source);
        return;
    }
    const TKyrChannel* channel = GetFrame() ? GetFrame()->Channel : nullptr;
    if (!channel) return;
    if (channel->GetValue() == 1)
        AssignWindow(*result, channel->GetIndex());
    else
        AssignCaptured(*result, channel->GetIndex());
}

void TKyrSampleCapture::AssignWindow(const TKyrResultData& Result, int32_t Column) {
    const int slot = Column < LogicColumn ? 9 : 10;
    Rate = Result.FDetectorRate;
    SetDecimation(1);
    StartTime = 0;
    // The window is read around the trigger; the trace's skip does not apply to it.
    const size_t length = std::min<size_t>(SlotOf(Result, slot).size(), INT32_MAX);
    FillPlanes(Result, Column, {slot, NoSlot, NoSlot}, 0, static_cast<int32_t>(length));
}

void TKyrSampleCapture::AssignCaptured(const TKyrResultData& Result, int32_t Column) {
    const bool analog = Column < LogicColumn;
    double rate = Result.FRate * Result.FZoom;
    int32_t count = Result.FCount;
    // No decimation (0) is a ratio of 1.
    int32_t ratio = std::max(Result.FDecimation, 1);
    int64_t skip = std::max(Result.FSkip, 0);
    SetOverrange(Result.FOverrange != 0);
    SetStreamFlag(Result.FStreamFlag != 0);
    // Computed before the ratio is applied below, because StartOffset counts request samples at
    // the zoomed rate.
    const int64_t k = StartOffset(Result, rate, count, skip);
    StartTime = Result.GetDelay() + (rate > 0 ? static_cast<double>(k) / rate : 0.0);

    const int full = analog ? 0 : 5;
    int slots[PlaneCount] = {NoSlot, NoSlot, NoSlot};
    // Full-rate data wins over decimated data. With ratio 4, a rate of 1000, count 100 and skip 10
    // become 4000, 400 and 40; the ratio then drops to 1, so the two extra planes stay unused.
    if (!SlotOf(Result, full).empty()) {
        // Samples at the device rate: the ratio's samples per request sample.
        slots[0] = full;
        rate *= ratio;
        count = TruncToInt(static_cast<double>(count) * ratio);
        skip = TruncToInt<int64_t>(static_cast<double>(skip) * ratio);
        ratio = 1;
    } else if (analog) {
        slots[0] = SlotOf(Result, 1).empty() ? 2 : 1;
    } else {
        slots[0] = 6;
    }
    // Only decimated data has second and third planes. The slot order differs: 3 then 4 for
    // analog, 8 then 7 for logic.
    if (ratio > 1) {
        slots[1] = analog ? 3 : 8;
        slots[2] = analog ? 4 : 7;
    }
    Rate = rate;
    SetDecimation(ratio);
    FillPlanes(Result, Column, slots, skip, count);
}

void TKyrSampleCapture::FillPlanes(const TKyrResultData& Result, int32_t Column,
                                   const int (&Slots)[PlaneCount], int64_t Skip, int32_t Wanted) {
    // Skip must not be negative, or the cast would turn it into a huge number; the callers pass 0
    // or a clamped value.
    const auto skip = static_cast<size_t>(Skip);
    size_t n = static_cast<size_t>(std::max(Wanted, 0));
    // The shortest slot in use limits all planes, so they stay equally long: wanting 100 after a
    // skip of 10 from lengths 105 and 200 gives 95. A skip past the end gives 0.
    for (int slot : Slots)
        if (slot != NoSlot) {
            const size_t length = SlotOf(Result, slot).size();
            n = std::min(n, length > skip ? length - skip : 0);
        }
    const auto count = static_cast<int32_t>(n);
    const bool analog = Column < LogicColumn;
    for (int p = 0; p < PlaneCount; ++p) {
        const int slot = Slots[p];
        TKyrData* plane = GetPlane(p);
        plane->SetRate(Rate);
        plane->SetStartTime(StartTime);
        // A plane this frame does not fill keeps its storage but no values.
        plane->SetCount(slot == NoSlot ? 0 : count);
        // Leaving here when n is 0 also avoids forming a source pointer beyond the end of a short
        // slot.
        if (slot == NoSlot || n == 0) continue;
        const int32_t* source = SlotOf(Result, slot).data();
        // Logic columns share one word per sample, and each takes its bit within a group of eight:
        // column 13 reads bit 1.
        if (analog)
            ScaleAnalog(source + skip, plane->EditValues(), n);
        else
            ExtractBit(source + skip, plane->EditValues(), n, FloorMod(Column - LogicColumn, 8));
    }
    Count = count;
}
