// Capture preparation on the GUI thread and the capture's step on the driver thread.

#include "acquisition/Korvane.h"
#include "acquisition/KyrAction.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrDateTime.h"
#include "acquisition/KyrDetector.h"
#include "acquisition/KyrDump.h"
#include "acquisition/KyrPlay.h"
#include "acquisition/KyrStream.h"
#include "acquisition/KyrTime.h"
#include "acquisition/KyrTrace.h"
#include "acquisition/KyrTrigger.h"
#include "kernel/Rounding.h"
#include "link/KyrDriver.h"
#include "link/KyrLink.h"
#include "models/KyrClock.h"
#include "models/KyrGen.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"
#include "models/KyrWave.h"

#include <algorithm>

namespace {

// K must lie in 0 to 31, since a shift by 32 or more is undefined.
bool In(uint32_t Mask, int32_t K) {
    return ((Mask >> K) & 1u) != 0;
}

// A saturated 64-bit term held within 2^32: no 32-bit term added to it, nor a positive 32-bit
// factor, can bring it back into 32 bits, and the sums and products below stay in 64 bits.
int64_t Bounded(int64_t A) {
    constexpr int64_t reach = int64_t{1} << 32;
    return std::clamp(A, -reach, reach);
}

// The sum saturated to 32 bits.
int32_t SaturatedSum(int64_t A, int32_t B) {
    return NarrowToInt<int32_t>(Bounded(A) + B);
}

// The trace's decimation, 1 for none.
int32_t TraceDecimation(const TKyrAcquire* Trace) {
    return Trace ? std::max(Trace->GetDecimation(), 1) : 1;
}

// The trace's read position; 0 for an acquisition that keeps none.
int32_t TracePosition(const TKyrAcquire* Trace) {
    const auto* t = dynamic_cast<const TKyrTrace*>(Trace);
    return t ? t->GetPosition() : 0;
}

} // namespace

// With Has(2), Kind becomes a sample position: for 12 buffer bits, Kind 1 gives 2048 and any other
// non-zero Kind gives 2048 + 1024 = 3072. Kind 0, or a device lacking Has(2), stores Kind as it
// is.
void TKyrCapture::SetBufferMode(int32_t Kind) {
    if (Kind == 0 || !Has(2)) {
        FBufferMode = Kind;
        return;
    }
    const int32_t n = FModel->GetBufferBits();
    const int32_t half = 1 << (n - 1);
    FBufferMode = Kind == 1 ? half : half + (1 << (n - 2));
}

// Bits 0 to 3 stand for the analog channels and bits 4 to 11 for logic. Analog mode 2 takes only
// the selected channel, and a trigger of Kind 0 brings in the logic bits even with no logic
// channel enabled. Channels 0 and 2 with logic give 0xFF5. Without Acquire the earlier FPending
// stays.
void TKyrCapture::SetChannelSet(bool Acquire) {
    if (!Acquire) return;
    uint32_t pending = 0;
    if (FAnalog) {
        if (FAnalog->GetMode() == 2) {
            const int32_t selected = FAnalog->GetSelected();
            if (selected >= 0 && selected <= 3) pending = 1u << selected;
        } else {
            for (int32_t c = 0; c < 4; ++c)
                if (FAnalog->IsEnabled(c)) pending |= 1u << c;
        }
    }
    const bool logic = FLogic && FLogic->GetEnabledCount() > 0;
    if (logic || (FTrigger && FTrigger->Kind == 0)) pending |= 0xFFu << 4;
    FPending = pending;
}

// Moves FOffset back by the pre-trigger samples and keeps the result within the capture. With rate
// 1000, pre-trigger 0.5, zoom 1, size 1000 and count 200, an offset of 600 gives 100, while an
// offset of 0 gives -500 and is held at 0; the upper limit is 800. Once the count reaches the
// zoomed size, the range widens to -size to +size.
int32_t TKyrCapture::ReadOffset() const {
    const double t = FDevicePreTrigger ? FPosition : FPreTrigger;
    const int64_t a = TruncToInt<int64_t>(FRate * t * FZoom);
    const int64_t b = RoundToInt<int32_t>(FSize * FZoom);
    const int64_t low = FCount >= b ? -b : 0;
    const int64_t high = FCount >= b ? b : b - FCount;
    return NarrowToInt<int32_t>(std::clamp<int64_t>(int64_t{FOffset} - a, low, high));
}

