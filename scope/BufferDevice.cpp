/*
 * Records another device's channels into a buffer and plays them back on the ticks of a clock.
 * While recording, a change of a followed channel copies its planes into the buffer. In replay, a
 * clock cycle publishes the current record's trigger as ReplayFrame and signals. The replay
 * channel that the current record belongs to then copies it and moves the buffer on, so the
 * channels, not the device, consume the frame. The control starts replay, picks a position or
 * clears the buffer through its state.
 */
#include "scope/BufferDevice.h"

#include "acquisition/KyrBuffer.h"
#include "acquisition/KyrRecord.h"
#include "kernel/Clock.h"

#include <algorithm>

void TBufferChannel::Create(TComponent* Owner, int32_t AIndex) {
    TDataChannel::Create(Owner, AIndex);
    Output = Make<TKyrRecordData>(this);
}

TKyrRecord* TBufferChannel::GetRecord(int32_t Index) {
    return FillRecord(Index, *Output);
}

// Planes 1 and 2 match record types 1 and 2, which TakeRecord sorts into MinPlane and MaxPlane.
const std::vector<double>& TBufferChannel::GetDataPlane(int32_t I) const {
    switch (I) {
    case 0:
        return Record->Data;
    case 1:
        return MinPlane;
    case 2:
        return MaxPlane;
    default:
        return NoSamples;
    }
}

double TBufferChannel::GetDelay() const {
    return Record->Delay + ResampleDelay();
}
double TBufferChannel::GetStamp() const {
    return Record->Stamp;
}
int32_t TBufferChannel::GetTrigger() const {
    return Record->Trigger;
}
// The stored factor belongs to the record's own samples; resampled ones report 1.
double TBufferChannel::GetFactor() const {
    return IsResampling() ? 1.0 : Record->Factor;
}
double TBufferChannel::GetDataRate() const {
    return Record->Rate;
}
int32_t TBufferChannel::GetDataCount() const {
    return Record->GetCount();
}

void TBufferChannel::SetResampleRate(double Rate) {
    TDataChannel::SetResampleRate(Rate == Record->Rate ? 0.0 : Rate);
}

void TReplayChannel::Update(TActor* Sender, TActorEvent Event) {
    auto* device = dynamic_cast<TBufferDevice*>(Sender);
    const bool own = device && device == Device;
    if (own && Event == evReset) device->Subscribe(this, true);
    TBufferChannel::Update(Sender, Event);
    if (!own) return;
    if (Event == evState) {
        // An emptied buffer must not leave the last frame standing in the channel.
        if (device->Buffer->GetCount() == 0) {
            Record->SetCount(0);
            MinPlane.clear();
            MaxPlane.clear();
            Cache.clear();
        }
        const int32_t state = device->State;
        // Other states, such as recording or replaying to the end, leave Enabled as it is, and
        // evEnable is signalled only on a real change.
        const bool enable = state == TBufferDevice::bsReplaying;
        const bool disable = state == TBufferDevice::bsIdle || state == TBufferDevice::bsStopped;
        if ((enable && !Enabled) || (disable && Enabled)) {
            Enabled = enable;
            Signal(evEnable, false);
        }
    } else if (Event == evUpdate) {
        // With frame 7 holding channels 0 and 1, channel 0 takes its record and thereby makes
        // channel 1's current. Once both are taken the current trigger differs from ReplayFrame,
        // so nothing more is taken until the next cycle.
        const TKyrRecordData* current = device->Buffer->GetCurrent();
        if (!current || current->Trigger != device->ReplayFrame || current->Channel != Index)
            return;
        TakeRecord(*device);
        // A disabled channel still takes its record, since otherwise the buffer would not move on;
        // it just does not announce it.
        if (Record->IsComplete() && Enabled) device->Buffer->Notify(this, DefaultEvent);
    }
}

// The caller must have checked that there is a current record.
void TReplayChannel::TakeRecord(TBufferDevice& Owner) {
    TBuffer& buffer = *Owner.Buffer;
    const TKyrRecordData* taken = buffer.GetCurrent();
    // A main record starts a new frame, so envelopes of the previous one must not survive beside
    // it.
    if (taken->Type == 0) {
        MinPlane.clear();
        MaxPlane.clear();
    }
    // Copied before the buffer moves on. Resampling is switched off afterwards because the new
    // record brings its own rate.
    Record->Assign(taken);
    SetResampleRate(0);
    buffer.Next();
    // The envelopes of the same frame follow it; a short one is passed over unused.
    for (int i = 0; i < 2; ++i) {
        const TKyrRecordData* next = buffer.GetCurrent();
        // Another trigger, another channel or a repeated type starts a different group. Meeting
        // the same record again means there is nothing further to read.
        if (!next || next == taken || next->Trigger != taken->Trigger ||
            next->Channel != taken->Channel || next->Type == taken->Type)
            break;
        // Records of other types are stepped over without being stored.
        std::vector<double>* plane = next->Type == 1   ? &MinPlane
                                     : next->Type == 2 ? &MaxPlane
                                                       : nullptr;
        const auto count = static_cast<size_t>(Record->GetCount());
        if (plane && next->Data.size() >= count)
            plane->assign(next->Data.begin(),
                          next->Data.begin() + static_cast<std::ptrdiff_t>(count));
        buffer.Next();
    }
}

void TBuffer::Create(TComponent* Owner, int32_t AIndex) {
    TActor::Create(Owner, AIndex);
    Data = Make<TKyrBuffer>(this, Index);
}

