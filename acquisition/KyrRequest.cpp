#include "acquisition/KyrRequest.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrAcquire.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrAssign.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrDump.h"
#include "acquisition/KyrTime.h"
#include "acquisition/KyrTraceLegacy.h"
#include "acquisition/KyrTrigger.h"
#include "kernel/Rounding.h"
#include "models/KyrInputSetup.h"
#include "models/KyrModel.h"
#include "models/KyrWave.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

namespace {

// A front end of the given one's class and model, owned by Owner.
TKyrAnalog* CreateAnalogLike(TComponent* Owner, const TKyrAnalog& Given) {
    TKyrModel* model = Given.GetModel();
    const std::type_info& type = typeid(Given);
    if (type == typeid(TKyrAnalog10)) return Make<TKyrAnalog10>(Owner, model);
    if (type == typeid(TKyrAnalog50)) return Make<TKyrAnalog50>(Owner, model);
    if (type == typeid(TKyrAnalogMulti)) return Make<TKyrAnalogMulti>(Owner, model);
    if (type == typeid(TKyrAnalogLegacy)) return Make<TKyrAnalogLegacy>(Owner, model);
    return CreateAnalogInput(Owner, model);
}

// Frees Own when it cannot hold a copy of Given: another class or another model.
template <typename T, typename ModelOf> void DropUnlike(T*& Own, const T& Given, ModelOf Model) {
    if (Own && (typeid(*Own) != typeid(Given) || Model(*Own) != Model(Given))) {
        TComponent::Free(Own);
        Own = nullptr;
    }
}

double NotNaN(double Value) {
    return std::isnan(Value) ? 0.0 : Value;
}

// Whether a sample of Samples reaches the over-range magnitude. Whole blocks of a fixed length
// without a branch per sample, so that the compiler vectorises the scan and it is bound by
// memory, like a copy of the same bytes.
bool ReachesOverrange(const int32_t* Samples, size_t Count) {
    constexpr int32_t high = TKyrResultData::OverrangeLimit - 1;
    constexpr size_t block = 4096;
    auto outside = [](const int32_t* p, size_t n) {
        int32_t any = 0;
        for (size_t i = 0; i < n; ++i)
            any |= static_cast<int32_t>(p[i] > high) | static_cast<int32_t>(p[i] < -high);
        return any != 0;
    };
    size_t i = 0;
    for (; i + block <= Count; i += block)
        if (outside(Samples + i, block)) return true;
    return outside(Samples + i, Count - i);
}

} // namespace

TKyrRequest::TKyrRequest(TComponent* Owner, uint8_t Mode) : TComponent(Owner), FMode(Mode) {
    SetCount(1);
}

void TKyrRequest::SetDelay(double Value) {
    Value = NotNaN(Value);
    FDelay = Value < 0 ? 0.0 : Value;
}

void TKyrRequest::SetPreTrigger(double Value) {
    Value = NotNaN(Value);
    if (Value < 0) Value = 0.0;
    const double bound = FRate > 0 ? FSize / FRate : std::numeric_limits<double>::infinity();
    FPreTrigger = Value > bound ? bound : Value;
}

void TKyrRequest::SetSize(int32_t Count) {
    FSize = Count < 0 ? 0 : Count;
    SetCount(FSize);
}

void TKyrRequest::SetCount(int32_t Count) {
    FCount = Count < 0 ? 0 : Count;
    if (FSize < FCount) SetSize(FCount);
}

void TKyrRequest::SetRate(double Value) {
    Value = NotNaN(Value);
    FRate = Value < 0 ? 0.0 : Value > 1e10 ? 1e10 : Value;
}

void TKyrRequest::SetChannel(int32_t Channel) {
    if (Channel < 4 && FAnalog) {
        FAnalog->SelectChannel(Channel);
        Channel = FAnalog->GetSelected();
    }
    FChannel = Channel;
}

void TKyrRequest::Assign(const TComponent* Source) {
    auto* request = dynamic_cast<const TKyrRequest*>(Source);
    if (!request) KyrAssignError(Source);
    if (FMode != request->FMode) SetMode(request->FMode);
    SetLogic(request->FLogic);
    SetAnalog(request->FAnalog);
    SetTrigger(request->FTrigger);
    FSize = request->FSize;
    FCount = request->FCount;
    FOffset = request->FOffset;
    FPreTrigger = request->FPreTrigger;
    FDelay = request->GetDelay();
    FBufferIndex = request->FBufferIndex;
    FChannel = request->FChannel;
    FSumCount = request->FSumCount;
    FRate = request->FRate;
    FTimeSteps = request->FTimeSteps;
    FZoom = request->FZoom;
    FAltFlag = request->FAltFlag;
    FDepth = request->FDepth;
    FSpan = request->FSpan;
    FAlternate = request->FAlternate;
    // A plain request has no table until the engine gives it one; a capture's table is copied
    // by the result.
    if (FWave && request->FWave && !dynamic_cast<const TKyrCapture*>(Source))
        FWave->Assign(request->FWave);
}

TKyrResult::TKyrResult(TComponent* Owner, uint8_t Mode)
    : TKyrRequest(Owner, Mode), FTime(Make<TKyrTimeCapture>(this)) {
    FWave = Make<TKyrWaveTable>(this);
}

void TKyrResult::SetLogic(TKyrLogic* Logic) {
    if (!Logic) return;
    DropUnlike(FLogic, *Logic, [](const TKyrInput& i) { return i.GetModel(); });
    if (!FLogic) FLogic = dynamic_cast<TKyrLogic*>(CreateLogicInput(this, Logic->GetModel()));
    FLogic->Assign(Logic);
}

