// Acquisition planning: which trace-mode slot serves the request, and at which sample clock.

#include "acquisition/Korvane.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrTrace.h"
#include "acquisition/KyrTraceLegacy.h"
#include "kernel/Rounding.h"
#include "models/KyrClock.h"
#include "models/KyrModel.h"
#include "models/KyrTraceModes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

int32_t EnabledOf(const TKyrInput* Input) {
    return Input ? Input->GetEnabledCount() : 0;
}

// The largest count of a slot, lowered as the slot itself lowers it.
int32_t MaxCountOf(const TKyrAcquire& Slot) {
    if (auto* shot = dynamic_cast<const TKyrShot*>(&Slot)) return shot->GetMaxCount();
    return Slot.TraceMode.MaxCount;
}

} // namespace

const std::array<uint8_t, 23> TKyrCaptureMachine::PlanOrder = {
    22, 13, 9, 8, 14, 16, 2, 3, 0, 1, 15, 17, 6, 7, 4, 5, 20, 21, 10, 12, 18, 19, 11};

int32_t TKyrCapture::ChannelFactor() const {
    if (Has(25) && FMode == 3) return FModel->Interleave;
    return FAnalog && FAnalog->GetMode() == 1 ? 2 : 1;
}

void TKyrCapture::PrepareSlot(TKyrAcquire& Slot) {
    Slot.Capture = this;
    Slot.SetDecimation(0);
    Slot.SetRate(FRate);
    Slot.SetCount(FSize);
}

int32_t TKyrCapture::StreamSlot(bool LogicAsOne) const {
    const int32_t logic = EnabledOf(FLogic);
    const int32_t n = EnabledOf(FAnalog) + (LogicAsOne ? (logic > 0 ? 1 : 0) : logic);
    return n == 0 ? 10 : n == 1 ? 12 : 11;
}

namespace {

// The older generation's tries of one slot, by its trace mode.
class TLegacyPlan {
public:
    TLegacyPlan(TKyrCapture& ACapture, double E, bool Newer6, bool Gen11)
        : C(ACapture), E(E), Bounded(E > 0), Forcing(ACapture.FForce && !(E > 0)),
          DivisorTest(Newer6), OutputTest(Gen11) {}

    // The acquisition that serves the request, or none to go on with the next slot.
    TKyrAcquire* Try(TKyrAcquire& Slot, TKyrAcquire* Previous, int32_t StreamSlot) {
        switch (Slot.Mode) {
        case 0:
            if (auto* t = dynamic_cast<TKyrTraceLegacy*>(&Slot)) return Delay(*t) ? t : nullptr;
            return nullptr;
        case 1:
        case 2:
        case 3:
        case 6:
            if (auto* t = dynamic_cast<TKyrShot*>(&Slot)) return Slow(*t, Previous);
            return nullptr;
        case 4:
        case 5:
            if (auto* t = dynamic_cast<TKyrTraceDelayVariSlow*>(&Slot)) return Variable(*t);
            return nullptr;
        case 7:
        case 8:
        case 9:
            if (auto* t = dynamic_cast<TKyrTraceDelayVariSlow*>(&Slot)) return Reference(*t);
            return nullptr;
        case 10:
        case 11:
        case 12:
            if (Slot.Mode != StreamSlot) return nullptr;
            Slot.SetRate(C.FRate);
            return &Slot;
        default:
            return nullptr;
        }
    }

private:
    bool Delay(TKyrTraceLegacy& T) {
        TKyrClock& clock = *T.Clock;
        clock.RoundDown = C.FMode != 7;
        const double top = clock.GetTopRate();
        if (C.FAltFlag || C.FRate > top)
            clock.SelectLast();
        else
            clock.SelectRate(top);
        if (Bounded && clock.GetRate() > E) clock.SelectRate(E);
        if (!(clock.GetIndex() > 0 || !Bounded || clock.GetRate() <= E)) return false;
        const int32_t channels = std::max(T.Channels, 1);
        const int32_t outputLimit = C.FModel->OutputKind;
        for (int32_t k = clock.GetIndex(); k >= 0; --k) {
            const TKyrClockRate entry = clock.GetRecord(k);
            if (DivisorTest && entry.Divisor < channels) continue;
            if (C.FMode == 7 && OutputTest && entry.Source > outputLimit) continue;
            // The raw rate per channel is the entry's rate over the channels.
            clock.SetIndex(k);
            T.RawRate = entry.Rate;
            if (C.FRate < T.GetDecimatedRate()) continue;
            if (Forcing && C.FRate > T.GetRawRate() && k < clock.GetHigh()) {
                clock.SetIndex(k + 1);
                T.RawRate = clock.GetRate();
            }
            return true;
        }
        return false;
    }

