/*
 * Carries channel events and sample frames from devices to the views that read them. A source
 * recognises its channel by device index, channel index and row when that channel signals, keeps a
 * pointer to it and passes the event on. A select channel forwards property calls to the channel
 * its source holds, and a data view copies the part of that channel's frame inside its time
 * window. Sources do not own their channels, so a channel's evDeath must clear the pointer before
 * it is used again. Sample clocks and the device list stand apart from this path.
 */
#include "scope/Device.h"

#include "acquisition/KyrTime.h"
#include "acquisition/KyrVector.h"
#include "display/View.h"
#include "kernel/Rounding.h"

#include <algorithm>
#include <cmath>

namespace {

// Shared by TSource and TDataView, so the channel events a source passes on are the ones a view
// answers.
constexpr TEventMask ChannelEvents = EventMask({evChange, evUpdate, evEnable, evStatus, evRefresh});

} // namespace

// The owner's Device is copied once, so an owning actor must have its own set before it creates
// children. With any other owner Device stays null, which the channel methods test for.
void TDeviceActor::Create(TComponent* Owner, int32_t AIndex) {
    TActor::Create(Owner, AIndex);
    if (auto* device = dynamic_cast<TDevice*>(Owner))
        Device = device;
    else if (auto* actor = dynamic_cast<TDeviceActor*>(Owner))
        Device = actor->Device;
}

// Gives GetSamples something to return by reference when no channel is followed.
const std::vector<double> TChannel::NoSamples;

void TChannel::Create(TComponent* Owner, int32_t AIndex) {
    TDeviceActor::Create(Owner, AIndex);
    AcceptMask |= EventBit(evDeath);
}

bool TChannel::IsBusy() const {
    return Device && Device->IsBusy();
}

// Both a missing device and a device without a time object read as stamp 0.
double TChannel::GetStamp() const {
    const TKyrTime* time = Device ? Device->GetTime() : nullptr;
    return time ? time->Stamp : 0.0;
}

int32_t TChannel::GetTrigger() const {
    const TKyrTime* time = Device ? Device->GetTime() : nullptr;
    return time ? time->Count : 0;
}

// Index is read after the base Create has settled it. AIndex 0 follows device 4, and any other
// value follows device 2.
void TSource::Create(TComponent* Owner, int32_t AIndex) {
    TActor::Create(Owner, -1);
    DeviceIndex = AIndex == 0 ? 4 : 2;
    ChannelIndex = Index;
}

// A channel without a device cannot match. The row is asked of the channel at each call, so a
// channel that changes its row stops matching.
bool TSource::Matches(const TChannel* AChannel) const {
    return AChannel && AChannel->Index == ChannelIndex && AChannel->Device &&
           AChannel->Device->Index == DeviceIndex && AChannel->GetRow() == Row;
}

// Channels that never signal (a simulated device's) would otherwise leave the old device's frame
// on show for good.
void TSource::Follow(int32_t ADevice) {
    // Stored before the test below, because Matches compares against it. A source without a
    // channel keeps the new index for the next channel that signals.
    DeviceIndex = ADevice;
    if (!Channel || Matches(Channel)) return;
    TChannel* found = nullptr;
    // The other devices are reached through the current channel: its device's owner holds them as
    // components. A channel without a device gives an empty list, and the source ends up with no
    // channel.
    const TComponent* devices = Channel->Device ? Channel->Device->GetOwner() : nullptr;
    for (TComponent* child : devices ? devices->GetComponents() : std::vector<TComponent*>{}) {
        auto* device = dynamic_cast<TDevice*>(child);
        if (!device || device->Index != DeviceIndex) continue;
        for (TComponent* part : device->GetComponents())
            if (auto* channel = dynamic_cast<TChannel*>(part); channel && Matches(channel)) {
                found = channel;
                break;
            }
        // The search ends at the first device with the wanted index, even if none of its channels
        // match.
        break;
    }
    // Done before the Active test, so an inactive source also changes channel, but without a
    // signal.
    Assign(found);
    if (!Active) return;
    Enabled = found && found->Enabled;
    Signal(evChange, false);
}