// Bits are cleared in rising order and DropsDump reads the mask as it shrinks, so the order
// matters. On an unsummed newer device with bits 1, 2 and 6 set, dump 6 removes dump 1, and dump 2
// then stays because bit 1 is already gone.
void TKyrCapture::FilterReadMask() {
    for (int32_t k = 0; k < DumpCount; ++k)
        if (FDumps[static_cast<size_t>(k)] && In(FReadMask, k) && DropsDump(k))
            FReadMask &= ~(1u << k);
}

// Takes the driver from idle to ready. Without Replan the existing acquisition is only set up
// again, so a finished capture can be read at another offset or zoom; the first call always plans,
// as there is no acquisition yet.
void TKyrCapture::Prepare(bool Replan, bool Force) {
    FForce = Force ? 1 : 0;
    if (FDriver->GetState() != dsIdle) throw EKyrDevice(3);
    if (!FAcquisition) {
        FChanged = 1;
        Replan = true;
    }
    // Comes before the plan because it may set FChanged, which the next test reads.
    if (Replan) ReplanBufferMode();
    if (FChanged && (Replan || FForce)) {
        PlanAcquisition();
        // A plan that chose nothing has nothing to stop; step 5 refuses it.
        if (FAcquisition) {
            FAcquisition->Stop();
            if (FSize == 0) FSize = FAcquisition->GetCount();
            if (FRate == 0) FRate = FAcquisition->GetRawRate();
        }
    }
    const bool trace = FAcquisition && FAcquisition->IsTrace();
    if (Replan) {
        FDevicePreTrigger = Has(18) ? 1 : 0;
        FStreamFlag = 0;
        if (!FAcquisition) throw EKyrDevice(5);
        // Tells Serve to take a new channel set; it is cleared once the acquisition has run.
        FAcquire = 1;
        FAcquisition->Setup(this);
        if (!IsNewer() && trace && FDetector) FDetector->Setup(this);
        if (IsNewer() && trace && FDetectorUsed && FDetector) {
            FDetector->SetDumpType(FAlternate ? 5 : 0);
            FDetector->Setup(this);
        }
    } else {
        FAcquisition->Setup(this);
    }
    if (!IsNewer() && FAcquire && FPlayer) FPlayer->Setup(this);
    if (FGenerator) {
        FGenerator->Assign(FWave);
        FGenerator->Prepare();
        FWave->ClearChanges();
    }
    if (!IsNewer()) {
        auto& legacy = static_cast<TKyrCaptureLegacy&>(*this);
        // Chosen again even without a replan, so that the split follows the channel selected now.
        if (FBufferMode != 0) legacy.SplitBuffer();
        FReadMode = FMode == 3 && !Has(15) ? 0 : FChannel > 3 ? 1 : 2;
    } else {
        FReadMode = FAcquisition->GetShotFlag();
    }
    // Waits until here because FSize itself may have been filled in from the plan above.
    if (FCount == 0) FCount = FSize;
    if (!IsNewer() && trace)
        for (TKyrDump* dump : FDumps)
            if (dump) dump->Setup(this);
    // The drop rules read FReadMode, and the legacy ones also each dump's decimation and sum
    // count, so this follows both setups.
    FilterReadMask();
    if (!IsNewer()) static_cast<TKyrCaptureLegacy&>(*this).FSRAM->Prepare();
    FDriver->SetState(dsMask(dsIdle), dsReady);
}

void TKyrCaptureMachine::ReplanBufferMode() {
    if (FBufferMode != 0) FChanged = 1;
    SetBufferMode(0);
}

