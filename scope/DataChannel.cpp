/*
 * Delivers a channel's frame either as it came or converted to the rate of a display grid. The
 * data-side channel's callback enters Changed, which counts the frame, drops the old grid and
 * signals; a reader may then set a grid rate and fetch samples or a record. SetResampleRate fixes
 * the point count, and GetSamples reduces or interpolates to that count. TSourceChannel supplies
 * the raw planes, rate and count, with neutral values when it has no data channel.
 */
#include "scope/DataChannel.h"

#include "acquisition/KyrChannel.h"
#include "acquisition/KyrDevice.h"
#include "acquisition/KyrRecord.h"
#include "acquisition/KyrTime.h"
#include "acquisition/KyrVector.h"
#include "kernel/Rounding.h"
#include "scope/Resample.h"

#include <algorithm>
#include <cmath>

void TDataChannel::Create(TComponent* Owner, int32_t AIndex) {
    TChannel::Create(Owner, AIndex);
    Record = Make<TKyrRecordData>(this);
}

void TDataChannel::Changed(TKyrActor*) {
    ++Record->Index;
    // Also clears Cache, so it must come before the signal: a receiver asking for an envelope
    // would otherwise get one reduced from the previous frame.
    SetResampleRate(0);
    Signal(SignalsChange() ? Kind : DefaultEvent, true);
}

int32_t TDataChannel::GetCount() const {
    return IsResampling() ? ResampleCount : GetDataCount();
}

double TDataChannel::GetRate() const {
    return IsResampling() ? ResampleRate : GetDataRate();
}

// Grid points per sample: 1 MS/s shown at 250 kS/s gives 0.25.
double TDataChannel::GetResampleRatio() const {
    return IsResampling() ? GetRate() / GetDataRate() : 1.0;
}

void TDataChannel::SetResampleRate(double Rate) {
    const double dataRate = GetDataRate();
    // A data rate of 0 has no time scale to resample from.
    const bool usable = std::isfinite(Rate) && Rate > 0 && std::isfinite(dataRate) &&
                        dataRate > 0 && Rate != dataRate;
    ResampleRate = usable ? Rate : 0.0;
    const int32_t dataCount = GetDataCount();
    ResampleCount = std::clamp(dataCount, 0, MaxPoints);
    Cache.clear();
    if (!IsResampling()) return;
    int32_t kind = GetDecimationKind();
    // Samples per grid point, the inverse of GetResampleRatio.
    const double q = dataRate / ResampleRate;
    if (q > 1)
        kind = 0;
    else if (kind == 2 && q > 0.5)
        kind = 1;
    // Samples held back at the ends, since linear needs a following neighbour and cubic one before
    // and two after. 1000 samples at q = 0.25 stay cubic: 997 / 0.25 = 3988 points. At q = 2
    // nothing is held back, giving 500.
    const int32_t reserve = kind == 0 ? 0 : kind == 1 ? 1 : 3;
    // From the frame's own count: the count capped above would undercount a long frame.
    const int64_t n = int64_t{dataCount} - reserve;
    // The limit is tested before dividing, so a tiny q cannot overflow the integer. With 131072
    // points and q = 0.25 it is 32768 samples; a longer frame gets MaxPoints.
    if (n <= 0)
        ResampleCount = 0;
    else if (static_cast<double>(n) <= MaxPoints * q)
        ResampleCount = TruncToInt(static_cast<double>(n) / q);
    else
        ResampleCount = MaxPoints;
}

// The 0.5 limit must match the one in SetResampleRate, whose count leaves room for this kind's
// neighbours. A ratio of 0.25 stays cubic, 0.67 becomes linear.
int32_t TDataChannel::InterpolationKind() const {
    const int32_t kind = GetDecimationKind();
    return kind == 2 && GetDataRate() / GetRate() > 0.5 ? 1 : kind;
}

double TDataChannel::ResampleDelay() const {
    return IsResampling() && InterpolationKind() == 2 ? 1 / GetDataRate() : 0.0;
}

// The reference points to the raw plane or to this index's buffer, which the next resampled
// request for the same index overwrites. Two or more samples per grid point are reduced to an
// average, minimum or maximum; anything denser is interpolated from the plane itself.
const std::vector<double>& TDataChannel::GetSamples(int32_t Index) {
    const std::vector<double>& x = GetDataPlane(Index);
    const bool reduce = IsResampling() && GetResampleRatio() <= 0.5;
    // A reduction of plane 0 reads the plane itself; the cache is taken when an envelope needs it.
    if (Index == 0 && !reduce) Cache = x;
    if (!IsResampling()) return x;
    if (Index < 0 || Index > 2) return NoSamples;
    std::vector<double>& out = Resampled[static_cast<size_t>(Index)];
    if (reduce) {
        constexpr TReduction kinds[] = {TReduction::Average, TReduction::Minimum,
                                        TReduction::Maximum};
        // The envelopes come from the raw samples of this frame, also when asked for first.
        if (Index > 0 && Cache.empty()) Cache = GetDataPlane(0);
        // Planes 1 and 2 are reduced from raw plane 0, not from their own data. If there are no
        // raw samples, the plane asked for is interpolated instead.
        const std::vector<double>& raw = Index == 0 ? x : Cache;
        if (!raw.empty()) {
            ReduceSamples(raw, GetResampleRatio(), kinds[Index], GetCount(), Plan, out);
            return out;
        }
    }
    const int32_t kind = InterpolationKind();
    InterpolateSamples(x, kind == 2 ? 1 : 0, GetDataRate() / GetRate(), kind, GetCount(), out);
    return out;
}