void TSource::Update(TActor* Sender, TActorEvent Event) {
    // Plain pointer comparison, so it does not depend on what the dying sender can still be cast
    // to.
    if (Event == evDeath && Sender && Sender == Channel) Channel = nullptr;
    auto* channel = dynamic_cast<TChannel*>(Sender);
    const bool matches = Matches(channel);
    if (matches && Event == evReset) channel->Subscribe(this, true);
    TActor::Update(Sender, Event);
    if (!matches || !InMask(ChannelEvents, Event)) return;
    // Repeated for every event passed on, so a channel that comes to match takes over with its
    // first such event. An inactive source keeps its pointer current too.
    Assign(channel);
    if (!Active) return;
    // The channel's state is taken quietly: the event passed on says it.
    Enabled = channel->Enabled;
    Signal(Event, false);
}

// This and the following overrides ask Followed() at each call, so a new channel in the source
// takes effect at once. Without one they return the TChannel default, or zero, null or empty where
// the base has none.
bool TSelectChannel::SignalsChange() const {
    const TChannel* c = Followed();
    return c ? c->SignalsChange() : TChannel::SignalsChange();
}
bool TSelectChannel::IsBusy() const {
    const TChannel* c = Followed();
    return c ? c->IsBusy() : TChannel::IsBusy();
}
TKyrRecord* TSelectChannel::GetRecord(int32_t Index) {
    TChannel* c = Followed();
    return c ? c->GetRecord(Index) : nullptr;
}
int32_t TSelectChannel::GetCount() const {
    const TChannel* c = Followed();
    return c ? c->GetCount() : 0;
}
const std::vector<double>& TSelectChannel::GetSamples(int32_t Index) {
    TChannel* c = Followed();
    return c ? c->GetSamples(Index) : NoSamples;
}
int32_t TSelectChannel::GetFlags() const {
    const TChannel* c = Followed();
    return c ? c->GetFlags() : TChannel::GetFlags();
}
double TSelectChannel::GetRate() const {
    const TChannel* c = Followed();
    return c ? c->GetRate() : TChannel::GetRate();
}
double TSelectChannel::GetResampleRatio() const {
    const TChannel* c = Followed();
    return c ? c->GetResampleRatio() : TChannel::GetResampleRatio();
}
double TSelectChannel::GetDelay() const {
    const TChannel* c = Followed();
    return c ? c->GetDelay() : 0.0;
}
double TSelectChannel::GetScale() const {
    const TChannel* c = Followed();
    return c ? c->GetScale() : 0.0;
}
int32_t TSelectChannel::GetRow() const {
    const TChannel* c = Followed();
    return c ? c->GetRow() : TChannel::GetRow();
}
// Without a followed channel the base version reads the time of this channel's own device, so the
// result need not be 0.
double TSelectChannel::GetStamp() const {
    const TChannel* c = Followed();
    return c ? c->GetStamp() : TChannel::GetStamp();
}
int32_t TSelectChannel::GetTrigger() const {
    const TChannel* c = Followed();
    return c ? c->GetTrigger() : TChannel::GetTrigger();
}
double TSelectChannel::GetRange() const {
    const TChannel* c = Followed();
    return c ? c->GetRange() : TChannel::GetRange();
}
double TSelectChannel::GetFactor() const {
    const TChannel* c = Followed();
    return c ? c->GetFactor() : TChannel::GetFactor();
}
// Stricter than the other overrides: a disabled channel counts as having no samples, although
// GetCount and GetSamples still pass its frame through.
bool TSelectChannel::HasSamples() const {
    const TChannel* c = Followed();
    return c && c->Enabled && c->HasSamples();
}
bool TSelectChannel::IsOverrange() const {
    const TChannel* c = Followed();
    return c ? c->IsOverrange() : TChannel::IsOverrange();
}
bool TSelectChannel::GetStreamFlag() const {
    const TChannel* c = Followed();
    return c ? c->GetStreamFlag() : TChannel::GetStreamFlag();
}
bool TSelectChannel::IsResampling() const {
    const TChannel* c = Followed();
    return c && c->IsResampling();
}
bool TSelectChannel::IsOffsetAtRange() const {
    const TChannel* c = Followed();
    return c ? c->IsOffsetAtRange() : TChannel::IsOffsetAtRange();
}
double TSelectChannel::GetOffset() const {
    const TChannel* c = Followed();
    return c ? c->GetOffset() : 0.0;
}
// With no channel followed the value is dropped, not kept for a later channel. The two setters
// below do the same.
void TSelectChannel::SetResampleRate(double Rate) {
    if (TChannel* c = Followed()) c->SetResampleRate(Rate);
}
void TSelectChannel::SetScale(double Value) {
    if (TChannel* c = Followed()) c->SetScale(Value);
}
void TSelectChannel::SetOffset(double Value) {
    if (TChannel* c = Followed()) c->SetOffset(Value);
}