// Splits the buffer only in mode 0 with analog channels 0 and 1 both enabled. FChanged is set when
// splitting starts or ends, not when the split moves between its two positions.
void TKyrCaptureLegacy::ReplanBufferMode() {
    const bool split =
        FMode == 0 && Has(2) && FAnalog && FAnalog->IsEnabled(0) && FAnalog->IsEnabled(1);
    if (split) {
        if (FBufferMode == 0) FChanged = 1;
        SplitBuffer();
    } else {
        if (FBufferMode != 0) FChanged = 1;
        SetBufferMode(0);
    }
}

void TKyrCaptureLegacy::SplitBuffer() {
    SetBufferMode(FAnalog && FAnalog->GetSelected() != 0 ? 2 : 1);
}

// An acquisition that is not a shot counts as decimation 0 and so as unsummed. There dump 2 gives
// way to dump 1, and dump 1 to dump 6.
bool TKyrCaptureMachine::DropsDump(int32_t K) const {
    const auto* shot = dynamic_cast<const TKyrShot*>(FAcquisition);
    const int32_t decimation = shot ? shot->GetDecimation() : 0;
    const bool unsummed = decimation <= 1 || FSumCount <= 1;
    const uint32_t m = FReadMask;
    if (unsummed) return K == 3 || K == 4 || K == 7 || (K == 2 && In(m, 1)) || (K == 1 && In(m, 6));
    switch (FReadMode) {
    case 0:
        return K == 1 && In(m, 2);
    case 1:
        return K == 1 || K == 2 || K == 3 || K == 5 || K == 6 || K == 7;
    default:
        return K == 4 || (K == 1 && (In(m, 2) || In(m, 6)));
    }
}

bool TKyrCaptureLegacy::DropsDump(int32_t K) const {
    // FilterReadMask tests the slot for null before it calls, so other callers must do the same.
    const TKyrDump& dump = *FDumps[static_cast<size_t>(K)];
    const bool unsummed = dump.GetDecimation() <= 1 || dump.GetSumCount() <= 1;
    const uint32_t m = FReadMask;
    if (FReadMode == 0) return K != 0;
    if (unsummed) return K == 3 || K == 4 || (K == 2 && In(m, 1));
    if (FReadMode == 1) return K == 1 || K == 2 || K == 3;
    return K == 4 || (K == 1 && In(m, 2));
}

// With decimation 4, a read offset of 100, factor 0.5 and trace position 10, the result is 4 * 50
// + 10 = 210.
int32_t TKyrCaptureMachine::ReadPosition(TKyrDump& Dump) {
    Dump.Setup(this);
    const double offset = static_cast<double>(ReadOffset()) * FFactor;
    return SaturatedSum(RoundToInt<int64_t>(TraceDecimation(FAcquisition) * offset),
                        TracePosition(FAcquisition));
}

// One-byte samples count back from the detector's pre-count; other samples start at the dump's
// base. Base 1000, decimation 2, scaled offset 50 and two channels give (1000 + 100) * 2 = 2200.
// The trace position is added after the channel product, not multiplied by it.
int32_t TKyrCaptureLegacy::ReadPosition(TKyrDump& Dump) {
    const auto* trace = dynamic_cast<const TKyrShot*>(FAcquisition);
    const double offset = static_cast<double>(ReadOffset()) * FFactor;
    int64_t position = 0;
    if (trace && trace->GetSampleSize() == 1) {
        const auto* detector = dynamic_cast<const TKyrDetectorLegacy*>(FDetector);
        const int64_t pre = detector ? detector->GetPreCount() : 0;
        position = Bounded(RoundToInt<int64_t>(TraceDecimation(trace) * offset)) - pre;
    } else if (const auto* legacy = dynamic_cast<const TKyrDumpLegacy*>(&Dump)) {
        position = int64_t{legacy->GetBase()} + int64_t{std::max(legacy->GetDecimation(), 1)} *
                                                    Bounded(TruncToInt<int64_t>(offset));
    }
    // Narrowed first so that the channel product stays within 64 bits.
    position = NarrowToInt<int32_t>(position);
    if (trace && trace->Channels > 1) position *= trace->Channels;
    return SaturatedSum(NarrowToInt<int32_t>(position), TracePosition(FAcquisition));
}

