/*
 * Dumps a short window of the trigger source around the trigger point and, for the legacy
 * detector, searches that window for the real edge. Setup has to come first: it takes the channel,
 * stride, rates and guard from the capture, partly through GetTraceFacts. SetPosition then steps
 * back by the detector's own pre-trigger count, while Read steps forward by the trace's. A legacy
 * read ends in FindEdge, whose Correction shifts what GetSample and GetStart return afterwards.
 */
#include "acquisition/KyrDetector.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrAction.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrTrace.h"
#include "acquisition/KyrTraceLegacy.h"
#include "acquisition/KyrTrigger.h"
#include "kernel/Rounding.h"
#include "models/KyrInputSetup.h"
#include "models/KyrModel.h"

#include <algorithm>
#include <cstdlib>

// Starts from the fields every acquisition has, then overwrites or adds what the concrete trace
// classes know better. Without a capture or acquisition the defaults come back, with Channels at
// 1. A capture that has an acquisition must also have its FModel.
TKyrTraceFacts GetTraceFacts(const TKyrCapture* Capture) {
    TKyrTraceFacts facts;
    const TKyrAcquire* trace = Capture ? Capture->FAcquisition : nullptr;
    if (!trace) return facts;
    const bool older = !Capture->FModel->Capabilities.test(KyrNewerGeneration);
    facts.PreCount = trace->TraceMode.PreCount;
    facts.Channels = trace->Channels;
    facts.ActionIndex = trace->ActionIndex;
    facts.Mode = trace->Mode;
    facts.RawRate = trace->GetRawRate();
    facts.ClockRate = facts.RawRate;
    facts.DelayTrace = older && trace->IsTrace() && trace->Mode == 0;
    facts.SlowTrace = older && trace->IsTrace() && trace->Mode >= 1 && trace->Mode <= 8;
    facts.Delay = Capture->GetDelay();
    // A real trace knows what it was set up with.
    if (const auto* t = dynamic_cast<const TKyrTrace*>(trace)) {
        facts.PreCount = t->PreCount;
        facts.ClockRate = t->GetClockRate();
        facts.Delay = t->GetDelay();
    }
    if (const auto* legacy = dynamic_cast<const TKyrTraceLegacy*>(trace))
        facts.PlayGate = legacy->PlayGate != 0;
    if (const auto* delayed = dynamic_cast<const TKyrTraceDelay*>(trace))
        facts.DelayShort = delayed->DelayShort != 0;
    return facts;
}

namespace {

bool PairMode(const TKyrCapture* Capture) {
    return Capture && Capture->FAnalog && Capture->FAnalog->GetMode() == 2;
}

int32_t TriggerSource(const TKyrCapture* Capture) {
    return Capture && Capture->FTrigger ? Capture->FTrigger->Source : 0;
}

} // namespace

// ---- newer generation

void TKyrDetectorDS::Setup(TKyrCapture* ACapture) {
    // The base setup runs first so that the channel, decimation and window set here are the ones
    // that remain.
    TKyrDumpDS::Setup(ACapture);
    Channel = TriggerSource(ACapture);
    SetDecimation(0);
    SetCount(TKyrDetectorLegacy::DefaultWindow);
}

int32_t TKyrDetectorDS::SetPosition(int32_t Address) {
    // With a window of 128, address 1000 becomes 936, which puts the trigger 64 samples in.
    return TKyrDumpDS::SetPosition(Address - GetPreCount());
}

void TKyrDetectorDS::Read(int32_t Address) {
    if (PairMode(Capture) && Capture->GetChannel() != Channel) return;
    TKyrDumpDS::Read(Address + GetTraceFacts(Capture).PreCount);
}

// ---- older generation

void TKyrDetector::AfterConstruction() {
    TKyrDumpLegacy::AfterConstruction();
    SetDecimation(0);
    SetCount(TKyrDetectorLegacy::DefaultWindow);
}

void TKyrDetector::Setup(TKyrCapture* ACapture) {
    TKyrDumpLegacy::Setup(ACapture);
    Channel = TriggerSource(ACapture);
}

int32_t TKyrDetector::SetPosition(int32_t Address) {
    // Older addresses count interleaved samples, so the step back is multiplied by the stride: 64
    // samples at stride 2 are 128 addresses.
    return TKyrDumpLegacy::SetPosition(Address - GetPreCount() * Stride);
}