void TSelectChannel::Update(TActor* Sender, TActorEvent Event) {
    if (Event == evDeath && Sender && Sender == Source) Source = nullptr;
    TChannel::Update(Sender, Event);
    constexpr TEventMask followed = EventMask({evChange, evUpdate, evSelect, evEnable, evStatus});
    auto* source = dynamic_cast<TSource*>(Sender);
    if (!source || source->Index != Index || !InMask(followed, Event)) return;
    // The latest source with this index to signal becomes the one followed.
    Source = source;
    // An evEnable goes out as evUpdate, because HasSamples depends on the followed channel's
    // Enabled and readers have to look again.
    Signal(Event == evEnable ? evUpdate : Event, false);
}

void TSourceSelector::Create(TComponent* Owner, int32_t AIndex) {
    TGroup::Create(Owner, AIndex);
    // Set before the sources are made, so that theirs go to the owner as well.
    if (TActor* owner = OwnerActor()) Handler = owner;
    // The loop index chooses the device, so source 0 follows device 4 and the others device 2.
    for (int32_t i = 0; i < InitialCount; ++i)
        Add(Make<TSource>(this, i));
}

// The cast is unchecked and relies on the group holding nothing but the sources added in Create.
TSource* TSourceSelector::GetSource(int32_t I) const {
    return I >= 0 && I < Count() ? static_cast<TSource*>(Members[static_cast<size_t>(I)]) : nullptr;
}

void TSourceSelector::Update(TActor* Sender, TActorEvent Event) {
    TGroup::Update(Sender, Event);
    if (Event == evReset && Sender && Sender == OwnerActor()) Select(0);
}

// Decimation 0 and 1 both mean undivided. A clock of 1000 with decimation 4 gives 250.
double TSampleClock::GetRate() const {
    const double rate = GetClockRate(ClockIndex);
    return Decimation >= 2 ? rate / Decimation : rate;
}

// Leaves the clock alone and records how far the request is from it: at a rate of 100, asking for
// 80 sets Ratio to 0.8.
void TSampleClock::SetRate(double Rate) {
    if (!std::isfinite(Rate) || Rate <= 0) return;
    const double rate = GetRate();
    Ratio = rate > 0 && Rate != rate ? Rate / rate : 1.0;
}

bool TSampleClock::SetItemIndex(int32_t I) {
    if (I < 0 || I >= GetClockCount()) return false;
    ClockIndex = I;
    // The old ratio was relative to the previous clock, so it is dropped.
    Ratio = 1.0;
    return true;
}

void TSampleClock::SetPreferred(int32_t I) {
    if (I < 0 || I >= GetClockCount()) return;
    PreferredIndex = I;
    SelectedIndex = I;
}

// The limit is exclusive: with a limit of 10 the largest decimation is 9, and the initial limit of
// 0 refuses every value. A refused value leaves the old one in place.
void TSampleClock::SetDecimation(int32_t D) {
    if (D >= 0 && D < DecimationLimit) Decimation = D;
}

void TSampleClock::SetDecimationLimit(int32_t N) {
    if (N >= 0) DecimationLimit = N;
}

void TSampleClock::Assign(const TSampleClock& Clock) {
    if (&Clock == this) return;
    const int32_t count = Clock.GetClockCount();
    // The table is sized first because SetClockRate ignores indexes outside it. Decimation, its
    // limit and the preferred index are not copied.
    SetClockCount(count);
    SetItemIndex(0);
    for (int32_t i = 0; i < count; ++i)
        SetClockRate(i, Clock.GetClockRate(i));
}

