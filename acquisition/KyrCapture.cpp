/*
 * Runs the state behind one capture: a request arrives through Assign, SetMode turns its mode into
 * a mask of allowed trace-mode slots and a map from data slots to dump objects, and SelectSources
 * binds the wanted slots to those dumps. Step then hands the work to the driver, after which
 * GetData builds a slot's samples on first use and keeps them until SelectSources runs again.
 * NextChannel moves a channel-cycling capture on and sets FCycle when a round ends. The two
 * generations differ here in ModeSlots, and the newer one also narrows the mask by request
 * settings.
 */
#include "acquisition/KyrCapture.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrAction.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrDetector.h"
#include "acquisition/KyrDump.h"
#include "acquisition/KyrPlay.h"
#include "acquisition/KyrStream.h"
#include "link/KyrDriver.h"
#include "models/KyrGen.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"
#include "models/KyrTraceModes.h"
#include "models/KyrWave.h"

#include <algorithm>
#include <initializer_list>

namespace {

// Bit s stands for slot s, so {0, 2, 14} gives 0x4005; slot numbers must stay below 32.
uint32_t Slots(std::initializer_list<int> List) {
    uint32_t mask = 0;
    for (const int s : List)
        mask |= 1u << s;
    return mask;
}

int32_t EnabledCount(const TKyrInput* Input) {
    return Input ? Input->GetEnabledCount() : 0;
}

// Count samples from Fill(First, N, Out), grown a batch at a time: each batch is zeroed while in
// cache and at once overwritten, instead of the whole slot zeroed first.
template <typename TFill> std::vector<int32_t> BatchSamples(int32_t Count, TFill Fill) {
    Count = std::max(Count, 0);
    std::vector<int32_t> samples;
    // Reserving the full size up front keeps the growing resizes from moving the samples. A Count
    // of 10000 is filled in runs of 4096, 4096 and 1808.
    samples.reserve(static_cast<size_t>(Count));
    for (int32_t first = 0; first < Count; first += TKyrCapture::SlotBatch) {
        const int32_t n = std::min(TKyrCapture::SlotBatch, Count - first);
        samples.resize(static_cast<size_t>(first + n));
        Fill(first, n, samples.data() + first);
    }
    return samples;
}

} // namespace

TKyrCapture::TKyrCapture(TComponent* Owner, TKorvane* ADriver)
    : TKyrResultData(Owner, 0), FDriver(ADriver),
      FRegisters(Make<TKyrRegister>(this, ADriver->Model)) {
    FModel = ADriver->Model;
}

// The detector choice and SetMode rely on pure virtual methods, which the constructor could not
// call. SetMode comes last because it sets the action of dump 0.
void TKyrCapture::AfterConstruction() {
    TKyrResultData::AfterConstruction();
    for (int32_t k = 0; k < DumpCount; ++k)
        FDumps[static_cast<size_t>(k)] = CreateDump(this, FDriver, akDump, static_cast<uint8_t>(k));
    if (IsNewer())
        FDetector = Make<TKyrDetectorDS>(this, FDriver, 0, akDump);
    else
        FDetector = Make<TKyrDetectorLegacy>(this, FDriver, 0, akDumpMode3);
    if (Has(11)) {
        FPlayer = Make<TKyrPlay>(this, FDriver, 0);
        FPlayer->Wave = FWave;
    }
    SetMode(0);
}

bool TKyrCapture::Has(int Member) const {
    return FModel->Capabilities.test(Member);
}

void TKyrCapture::SetMode(uint8_t Mode) {
    FMode = Mode;
    int32_t b = 3;
    // ModeSlots also writes b, the action of dump 0, which shapes the source map below; slots the
    // model does not enable are dropped.
    FModeMask = ModeSlots(Mode, b) & FModel->TraceModes->Enabled;
    if (FDumps[0]) FDumps[0]->SetAction(static_cast<uint8_t>(b));
    const uint8_t d = b == 3 ? 1 : 0;
    const int32_t p = b == 4 ? 1 : 0;
    // Indexed by data slot, as normal dump, alternate dump, detector flag and plane. Action 3
    // gives d = 1 and p = 0, so slot 1 reads dump 1, or 6 as alternate; action 4 gives d = 0 and p
    // = 1, so slots 0 and 1 both read dump 0 on plane 1. Slots 9 and 10 come from the detector,
    // and their dump numbers go unused.
    FSourceMap = {{{0, 5, 0, p},
                   {d, static_cast<uint8_t>(d + 5), 0, p},
                   {2, 6, 0, 0},
                   {3, 7, 0, 1},
                   {3, 7, 0, 0},
                   {0, 0, 0, 0},
                   {d, d, 0, 0},
                   {4, 4, 0, 0},
                   {4, 4, 0, 1},
                   {0, 5, 1, 1},
                   {0, 5, 1, 0}}};
}