void TKyrDetector::Read(int32_t Address) {
    const TKyrTraceFacts trace = GetTraceFacts(Capture);
    // The same interleaving applies to the trace: 2 channels with 500 pre-trigger samples move the
    // address by 1000.
    TKyrDumpLegacy::Read(Address + trace.Channels * trace.PreCount);
}

void TKyrDetectorLegacy::AfterConstruction() {
    TKyrDetector::AfterConstruction();
    WindowCount = DefaultWindow;
    DelayMinNs = Driver->Model->DelayMin;
    // This starting value stays in force until a Setup for a delay trace or a play gate replaces
    // it.
    Lead = RoundToInt(Driver->Model->InputSetup->DelayConstant);
}

int32_t TKyrDetectorLegacy::DelaySamples() const {
    // The fraction is dropped: 250 ns at 10 MHz is 2.5 samples and gives 2.
    return TruncToInt(GetRawRate() * DelayMinNs / 1e9);
}

int32_t TKyrDetectorLegacy::GetPreCount() const {
    const int32_t lead =
        TraceLead != 0 ? TraceLead : TruncToInt(GetRawRate() * Driver->Model->DelayLead / 1e9);
    // The base halves the virtual GetCount, so while the driver is busy and Widen is set, the
    // result also includes one Guard.
    return TKyrDetector::GetPreCount() + lead;
}

int32_t TKyrDetectorLegacy::GetStart() const {
    return Lead + TraceLead - FixedLead + (UseCorrection ? Correction : 0);
}

int32_t TKyrDetectorLegacy::GetCount() const {
    const int32_t count = TKyrDetector::GetCount();
    return Widen && Driver->IsBusy() ? count + 2 * Guard : count;
}

double TKyrDetectorLegacy::GetRawRate() const {
    const TKyrTraceFacts trace = GetTraceFacts(Capture);
    // In trace mode 0, or with no trace, the rate stored by Setup counts; otherwise the trace's
    // clock rate does.
    return Capture && Capture->FAcquisition && trace.Mode != 0 ? trace.ClockRate : RawRate;
}

int32_t TKyrDetectorLegacy::GetSample(int32_t Index) const {
    // The qualified call gets the count without widening, so the limit does not move while the
    // driver is busy. The sums are 64-bit so that an extreme Index cannot overflow before the
    // clamp. Index 10 with Guard 4, Correction 3 and Lead 2 reads stored sample 9.
    const int64_t top = int64_t{TKyrDetector::GetCount()} + Guard;
    int64_t e = int64_t{Index} + (Widen ? Guard : 0) - Correction - Lead;
    e = std::clamp<int64_t>(e, 0, std::max<int64_t>(top, 0));
    return TKyrDumpLegacy::GetSample(static_cast<int32_t>(e));
}

void TKyrDetectorLegacy::GetSamples(int32_t First, int32_t Count, int32_t* Out) const {
    TKyrDump::GetSamples(First, Count, Out);
}

void TKyrDetectorLegacy::Setup(TKyrCapture* ACapture) {
    TKyrDetector::Setup(ACapture);
    const TKyrTraceFacts trace = GetTraceFacts(ACapture);
    const TKyrModel& model = *Driver->Model;
    // At least 1, because the rate is divided by it below.
    Stride = std::max(trace.Channels, 1);
    SetAction(model.Interleave != 1 && Stride == 1 ? akDump : akDumpMode3);

    RawRate = trace.ActionIndex != 0 ? trace.RawRate : trace.ClockRate;
    // Brings an interleaved rate down to one channel: 1 MHz over 2 channels becomes 500 kHz. Modes
    // 3 and 5 keep the full rate unless the action index is 1.
    if (trace.ActionIndex == 1 || (trace.Mode != 3 && trace.Mode != 5)) RawRate /= Stride;

    Edge = ACapture->FTrigger;
    Correction = 0;
    // Has to follow the RawRate lines, since in mode 0 DelaySamples works from that field.
    Guard = DelaySamples();
    UseCorrection = 1;
    Widen = 1;
    const uint8_t mode = ACapture->FMode;
    const bool triggerMode = Edge && (Edge->Mode == 2 || Edge->Mode == 3);
    if (triggerMode || mode == 5 || mode == 6 || mode == 7 || DelaySamples() < 2) {
        UseCorrection = 0;
        Widen = 0;
    }
    // Widen stays as it is, so the edge search still runs and GetSample still applies Correction;
    // only GetStart ignores it.
    if (trace.Mode != 0) UseCorrection = 0;

    const double constant = model.InputSetup->DelayConstant;
    // A delay trace clears both leads first, so only the one chosen below can be non-zero. At 10
    // MHz the fixed lead is 6 samples.
    if (trace.DelayTrace) {
        TraceLead = 0;
        FixedLead = 0;
        Lead = RoundToInt(constant);
    }
    if ((trace.DelayTrace && trace.DelayShort && !trace.PlayGate) || trace.SlowTrace)
        TraceLead = TruncToInt(RawRate * trace.Delay);
    else
        FixedLead = TruncToInt(RawRate * 600 / 1e9);
    if (trace.PlayGate) Lead = 0;

    // Restores the full window, which a pair read may have shortened.
    SetCount(WindowCount);
    const TKyrAnalog* analog = ACapture->FAnalog;
    PairRead = analog && analog->GetMode() == 2 && analog->GetSelected() != analog->GetPrimary();
}