double TSampleClockTable::GetClockRate(int32_t I) const {
    return I >= 0 && I < GetClockCount() ? Table[static_cast<size_t>(I)] : 0.0;
}

void TSampleClockTable::SetClockRate(int32_t I, double Rate) {
    if (I >= 0 && I < GetClockCount()) Table[static_cast<size_t>(I)] = Rate;
}

void TSampleClockTable::SetClockCount(int32_t Count) {
    Table.resize(static_cast<size_t>(std::max(Count, 0)), 0.0);
}

// With clocks of 1000 and 100, a decimation limit of 10 and Rate 30, decimation 33 is refused and
// the rate stays at 1000. That exceeds 60, so the second clock is tried with decimation 3, giving
// 33.3 and a Ratio of 0.9.
void TSampleClockTable::SetRate(double Rate) {
    if (Table.empty() || !std::isfinite(Rate) || Rate <= 0) return;
    SetItemIndex(PreferredIndex);
    SelectedIndex = ClockIndex;
    // A decimation already set is kept, and then the preferred clock is used without a search.
    if (Decimation == 0) {
        SetDecimation(RoundToInt(GetClockRate(SelectedIndex) / Rate));
        while (GetRate() > 2 * Rate && ClockIndex < GetClockCount() - 1) {
            SetItemIndex(ClockIndex + 1);
            SelectedIndex = ClockIndex;
            SetDecimation(TruncToInt(GetClockRate(SelectedIndex) / Rate));
        }
    }
    // Must come last, since SetItemIndex resets Ratio to 1.
    TSampleClock::SetRate(Rate);
}

void TDataView::Create(TComponent* Owner, int32_t AIndex) {
    TActor::Create(Owner, AIndex);
    TimeVector = Make<TKyrVector>(this);
    Source = Make<TSource>(this, Index);
    Source->Handler = this;
}

// Not a plain read: unless the view is resampled, it sets the channel's resample rate to 0 before
// asking for the rate, which affects other readers of that channel.
double TDataView::GetSampleRate() {
    if (IsResampled() && TimeVector->IsValid()) return TimeVector->GetRate();
    TChannel* channel = GetChannel();
    if (!Enabled || !channel || !channel->HasSamples()) return 0.0;
    channel->SetResampleRate(0);
    return channel->GetRate();
}

bool TDataView::HasData() const {
    const TChannel* channel = GetChannel();
    return channel && channel->HasSamples() && TimeVector->IsValid() && Fetched;
}

void TDataView::SetLength(int32_t N) {
    Length = std::max(N, 0);
    const auto length = static_cast<size_t>(Length);
    Values.resize(length);
    MaxValues.resize(length);
    MinValues.resize(length);
}