uint32_t TKyrCaptureMachine::ModeSlots(uint8_t Mode, int32_t& Action) const {
    Action = 3;
    switch (Mode) {
    case 0:
        return Slots({0, 2, 14, 20});
    case 1:
        return Slots({1, 3, 16, 21});
    case 3:
        return Slots({4, 5, 6, 7, 13, 15, 17});
    case 4:
        return Slots({8, 9, 13, 22});
    case 5:
        return Slots({10, 11, 12, 18, 19});
    default:
        return 0;
    }
}

uint32_t TKyrCaptureMachine::GetModeMask() const {
    uint32_t m = FModeMask;
    // With more than one analog channel mode 3 keeps 5, 7, 13 and 17, otherwise 4, 6, 13 and 15,
    // as far as the model enables them.
    if (FMode == 3) m &= ~(EnabledCount(FAnalog) > 1 ? Slots({4, 6, 15}) : Slots({5, 7, 17}));
    m &= ~(FAlternate ? Slots({0, 1, 2, 3, 14, 16}) : Slots({20, 21}));
    if (FPreTrigger > 0) m &= ~Slots({13, 14, 15, 16, 17, 22});
    // Narrowing must not leave an empty choice: in mode 0 with alternate sources only slot 20
    // survives, and if the model lacks it the whole mode mask is returned.
    return m ? m : FModeMask;
}

TKyrCaptureLegacy::TKyrCaptureLegacy(TComponent* Owner, TKorvane* ADriver)
    : TKyrCapture(Owner, ADriver), FSRAM(Make<TKyrSRAM>(this, 0)) {}

uint32_t TKyrCaptureLegacy::ModeSlots(uint8_t Mode, int32_t& Action) const {
    // Action 4 makes SetMode feed data slots 0 and 1 from the same dump object.
    Action = Mode == 3 && !Has(15) ? 4 : 3;
    const uint32_t full = Has(10) ? Slots({0}) : Slots({0, 1, 2, 4});
    switch (Mode) {
    case 0:
    case 3:
    case 4:
        return full;
    case 1:
        return Has(6) ? Slots({0}) : Slots({3, 5});
    case 2:
        return Slots({8, 9});
    case 5:
        return Slots({10, 11, 12});
    case 7:
        // A play uploads its table again.
        FWave->SetTableChanged(true);
        return Has(10) ? Slots({0}) : Slots({0, 1, 4});
    default:
        return 0;
    }
}

double TKyrCapture::GetDelay() const {
    return FAcquire ? FDelay : FHeldDelay;
}

void TKyrCapture::SetDelay(double Value) {
    TKyrResultData::SetDelay(Value);
    // A delay set while FAcquire is clear leaves FHeldDelay alone, so GetDelay goes on reporting
    // the earlier value until FAcquire is set.
    if (FAcquire) FHeldDelay = FDelay;
}

void TKyrCapture::SetLogic(TKyrLogic* Logic) {
    if (!FLogic) FLogic = dynamic_cast<TKyrLogic*>(CreateLogicInput(this, FModel));
    TKyrResultData::SetLogic(Logic);
}

// Run this again after SetMode or a change of FAlternate, since FSources keeps the pointers picked
// from the old map. Every slot loses its cached samples, even those outside Mask. In mode 0 a Mask
// of 3 gives an FReadMask of 3 normally and 0x60 (dumps 5 and 6) with alternate sources.
void TKyrCapture::SelectSources(uint32_t Mask) {
    FDetectorUsed = 0;
    FReadMask = 0;
    for (int32_t i = 0; i < SlotCount; ++i) {
        const auto s = static_cast<size_t>(i);
        FSources[s] = nullptr;
        FData[s] = TKyrSlotData();
        if (!((Mask >> i) & 1u)) continue;
        const TKyrSlotSource& record = FSourceMap[s];
        const uint8_t k = FAlternate ? record.Alternate : record.Normal;
        if (record.FromDetector) {
            // No detector, no source: nothing to set up for it either.
            FSources[s] = FDetector;
            if (FDetector) FDetectorUsed = 1;
        } else if (k < DumpCount && FDumps[k]) {
            FReadMask |= 1u << k;
            FSources[s] = FDumps[k];
        }
    }
}

uint32_t TKyrCapture::GetFreshMask() const {
    uint32_t fresh = 0;
    for (int32_t i = 0; i < SlotCount; ++i) {
        const auto s = static_cast<size_t>(i);
        if (!FSources[s]) continue;
        const TKyrSlotSource& record = FSourceMap[s];
        const uint8_t k = FAlternate ? record.Alternate : record.Normal;
        // Having a source is not enough: FReadMask may have been narrowed since the sources were
        // selected, and a dump no longer in it was not read.
        const bool read = record.FromDetector ? FPending != 0 : ((FReadMask >> k) & 1u) != 0;
        if (read) fresh |= 1u << i;
    }
    return fresh;
}