void TKyrDetectorLegacy::Read(int32_t Address) {
    if (GetPreCount() > 0) {
        TKyrDetector::Read(Address);
        // The search runs only on a widened window; without one, Correction keeps the 0 from
        // Setup.
        if (Widen) FindEdge();
    }
    if (PairRead) {
        const TKyrModel& model = *Driver->Model;
        // Shortens the window for a pair read and never lengthens it. With a window of 128,
        // DelayLead 1000, DelayMin 800 and 10 MHz, 500 ns are 5 samples and the count becomes 69.
        const int32_t x =
            WindowCount / 2 +
            TruncToInt((model.DelayLead - 5.0 * model.DelayMin / 8) * GetRawRate() / 1e9);
        if (x < WindowCount) SetCount(x);
    }
}

// Looks for a change from not meeting to meeting the trigger condition within w samples of the
// middle, and keeps the one nearest to it. Three failing samples arm the search and three meeting
// ones then complete an edge; neither three need be consecutive, which tolerates stray samples.
void TKyrDetectorLegacy::FindEdge() {
    if (!Edge) return;
    const int32_t mask = Edge->GetMask();
    // A mask of -1 excludes every bit, leaving nothing to compare.
    if (mask == -1) return;
    SetPlane(Edge->Kind == 0 ? 0 : 1);
    const int32_t m = WindowCount / 2;
    int32_t w = 3 * DelaySamples();
    // Keeps the search inside the window: with 128 samples and a delay of 30, w would be 90 and
    // becomes 32.
    if (m < w) w = WindowCount / 4;

    // The samples come on the scale GetSample gives them: bytes, or bytes scaled to 24 bits.
    const double level = Edge->GetLevel();
    // Maps a level of -1 to 1 onto the sample scale: 0.5 gives 192 for bytes and 4194304 for
    // scaled samples.
    const double threshold = Scaled() ? level * 8388608.0 : (level + 1) * 128;
    const auto value = static_cast<uint32_t>(Edge->GetValue());
    const uint32_t care = ~static_cast<uint32_t>(mask);
    const bool invert = Edge->Kind != 1 && (Edge->TriggerType == 1 || Edge->TriggerType == 3);
    const auto meets = [&](int32_t v) {
        const bool ok =
            Edge->Kind == 2 ? v > threshold : ((static_cast<uint32_t>(v) ^ value) & care) == 0;
        return ok != invert;
    };

    const int32_t shift = Widen ? Guard : 0;
    bool armed = false;
    int32_t meeting = 0, failing = 0;
    int32_t best = w;
    // The base GetSample is used so that an earlier Correction and the Lead do not shift the
    // search itself.
    for (int32_t k = m - w; k < m + w; ++k) {
        const bool ok = meets(TKyrDumpLegacy::GetSample(k + shift));
        if (!armed) {
            meeting = 0;
            if (!ok && ++failing >= 3) armed = true;
            continue;
        }
        failing = 0;
        if (!ok || ++meeting < 3) continue;
        // Positive when the edge lies before the middle: with m at 64, an edge completed at 60
        // gives 4.
        const int32_t d = m - k;
        if (std::abs(d) < std::abs(best)) {
            best = d;
            armed = false;
        }
    }
    // An untouched best means no edge was found, and Correction keeps its value.
    if (std::abs(best) < std::abs(w)) Correction = best;
}