bool TDataView::FetchSamples() {
    Fetched = false;
    TChannel* channel = GetChannel();
    if (!Enabled || !channel || !channel->HasSamples() || !TimeVector->IsValid()) return false;

    // n is the window's length in samples at the channel's rate: 1000 grid points at rate 100
    // become 500 samples for a channel at rate 50.
    int32_t n = TimeVector->GetCount();
    const double r = GetSampleRate();
    if (IsResampled())
        channel->SetResampleRate(r);
    else if (r != TimeVector->GetRate())
        n = TruncToInt(n * r / TimeVector->GetRate());
    n = std::max(n, 0);

    const double d = channel->GetDelay();
    const double t0 = TimeVector->GetStartTime();
    const int32_t count = channel->GetCount();
    // The window opens before the frame does. With d = 2, t0 = 1 and r = 100, Lead is 100 samples
    // without data.
    if (t0 < d) {
        FirstSample = 0;
        StartTime = d;
        Lead = std::clamp(TruncToInt((d - t0) * r), 0, n);
    } else {
        // With t0 = 3, d = 2 and r = 100 the copy starts at sample 100. A window past the frame's
        // end is clamped to count, which the test below treats as empty.
        FirstSample = std::clamp(TruncToInt((t0 - d) * r), 0, std::max(count, 0));
        StartTime = t0;
        Lead = 0;
    }

    if (Lead >= n || count <= FirstSample) {
        Trail = 0;
        SetLength(0);
    } else {
        // With FirstSample 100, n 500, Lead 0 and count 400, Trail is 200 and Length 300. The sums
        // are 64-bit so that they cannot overflow.
        const int64_t trail = int64_t{FirstSample} + n - (int64_t{Lead} + count);
        Trail = trail > 0 ? static_cast<int32_t>(trail) : 0;
        const int64_t used = int64_t{Lead} + Trail;
        SetLength(used < n ? static_cast<int32_t>(n - used) : 0);
    }

    // SetLength filled the arrays; emptying them keeps a plane that is not copied from looking
    // like data.
    Values.clear();
    MinValues.clear();
    MaxValues.clear();
    if (Length > 1) {
        // Up to Length + 1 samples from FirstSample; a shorter copy cuts the window.
        auto copy = [this, channel](int32_t Plane, std::vector<double>& To) {
            const std::vector<double>& from = channel->GetSamples(Plane);
            const size_t first = static_cast<size_t>(FirstSample);
            if (first >= from.size()) return;
            const size_t size = std::min(from.size() - first, static_cast<size_t>(Length) + 1);
            To.assign(from.begin() + static_cast<std::ptrdiff_t>(first),
                      from.begin() + static_cast<std::ptrdiff_t>(first + size));
            if (size < static_cast<size_t>(Length)) Length = static_cast<int32_t>(size);
        };
        // Goes first because a short copy reduces Length, which then bounds the envelope planes as
        // well.
        copy(0, Values);
        if (WantEnvelope) {
            copy(1, MinValues);
            copy(2, MaxValues);
        }
        Fetched = !Values.empty() || !MinValues.empty() || !MaxValues.empty();
        if (!Fetched) Length = 0;
    }
    return Fetched;
}

void TDataView::Update(TActor* Sender, TActorEvent Event) {
    auto* view = dynamic_cast<TView*>(Sender);
    if (view && view->Index != ViewIndex) view = nullptr;
    if (view && Event == evReset) view->Subscribe(this, true);
    TActor::Update(Sender, Event);
    if (view && Event == evUpdate) {
        // The grid is taken even while disabled, so that a later enable fetches for the current
        // window.
        TimeVector->Assign(view->Vector);
        if (Enabled) FetchSamples();
        Signal(evUpdate, false);
        return;
    }
    if (!Sender || Sender != Source || !InMask(ChannelEvents, Event)) return;
    Enabled = Source->Enabled;
    // evEnable and evStatus keep a frame already fetched; the other three discard it. The fetch
    // precedes the signal, so listeners find the new samples.
    if (Event == evChange || Event == evUpdate || Event == evRefresh) Fetched = false;
    if (Enabled && !Fetched) FetchSamples();
    Signal(Event, false);
}

void TDeviceManager::Clear() {
    Selected = -1;
    std::vector<TDevice*> devices;
    // The list is emptied before the devices are freed, so code that runs during their destruction
    // finds no dying device in it.
    devices.swap(Devices);
    for (auto it = devices.rbegin(); it != devices.rend(); ++it)
        Free(*it);
}

// True means the selection moved; choosing the current device again returns false.
bool TDeviceManager::SelectDevice(int32_t I) {
    if (I == Selected || I < 0 || I >= GetCount()) return false;
    Selected = I;
    return GetSelected() != nullptr;
}

TDevice* TDeviceManager::GetDevice(int32_t I) const {
    return I >= 0 && I < GetCount() ? Devices[static_cast<size_t>(I)] : nullptr;
}

TDevice* TDeviceManager::GetSelected() const {
    if (Devices.empty()) return nullptr;
    return GetDevice(std::clamp(Selected, 0, GetCount() - 1));
}

void TDeviceManager::Update(TActor* Sender, TActorEvent Event) {
    TActor::Update(Sender, Event);
    // If device 0 is already selected, SelectDevice returns false and no evSelect is sent.
    if (Sender == this && Event == evReset && GetCount() > 0 && SelectDevice(0))
        Notify(GetSelected(), evSelect);
}