TKyrSlotData TKyrCapture::GetData(int32_t Index) {
    if (Index < 0 || Index >= SlotCount || !FSources[static_cast<size_t>(Index)])
        throw EKyrDevice(3);
    const auto s = static_cast<size_t>(Index);
    TKyrSlotData& slot = FData[s];
    // Without an acquisition the slot stays empty and is tried again on the next call.
    if (!slot.empty() || !FAcquisition) return slot;
    if (FAcquisition->IsTrace()) {
        TKyrDump& source = *FSources[s];
        // Slots can share a dump object, as 3 and 4 do with planes 1 and 0, so the plane is set
        // right before each read.
        source.SetPlane(FSourceMap[s].Plane);
        slot = TKyrSlotData(
            BatchSamples(source.GetCount(), [&source](int32_t First, int32_t N, int32_t* Out) {
                source.GetSamples(First, N, Out);
            }));
    } else if (auto* stream = dynamic_cast<KyrStream::TKyrStream*>(FAcquisition)) {
        // One stream object serves all data slots, so the slot is chosen before its count and
        // samples are asked for.
        stream->DataSlot = static_cast<uint8_t>(Index);
        slot = TKyrSlotData(
            BatchSamples(stream->GetSlotCount(), [stream](int32_t First, int32_t N, int32_t* Out) {
                stream->GetSamples(First, N, Out);
            }));
    }
    return slot;
}

void TKyrCapture::StopAcquisition() {
    if (FAcquisition) FAcquisition->Stop();
    FCycle = 1;
}

void TKyrCapture::ClearData() {
    TKyrResultData::ClearData();
    FRegisters->Reset();
    StopAcquisition();
}

// In mode 3 with channels 0 and 1 enabled and capability 15, calls starting from channel 0 go to 1
// (true), to 4 (true), then back to 0 (false, with FCycle set). In mode 4 the channel stays at 4
// once there.
bool TKyrCapture::NextChannel() {
    bool result = false;
    if (FMode != 2 && FAnalog) {
        if (FChannel >= 4 && FMode != 4 && FAnalog->GetEnabledCount() > 0) {
            SetChannel(FAnalog->GetSelected());
        } else if (FChannel <= 3) {
            result = FAnalog->StepChannel();
            FChannel = FAnalog->GetSelected();
            if (!result && (FMode == 3 || FMode == 4 || FMode == 5) && Has(15)) {
                FChannel = 4;
                result = true;
            }
        }
    }
    const bool pairCycle =
        (FMode == 0 || FMode == 5 || FMode == 7) && FAnalog && FAnalog->GetMode() == 2;
    // In these modes an analog mode of 2 ends the cycle at every step, even when a further channel
    // was selected.
    if (!result || pairCycle) FCycle = 1;
    return result;
}

void TKyrCapture::Assign(const TComponent* Source) {
    if (auto* request = dynamic_cast<const TKyrRequest*>(Source)) {
        // Must run before the base Assign, while the old values are still here. It compares FDelay
        // itself, as GetDelay may return the held value, and a rate or size of 0 always counts as
        // a change.
        const bool same = FRate == request->FRate && FRate > 0 && FSize == request->FSize &&
                          FSize > 0 && FDepth == request->FDepth && FSpan == request->FSpan &&
                          FMode == request->FMode && FPreTrigger == request->FPreTrigger &&
                          FDelay == request->GetDelay() &&
                          EnabledCount(FAnalog) == EnabledCount(request->FAnalog) &&
                          EnabledCount(FLogic) == EnabledCount(request->FLogic) &&
                          FAlternate == request->FAlternate;
        if (!same) FChanged = 1;
        // Shifts the position along with the pre-trigger: going from 100 to 150 adds 50.
        if (FPreTrigger != request->FPreTrigger) FPosition += request->FPreTrigger - FPreTrigger;
        TKyrResultData::Assign(Source);
        // Cleared only after the base Assign has had the request with its flag as it stood; this
        // alters the request's wave although Source is const.
        if (request->FWave) request->FWave->SetTableChanged(false);
        return;
    }
    if (auto* generator = dynamic_cast<const TKyrGenMan*>(Source)) {
        // The generator is referred to, not copied, so it must outlive its use here.
        FGenerator = const_cast<TKyrGenMan*>(generator);
        return;
    }
    TKyrResultData::Assign(Source);
}

bool TKyrCapture::Step(bool Wait, bool Skip) {
    if (FDriver->IsBusy()) return true;
    // Skip takes precedence over FAcquire. The false returned below means only that the step was
    // requested, not that it succeeded.
    FDriver->Request(dsMask(dsReady), Skip ? dsSkip : FAcquire ? dsAcquire : dsRead);
    // A thread never resumed would never answer.
    if (Wait && FDriver->IsStarted()) FDriver->WaitDone();
    return false;
}

TKyrCapture* CreateCapture(TComponent* Owner, TKorvane* Driver) {
    if (Driver->Model->Capabilities.test(KyrNewerGeneration))
        return Make<TKyrCaptureMachine>(Owner, Driver);
    return Make<TKyrCaptureLegacy>(Owner, Driver);
}