// The byte rate is reset and updated once around the loop, so it spans all the dumps read.
void TKyrCapture::ReadBack() {
    TKyrLink& link = *FDriver->Link;
    link.ResetByteRate();
    for (int32_t k = 0; k < DumpCount; ++k) {
        TKyrDump* dump = FDumps[static_cast<size_t>(k)];
        if (dump && In(FReadMask, k)) dump->Read(ReadPosition(*dump));
    }
    link.UpdateByteRate();
}

void TKyrCapture::Serve() {
    // Read once: the branches below test this value although SetState moves the driver on in
    // between.
    const uint8_t state = FDriver->GetState();
    if (state != dsSkip && state != dsAcquire && state != dsRead && state != 4) {
        // Refused by the guard: the step was not started.
        FDriver->SetState(dsMask(dsAcquire) | dsMask(dsRead), dsDone);
        return;
    }
    auto* legacy = IsNewer() ? nullptr : static_cast<TKyrCaptureLegacy*>(this);
    if (legacy) legacy->FSRAM->Program();
    SetChannelSet(FAcquire != 0);
    if (FLogic) FLogic->Program(*FRegisters);
    if (FAnalog) FAnalog->Program(*FRegisters);
    // A streaming device answers with its frames, not with echoes: the generator's update
    // waits for the stream to stop and goes out before it starts again.
    auto* stream = dynamic_cast<KyrStream::TKyrStream*>(FAcquisition);
    if (FGenerator && !(stream && stream->ReplyKind != 0)) {
        if (stream) stream->DropStale();
        if (legacy)
            FRegisters->SetRegisterFlag(87, 3, true);
        else
            FRegisters->SetRegisterFlag(87, 6, FWave && (FWave->GetParams().Flags & 1) != 0);
        FDriver->Action->SendUpdate();
        FGenerator->Program();
    }
    if (FAcquisition && FAcquisition->IsTrace()) {
        auto* trace = dynamic_cast<TKyrTrace*>(FAcquisition);
        if (state == dsAcquire && trace) {
            if (FTrigger) {
                if (!legacy) {
                    if (FAnalog) FTrigger->Assign(FAnalog);
                    FTrigger->Assign(trace);
                }
                FTrigger->Program(*FRegisters);
            }
            if (legacy && FPlayer) FPlayer->Run();
            trace->Clock->Program(*FRegisters);
            trace->Run();
            ++FTime->Count;
            FTime->Stamp = KyrNow();
            // ReadOffset uses FPosition when FDevicePreTrigger is set, so the previous capture's
            // position must not reach the reads below.
            FPosition = 0;
            if (legacy && FPlayer) FDriver->Action->PlayOff();
            if (FDetectorUsed && FDetector) FDetector->Read(trace->GetPosition());
            // With both flags cleared, a later step without a replan neither takes a new channel
            // set nor plans again.
            FAcquire = 0;
            FChanged = 0;
            FDriver->SetState(dsMask(dsAcquire), dsRead);
        }
        // A skip ends without reading; a fresh acquisition goes on to read its dumps in this same
        // step.
        if (state == dsSkip)
            FDriver->SetState(dsMask(dsSkip), dsDone);
        else
            ReadBack();
    } else if (stream && state == dsAcquire) {
        TKyrLink& link = *FDriver->Link;
        link.ResetByteRate();
        stream->Run();
        link.UpdateByteRate();
        FStreamFlag = stream->ReplyKind != 2 ? 1 : 0;
        ++FTime->Count;
        FTime->Stamp = KyrNow();
        FAcquire = 0;
        FChanged = 0;
        FDriver->SetState(dsMask(dsAcquire), dsRead);
    } else if (state == dsSkip) {
        FDriver->SetState(dsMask(dsSkip), dsDone);
    }
    FDriver->SetState(dsMask(dsRead) | dsMask(dsDone), dsDone);
    if (legacy) legacy->FSRAM->Program();
}