    TKyrAcquire* Slow(TKyrShot& T, TKyrAcquire* Previous) {
        if ((Bounded && T.GetRawRate() > E) || C.FRate < T.GetDecimatedRate()) return nullptr;
        if (Forcing && C.FRate > T.GetRawRate()) {
            if (Previous) return Previous;
            C.SetRate(T.GetRawRate());
        }
        return &T;
    }

    TKyrAcquire* Variable(TKyrTraceDelayVariSlow& T) {
        double s = T.GetTopRate();
        if (Bounded && s >= E) s = E;
        T.SetRawRate(std::trunc(s));
        // Halving ends: s reaches 0 at the latest.
        while (s > static_cast<double>(T.LowestRate())) {
            if (C.FRate >= T.GetDecimatedRate()) {
                if (Forcing && C.FRate > T.GetRawRate()) T.SetRawRate(std::trunc(2 * s));
                return &T;
            }
            s /= 2;
            T.SetRawRate(std::trunc(s));
        }
        return nullptr;
    }

    TKyrAcquire* Reference(TKyrTraceDelayVariSlow& T) {
        const TKyrClock& clock = *T.Clock;
        T.SetRawRate(clock.GetRecord(clock.Clocks->GetRefIndex()).Rate);
        return C.FRate >= static_cast<double>(T.LowestRate()) ? &T : nullptr;
    }

    TKyrCapture& C;
    const double E;
    const bool Bounded;
    const bool Forcing;
    const bool DivisorTest;
    const bool OutputTest;
};

} // namespace

void TKyrCaptureLegacy::PlanAcquisition() {
    FAcquisition = nullptr;
    const uint32_t mask = GetModeMask();
    TLegacyPlan plan(*this, ChannelFactor() * FSpan, Has(6), Has(11));
    const int32_t stream = StreamSlot(false);
    for (;;) {
        TKyrAcquire* last = nullptr;
        TKyrAcquire* chosen = nullptr;
        for (int32_t i = 0; i < FModel->TraceModes->Count && !chosen; ++i) {
            TKyrAcquire* slot = FDriver->Slots[static_cast<size_t>(i)];
            if (!((mask >> i) & 1u) || !slot) continue;
            PrepareSlot(*slot);
            chosen = plan.Try(*slot, last, stream);
            last = slot;
        }
        if (chosen || !last) {
            FAcquisition = chosen;
            break;
        }
        // A depth of 0 allows no decimation, and doubling it would not change that.
        if (FDepth <= 0 || FDepth >= MaxCountOf(*last)) {
            FAcquisition = last;
            break;
        }
        FDepth = FDepth > std::numeric_limits<int32_t>::max() / 2
                     ? std::numeric_limits<int32_t>::max()
                     : FDepth * 2;
    }
    FChanged = 0;
    FForce = 0;
}

namespace {

// The newer generation's walk of one trace's clock: positions from the fastest down, at each
// factor from 1 up to the mode's limit.
class TMachinePlan {
public:
    TMachinePlan(TKyrCapture& ACapture, double E, bool EveryFactor)
        : C(ACapture), E(E), Bounded(E > 0), EveryFactor(EveryFactor) {}