void TKyrResult::SetAnalog(TKyrAnalog* Analog) {
    if (!Analog) return;
    DropUnlike(FAnalog, *Analog, [](const TKyrInput& i) { return i.GetModel(); });
    if (!FAnalog) FAnalog = CreateAnalogLike(this, *Analog);
    FAnalog->Assign(Analog);
}

void TKyrResult::SetTrigger(TKyrTrigger* Trigger) {
    if (!Trigger) return;
    DropUnlike(FTrigger, *Trigger, [](const TKyrTrigger& t) { return t.Model; });
    if (!FTrigger)
        FTrigger = CreateTrigger(this, Trigger->GetClass(), Trigger->Model, Trigger->Kind);
    FTrigger->Assign(Trigger);
}

void TKyrResult::Assign(const TComponent* Source) {
    auto* capture = dynamic_cast<const TKyrCapture*>(Source);
    if (!capture) {
        TKyrRequest::Assign(Source);
        return;
    }
    FModel = capture->FDriver->Model;
    FDevicePreTrigger = capture->FDevicePreTrigger;
    FPosition = capture->FPosition;
    TKyrRequest::Assign(Source);
    FFactor = capture->FFactor;
    FAcquisition = capture->GetAcquisition();
    FDecimation = FAcquisition ? FAcquisition->GetDecimation() : 0;
    FDetectorRate = capture->FDetector ? capture->FDetector->GetRate() : 0.0;
    // Device samples per request sample.
    SetRate(FRate * FFactor);
    FCount = RoundToInt(FCount * FFactor);
    FSize = RoundToInt(FSize * FFactor);
    FOffset = RoundToInt(FOffset * FFactor);
    // A delay counter delays the trigger even when no delay was asked: the result carries the
    // delay the trace realised, in seconds as the trace gives it.
    auto* delayTrace = dynamic_cast<const TKyrTraceDelay*>(FAcquisition);
    if (delayTrace && FDelay == 0 && !(delayTrace->Mode == 0 && delayTrace->DelayShort))
        FDelay = delayTrace->GetDelay();
    FTolerate = capture->FTolerate;
    FPending = capture->FPending;
    // The data side's frames carry the capture's counter and stamp (recorded as "trigger").
    if (FTime && capture->FTime) FTime->Assign(capture->FTime);
    if (FWave && capture->FWave) FWave->Assign(capture->FWave);
    // Samples the input's delay has not yet filled pass the over-range test.
    FSkip = 0;
    if (capture->GetDelay() > 0) {
        const double a = FModel->InputSetup->DelayConstant / std::max(FDecimation, 1);
        if (a > FOffset)
            FSkip = static_cast<int32_t>(
                std::min<int64_t>(int64_t{RoundToInt(a - FOffset)} + 1, INT32_MAX));
    }
    // A pair of channels passes over the pre-trigger span: with the delay trace also over the
    // trigger's fixed lead, otherwise when the analog trigger is of kind 3.
    const bool pair =
        FAnalog && FAnalog->GetMode() == 2 && FAnalog->GetPrimary() != FAnalog->GetSelected();
    const double preTrigger = FPreTrigger * FZoom * FRate;
    if (delayTrace) {
        if (pair && delayTrace->Mode == 0 && !delayTrace->PlayGate) {
            const double lead =
                delayTrace->GetRate() * (FModel->DelayMin + FModel->DelayLead) / 1e9;
            FSkip = std::max(RoundToInt(preTrigger + lead - FOffset), 0);
        }
    } else if (pair && FTrigger && FTrigger->Kind == 3) {
        FSkip = std::max(RoundToInt(preTrigger - FOffset + 1.0), 0);
    }
}

TKyrSlotData::TKyrSlotData(std::vector<int32_t> ASamples)
    : Samples(std::make_shared<std::vector<int32_t>>(std::move(ASamples))) {}

std::vector<int32_t>& TKyrSlotData::Edit() {
    if (!Samples)
        Samples = std::make_shared<std::vector<int32_t>>();
    else if (Samples.use_count() > 1)
        Samples = std::make_shared<std::vector<int32_t>>(*Samples);
    return *Samples;
}

TKyrSlotData TKyrResultData::GetData(int32_t Index) {
    if (Index < 0 || Index >= SlotCount) return {};
    return FData[static_cast<size_t>(Index)];
}

void TKyrResultData::ClearData() {
    FSkip = 0;
    FOverrange = 0;
    FStreamFlag = 0;
    FData.fill(TKyrSlotData());
}

void TKyrResultData::Assign(const TComponent* Source) {
    TKyrResult::Assign(Source);
    auto* source = dynamic_cast<const TKyrCapture*>(Source);
    if (!source) return;
    // The capture builds its slots on first use and hands its channel over as captured.
    auto& capture = const_cast<TKyrCapture&>(*source);
    FStreamFlag = capture.FStreamFlag;
    FOverrange = 0;
    const uint32_t fresh = capture.GetFreshMask();
    for (int32_t i = 0; i < SlotCount; ++i) {
        const auto s = static_cast<size_t>(i);
        FData[s] = (fresh >> i) & 1u ? capture.GetData(i) : TKyrSlotData();
    }
    for (size_t s = 0; s <= 4 && !FOverrange; ++s) {
        const TKyrSlotData& slot = FData[s];
        // Only samples after the first FSkip + 1 count.
        const size_t first = FSkip < 0 ? 0 : static_cast<size_t>(FSkip) + 1;
        if (first < slot.size() && ReachesOverrange(slot.data() + first, slot.size() - first))
            FOverrange = 1;
    }
    const int32_t channel = capture.GetChannel();
    if (channel >= 0 && channel <= 31) capture.FPending &= ~(1u << channel);
}