int32_t TBuffer::GetCount() const {
    return Data->GetCount();
}
int32_t TBuffer::GetCapacity() const {
    return Data->GetCapacity();
}
void TBuffer::SetCapacity(int32_t C) {
    Data->SetCapacity(C);
}
TKyrRecordData* TBuffer::GetCurrent() const {
    return Data->GetCurrent();
}
TKyrRecordData* TBuffer::Next() {
    return Data->Next();
}
void TBuffer::SetPosition(int32_t P) {
    Data->SetPosition(P);
}
int32_t TBuffer::GetPosition() const {
    return Data->GetPosition();
}
bool TBuffer::Add(const TKyrRecord* Record) {
    return Data->Add(Record) == 1;
}

bool TBuffer::AddChannel(TChannel* Channel) {
    if (!Channel) return false;
    bool added = false;
    // Add stands left of the || so that it runs for each plane; the other way round, the first
    // success would skip the rest.
    for (int32_t plane = 0; plane < 3; ++plane)
        added = Add(Channel->GetRecord(plane)) || added;
    return added;
}

void TBuffer::Pop() {
    Data->MoveToSpare(1);
}
void TBuffer::Clear() {
    Data->Clear();
}
// A full buffer whose position has moved off the start does not count as full.
bool TBuffer::IsFull() const {
    return GetCount() == GetCapacity() && GetPosition() == 0;
}

void TBufferDevice::Create(TComponent* Owner, int32_t AIndex) {
    TVirtualDevice::Create(Owner, AIndex);
    Buffer = Make<TBuffer>(this, Index);
    // Room for one frame with three planes per channel: 12 records for four channels.
    Buffer->SetCapacity(3 * GetChannelCount());
}

// Only the step from a positive count to 0 disables the device. A count already at 0 stays there
// when lowered, so 0 works as no limit. Recording lowers it once per channel added, replay once
// per cycle.
void TBufferDevice::SetReplayCount(int32_t N) {
    N = std::max(N, 0);
    if (ReplayCount > 0 && N == 0 && Enabled) {
        Enabled = false;
        Signal(evEnable, false);
    }
    ReplayCount = N;
}

void TBufferDevice::Update(TActor* Sender, TActorEvent Event) {
    auto* clock = dynamic_cast<TClock*>(Sender);
    auto* channel = dynamic_cast<TChannel*>(Sender);
    const bool pacing = clock && clock->Index == ClockIndex;
    // Excluding its own channels keeps the device from recording what it replays.
    const bool followed = channel && channel->Device && channel->Device != this &&
                          channel->Device->Index == FollowedDevice;
    if (Event == evReset && (pacing || followed)) Sender->Subscribe(this, true);
    TVirtualDevice::Update(Sender, Event);
    if (followed && Event == evChange && State == bsRecording) {
        if (Buffer->AddChannel(channel)) {
            Signal(DefaultEvent, true);
            SetReplayCount(ReplayCount - 1);
        }
    } else if (pacing && Event == evUpdate && clock->Cycle) {
        Replay();
    } else if (auto* control = dynamic_cast<TBufferControl*>(Sender);
               control && control->Index == Index && Event == evState) {
        switch (control->State) {
        case TBufferControl::bcReplay:
            // With nothing to replay it goes straight to stopped, not waiting for a clock cycle.
            SetState(Buffer->GetCount() == 0 ? bsStopped : bsReplayToEnd, false);
            break;
        case TBufferControl::bcShowFrame:
            Buffer->SetPosition(control->GetFrame());
            Signal(evPoint, false);
            break;
        case TBufferControl::bcClear:
            if (Buffer->GetCount() > 0) {
                Buffer->Clear();
                Signal(DefaultEvent, true);
            }
            break;
        default:
            break;
        }
    }
}

void TBufferDevice::Replay() {
    // Replay to the end runs even while the device is disabled.
    if (!((State == bsReplaying && Enabled) || State == bsReplayToEnd)) return;
    // A record for a channel this device does not have would hold replay up for good.
    const int32_t channels = GetChannelCount();
    // Bounded by the count, so a buffer holding only such records cannot loop forever.
    for (int32_t i = Buffer->GetCount(); i > 0; --i) {
        const TKyrRecordData* current = Buffer->GetCurrent();
        if (!current || (current->Channel >= 0 && current->Channel < channels)) break;
        Buffer->Next();
    }
    // Must be set before the signal, because the channels compare their record with it. An empty
    // buffer keeps the last value.
    if (const TKyrRecordData* current = Buffer->GetCurrent()) ReplayFrame = current->Trigger;
    SetReplayCount(ReplayCount - 1);
    Signal(DefaultEvent, true);
    // Tested after the signal, during which the channels move the buffer on.
    if (State == bsReplayToEnd && Buffer->GetCount() == 0) SetState(bsStopped, false);
}

// Without frames the upper bound would be -1, below the lower one, which std::clamp does not
// allow. Frame 9 with 4 held gives 3.
int32_t TBufferControl::GetFrame() const {
    return FrameCount > 0 ? std::clamp(Frame, 0, FrameCount - 1) : 0;
}

void TBufferControl::Update(TActor* Sender, TActorEvent Event) {
    auto* device = dynamic_cast<TBufferDevice*>(Sender);
    const bool own = device && device->Index == Index;
    if (own && Event == evReset) device->Subscribe(this, true);
    TRobot::Update(Sender, Event);
    // This counts records, so one channel with both envelopes adds three.
    if (own && (Event == evUpdate || Event == evState)) FrameCount = device->Buffer->GetCount();
}