    // The acquisition chosen, or none: then the trace is left on its slowest rate.
    TKyrAcquire* Walk(TKyrTrace& T, TKyrAcquire* Fallback) {
        TKyrClock& clock = *T.Clock;
        clock.SetClocksOption(C.FDelay != 0 ? 1 : 0);
        clock.SelectLast();
        int32_t f = 1;
        clock.SetFactor(f);
        for (;;) {
            if (Bounded && !(C.FForce && C.FRate > clock.GetFirstRate())) {
                while (clock.GetRate() > E) {
                    clock.SelectRate(E);
                    if (clock.GetRate() <= E) break;
                    // Position 0 is the slowest: factors that leave it above the bound are
                    // passed over.
                    f = Skip(f, clock.GetRecord(0).Rate * clock.GetFactor() / E);
                    clock.SetFactor(f);
                    if (clock.GetFactor() != f) {
                        // The factor limit was reached: given up.
                        clock.SetFactor(clock.GetFactor() + 1);
                        return nullptr;
                    }
                    clock.SelectLast();
                }
            }
            for (;;) {
                T.SetRawRate(clock.GetRate());
                if (C.FRate >= T.GetDecimatedRate()) return Chosen(T, Fallback);
                if (clock.GetIndex() == 0) break;
                clock.SetIndex(clock.GetIndex() - 1);
            }
            clock.SelectLast();
            const int32_t next = NextFactor(T, f);
            clock.SetFactor(next);
            if (clock.GetFactor() != next) {
                // As if every factor up to one beyond the limit had been tried.
                clock.SetFactor(clock.GetFactor() + 1);
                break;
            }
            f = next;
        }
        clock.SetIndex(0);
        T.SetRawRate(clock.GetRate());
        return nullptr;
    }

private:
    TKyrAcquire* Chosen(TKyrTrace& T, TKyrAcquire* Fallback) {
        if (!C.FForce || Bounded || C.FRate <= T.GetRawRate()) return &T;
        TKyrClock& clock = *T.Clock;
        if (clock.GetIndex() < clock.GetHigh()) {
            clock.SetIndex(clock.GetIndex() + 1);
            T.SetRawRate(clock.GetRate());
        }
        if (C.FRate > T.GetRawRate()) {
            if (Fallback) return Fallback;
            C.SetRate(T.GetRawRate());
        }
        return &T;
    }

    // The factor after F that the walk tries next, with the trace on position 0 of F: the
    // first one whose slowest rate may come within the decimated rate's reach.
    int32_t NextFactor(const TKyrTrace& T, int32_t F) const {
        const TKyrClock& clock = *T.Clock;
        // The decimation that the memory allows: raw rate over the decimated rate, a whole
        // number of 1 to 511.
        const double reach = std::nearbyint(T.GetRawRate() / T.GetDecimatedRate());
        return Skip(F, clock.GetRecord(0).Rate * clock.GetFactor() / (C.FRate * reach));
    }

    // F + 1, or, when First (the real factor from which a rate may be low enough) lies further
    // on, a factor just below it: every factor passed over is too fast by a margin far above
    // rounding, so the plan is the one of trying each.
    int32_t Skip(int32_t F, double First) const {
        if (EveryFactor || !(First > F + 2.0)) return F + 1;
        const double skip = std::floor(First * (1 - 1e-9)) - 1;
        const double top = std::numeric_limits<int32_t>::max() - 1;
        return std::max(F + 1, static_cast<int32_t>(std::min(skip, top)));
    }

    TKyrCapture& C;
    const double E;
    const bool Bounded;
    const bool EveryFactor;
};

} // namespace

void TKyrCaptureMachine::PlanAcquisition() {
    FAcquisition = nullptr;
    const uint32_t mask = GetModeMask();
    TMachinePlan plan(*this, ChannelFactor() * FSpan, WalkEveryFactor);
    const int32_t analog = EnabledOf(FAnalog);
    const int32_t stream = FAlternate ? (analog == 1   ? 18
                                         : analog == 2 ? 19
                                                       : -1)
                                      : StreamSlot(true);
    TKyrAcquire* fallback = nullptr;
    TKyrAcquire* chosen = nullptr;
    for (const uint8_t i : PlanOrder) {
        TKyrAcquire* slot = FDriver->Slots[i];
        if (!((mask >> i) & 1u) || !slot) continue;
        PrepareSlot(*slot);
        if (slot->IsTrace()) {
            if (auto* trace = dynamic_cast<TKyrTrace*>(slot)) chosen = plan.Walk(*trace, fallback);
        } else if (slot->IsStream() && i == stream) {
            slot->SetRate(FRate);
            chosen = slot;
        }
        if (chosen) break;
        fallback = slot;
    }
    FAcquisition = chosen ? chosen : fallback;
    FChanged = 0;
    FForce = 0;
}