// Each call refills the same Record, so a result is overwritten by the next request, even for
// another plane.
TKyrRecord* TDataChannel::GetRecord(int32_t Index) {
    return FillRecord(Index, *Record);
}

TKyrRecord* TDataChannel::FillRecord(int32_t Index, TKyrRecordData& Out) {
    Out.Type = static_cast<uint8_t>(Index);
    Out.Device = Device ? Device->Index : 0;
    Out.Channel = this->Index;
    Out.Stamp = GetStamp();
    Out.Trigger = GetTrigger();
    // Delay and rate describe the samples copied below: while resampling, they are those of the
    // grid.
    Out.Delay = GetDelay();
    Out.Rate = GetRate();
    Out.Factor = GetFactor();
    Out.Offset = GetOffset();
    Out.Range = GetRange();
    // The count is what the plane holds: a missing envelope gives an empty record, not zeros.
    const std::vector<double>& samples = GetSamples(Index);
    Out.Data.assign(samples.begin(), samples.end());
    Out.SetCount(static_cast<int32_t>(Out.Data.size()));
    return &Out;
}

void TSourceChannel::Create(TComponent* Owner, int32_t AIndex) {
    TDataChannel::Create(Owner, AIndex);
    SetKind(evChange);
    if (!DataChannel) return;
    // Index -1 is the request to take over the data channel's index; any other index is kept.
    if (AIndex == -1) SetIndex(DataChannel->GetIndex());
    DataChannel->SetOnChange([this](TKyrActor* Sender) { Changed(Sender); });
}

void TSourceChannel::Destroy() {
    // The callback captures this channel, and the data channel is not owned and may live on, so it
    // must be unhooked before the channel goes.
    if (DataChannel) DataChannel->SetOnChange(nullptr);
    TDataChannel::Destroy();
}

void TSourceChannel::Update(TActor* Sender, TActorEvent Event) {
    TDataChannel::Update(Sender, Event);
    if (Sender && Sender == Device && Event == evStatus) Signal(evStatus, false);
}

const std::vector<double>& TSourceChannel::GetDataPlane(int32_t I) const {
    const TKyrData* plane = DataChannel ? DataChannel->GetSamples()->FindPlane(I) : nullptr;
    return plane ? plane->GetValues() : NoSamples;
}

bool TSourceChannel::SignalsChange() const {
    return DataChannel && DataChannel->GetEnabled();
}
int32_t TSourceChannel::GetFlags() const {
    return DataChannel ? DataChannel->GetFlags() : 0;
}
// Cubic output begins at the second sample, so its start moves by one data period: 1 µs at 1 MS/s.
double TSourceChannel::GetDelay() const {
    return DataChannel ? DataChannel->GetStartTime() + ResampleDelay() : 0.0;
}
int32_t TSourceChannel::GetRow() const {
    return DataChannel ? DataChannel->GetValue() : 0;
}
double TSourceChannel::GetStamp() const {
    const TKyrTime* time = DataChannel ? DataChannel->GetTime() : nullptr;
    return time ? time->Stamp : 0.0;
}
int32_t TSourceChannel::GetTrigger() const {
    const TKyrTime* time = DataChannel ? DataChannel->GetTime() : nullptr;
    return time ? time->Count : 0;
}
double TSourceChannel::GetRange() const {
    return DataChannel ? DataChannel->GetFactor() : TDataChannel::GetRange();
}
double TSourceChannel::GetFactor() const {
    return DataChannel ? DataChannel->GetDecimation() : TDataChannel::GetFactor();
}
bool TSourceChannel::HasSamples() const {
    return DataChannel && TDataChannel::HasSamples();
}
bool TSourceChannel::IsOverrange() const {
    return DataChannel && DataChannel->GetOverrange();
}
bool TSourceChannel::GetStreamFlag() const {
    return DataChannel && DataChannel->GetStreamFlag();
}
// An exact comparison, and true without a data channel, unlike the other flags here.
bool TSourceChannel::IsOffsetAtRange() const {
    return !DataChannel || DataChannel->GetOffset() == DataChannel->GetRange();
}
// Differs from the stored Offset: 0.5 set here with 0.2 in the data channel gives 0.3.
double TSourceChannel::GetOffset() const {
    return Offset - (DataChannel ? DataChannel->GetOffset() : 0.0);
}
// The 0 given without a data channel also keeps SetResampleRate from turning resampling on.
double TSourceChannel::GetDataRate() const {
    return DataChannel ? DataChannel->GetSampleRate() : 0.0;
}
int32_t TSourceChannel::GetDataCount() const {
    return DataChannel ? DataChannel->GetSampleCount() : 0;
}
int32_t TSourceChannel::GetDecimationKind() const {
    return DataChannel ? DataChannel->GetKind() : TDataChannel::GetDecimationKind();
}
