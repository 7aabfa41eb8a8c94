/*
 * Works out the register values for a trace, starts it and turns the end address in the single
 * reply into a read position. Setup fixes the post-trigger time and the channel factor, Program
 * writes the registers, and Run calls Program before it arms the device. The Program of a subclass
 * calls its base first and then adds or overwrites registers, so the order of the writes decides
 * what the device gets. The slow classes also replace how a rate is found: from the clock table,
 * by a fixed division of the slow clock, or from a period counted in steps.
 */
#include "acquisition/KyrTraceLegacy.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrAction.h"
#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrPlay.h"
#include "acquisition/KyrScale.h"
#include "acquisition/KyrTrigger.h"
#include "kernel/Rounding.h"
#include "link/KyrError.h"
#include "models/KyrClock.h"
#include "models/KyrInputSetup.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"
#include "models/KyrWave.h"

#include <algorithm>
#include <cmath>

namespace {

// Floor modulo: the remainder of A by a positive B in 0 .. B - 1.
int64_t FloorMod(int64_t A, int64_t B) {
    // The % operator rounds toward zero, so a negative A leaves a negative remainder: -3 % 8 is -3
    // and becomes 5.
    const int64_t r = A % B;
    return r < 0 ? r + B : r;
}

// Floor division by a positive B.
int64_t FloorDiv(int64_t A, int64_t B) {
    // Taking the floor remainder off first makes the division exact: -3 by 8 becomes -8 / 8 = -1,
    // where plain division gives 0.
    return (A - FloorMod(A, B)) / B;
}

} // namespace

TKyrTraceLegacy::TKyrTraceLegacy(TComponent* Owner, TKorvane* ADriver, int32_t SlotIndex)
    : TKyrTrace(Owner, ADriver, SlotIndex) {}

int32_t TKyrTraceLegacy::DelayUnit() const {
    return Driver->Model->DelayUnit;
}

void TKyrTraceLegacy::Setup(TKyrCapture* ACapture) {
    TKyrTrace::Setup(ACapture);
    SetAction(akTrace);
    SetupCounts(MaxDecimation, GetSampleSize() == 1);
    SetPostTicks(RawCount < PreCount ? 0 : RawCount - PreCount);
    // A table played once gates the trace on the models that can.
    PlayGate = Has(9) && TKyrPlay::Plays(*Capture) && !Capture->FWave->IsParamZero() ? 1 : 0;
    Channels = Capture->ChannelFactor();
}

void TKyrTraceLegacy::SetPostTicks(int32_t Count) {
    // DelayUnit counts microseconds: 1000 samples at 1 MHz with a unit of 10 give 100 ticks,
    // stored as 101 by the extra tick below.
    const double ticks = std::nearbyint(1e6 * Count / (GetRawRate() * DelayUnit()));
    // A raw rate of 0 gives the most ticks, not an overflow.
    const double limited = std::isnan(ticks) ? 0.0 : std::min(ticks, double{INT32_MAX} - 1);
    // The limit above leaves room for the added tick, so an infinite quotient ends at exactly
    // INT32_MAX.
    PostTicks = std::max(1 + TruncToInt(limited), 1);
}

int32_t TKyrTraceLegacy::GetReadCount() const {
    // Converts the ticks back, extra tick included: 101 ticks of 10 microseconds at 1 MHz are 1010
    // samples, not the 1000 first asked for.
    return RoundToInt(GetRawRate() * PostTicks * DelayUnit() / 1e6);
}

int32_t TKyrTraceLegacy::GetMaxCount() const {
    int32_t maximum = TKyrTrace::GetMaxCount();
    if (Channels > 1) maximum /= Channels;
    // The capture's depth can lower the limit but not raise it, and 0 sets no limit.
    if (Capture && Capture->FDepth > 0 && Capture->FDepth < maximum) maximum = Capture->FDepth;
    return maximum;
}

uint32_t TKyrTraceLegacy::GetTimeout() const {
    if (SlowTiming) return SpanTimeout(GetCount(), GetRate());
    return TKyrTrace::GetTimeout();
}

double TKyrTraceLegacy::GetRawRate() const {
    // Outside modes 3 and 5 the channels share RawRate: 100 MHz over two channels is 50 MHz for
    // each.
    if (Channels > 1 && !KeepsChannelAddresses()) return RawRate / Channels;
    return RawRate;
}

void TKyrTraceLegacy::SetRawRate(double Value) {
    // A rate is scaled up to the total for all channels, while a table position must stay as it
    // is. RawRate is then read back, so it holds the rate the clock settled on.
    if (Value > Clock->GetCount()) Value *= Channels;
    Clock->SelectRate(Value);
    RawRate = Clock->GetRate();
}

double TKyrTraceLegacy::GetRate() const {
    return SlowTiming ? TKyrVector::GetRate() : TKyrTrace::GetRate();
}

double TKyrTraceLegacy::GetTopRate() const {
    return Clock->GetRecord(Clock->GetHigh()).Rate;
}

int32_t TKyrTraceLegacy::GetReadBase() const {
    if (Capture && Capture->FBufferMode && Capture->FAnalog)
        return ReadBase[Capture->FAnalog->GetSelected() == 0 ? 0 : 1];
    return ReadBase[0];
}

void TKyrTraceLegacy::Program() {
    TKyrCapture& c = *Capture;
    TKyrRegister& r = *c.FRegisters;
    // No play acquisition runs on this capture: the wait follows the pre-trigger time.
    const double rate = GetRawRate();
    // Milliseconds for the pre-trigger samples plus 128: 872 + 128 samples at 100 kHz take 10, so
    // n becomes 11.
    const double wait = rate > 0 ? std::trunc((PreCount + 128.0) * 1000 / rate) : INT32_MAX;
    // Added in 64 bits because the wait can already be INT32_MAX.
    int32_t n = NarrowToInt<int32_t>(int64_t{TruncToInt(wait)} + 1);
    if (c.FChanged) n = std::max(n, 19);
    r.SetValue(0, c.FBufferMode);
    r.SetValue(22, PostTicks);
    r.SetField(20, 0, Mode, 4);
    const TKyrAnalog* analog = c.FAnalog;
    // Without a trigger, -1 matches no channel in the loop below.
    const int32_t trigger = c.FTrigger ? c.FTrigger->Source : -1;
    auto enabled = [analog](int32_t Channel) { return analog && analog->IsEnabled(Channel); };
    const int32_t count = Driver->Model->InputSetup->Analog->Count;
    for (int32_t i = 0; i < count; ++i) {
        // In analog mode 4 an enabled channel 1 is written to flag 0. This comes after channel 0's
        // own write, so channel 1 decides that flag.
        const bool paired = i == 1 && analog && analog->GetMode() == 4 && enabled(1);
        r.SetRegisterFlag(41, paired ? 0 : i, (c.FMode != 4 && enabled(i)) || trigger == i);
    }
    r.SetRegisterFlag(42, 0, c.FMode == 3 || c.FMode == 4);
    r.SetValue(44, n);
    // The flags are set here but not cleared when PlayGate is 0. TKyrTrigger::Program writes the
    // same two for the older generation, so on shared registers the later call decides.
    if (PlayGate) {
        r.SetRegisterFlag(20, 6, true);
        r.SetRegisterFlag(20, 7, true);
    }
    if (Has(6)) {
        const bool f = Mode == 0 && c.FMode == 1;
        r.SetRegisterFlag(5, 3, f);
        r.SetRegisterFlag(87, 7, f);
    }
}

void TKyrTraceLegacy::Run() {
    Program();
    Driver->Action->StartAcquisition(ActionIndex);
    if (!Has(10)) {
        SetEndAddress(ReadCompletion());
    } else {
        // A timeout is accepted while FTolerate is set and the timeout is still below
        // TimeoutLimit; the position then falls back to the buffer's base. The first good reply
        // clears FTolerate, so later timeouts are thrown on.
        try {
            SetEndAddress(ReadCompletion());
            Capture->FTolerate = 0;
        } catch (const EKyrLink& e) {
            if (e.Code != leTimeOut || !Capture->FTolerate || GetTimeout() >= TimeoutLimit) throw;
            SetPosition(Capture->FBufferMode);
        }
    }
    Capture->FCycle = 0;
}

// Steps back from the end address by the captured length, within a ring of e addresses that starts
// at base. With base 0, e 1000, one channel, A = 100 and b = 300, the start wraps round to 800.
void TKyrTraceLegacy::SetEndAddress(uint32_t A) {
    int64_t b;
    if (GetSampleSize() >= 2)
        b = int64_t{GetCount()} * GetSampleSize();
    else if (Mode != 0)
        b = int64_t{GetCount()} * GetDecimation();
    else
        b = int64_t{GetReadCount()} + PreCount;
    const int64_t base = Capture->FBufferMode;
    const int64_t e = GetMaxCount();
    int64_t d = base;
    if (e > 0) d += FloorMod(int64_t{A} + e - base - b * Channels, e);
    // Rounds down to a whole group of channels, so reading starts at the first one: 803 with two
    // channels becomes 802.
    if (Channels > 1 && !KeepsChannelAddresses()) d = Channels * FloorDiv(d, Channels);
    SetPosition(d);
}

double TKyrTraceDelay::GetDelay() const {
    // Unit, lead and tail are summed in nanoseconds and returned as seconds.
    const double unit = DelayUnit() * 1000.0;
    const TKyrModel& m = *Driver->Model;
    return (unit * DelayCount + m.DelayLead + m.DelayTail) / 1e9;
}

void TKyrTraceDelay::SetDelay(double Value) {
    const TKyrModel& m = *Driver->Model;
    const int64_t unit = std::max<int64_t>(int64_t{DelayUnit()} * 1000, 1);
    // The shortest delay the counter can make, at a count of 1. A request at or below it sets
    // DelayShort and keeps the count at 1.
    const int64_t a = unit + m.DelayLead + m.DelayTail;
    const int64_t b = RoundToInt<int64_t>(1e9 * Value);
    DelayShort = a >= b ? 1 : 0;
    // Inverse of GetDelay, with part units cut off: for a unit of 1000 and lead plus tail of 200,
    // a request of 5200 ns gives c = 4 and a count of 5, which reads back as 5200.
    const int64_t c = (b - a) / unit;
    DelayCount = c > 0 ? NarrowToInt<int32_t>(c + 1) : 1;
}

void TKyrTraceDelay::Program() {
    TKyrTraceLegacy::Program();
    TKyrRegister& r = *Capture->FRegisters;
    r.SetRegisterFlag(20, 4, DelayShort != 0);
    r.SetValue(21, DelayCount);
}

namespace {

int32_t SlowDivider(int32_t Mode) {
    switch (Mode) {
    case 1:
    case 6:
        return 1;
    case 2:
        return 2;
    case 5:
    case 8:
        return 5;
    case 9:
        return 10;
    default:
        return 4;
    }
}

} // namespace

TKyrTraceDelaySlow::TKyrTraceDelaySlow(TComponent* Owner, TKorvane* ADriver, int32_t SlotIndex)
    : TKyrTraceDelay(Owner, ADriver, SlotIndex) {
    const int32_t slow = ADriver->Model->GetSlowClock();
    Rate = slow / SlowDivider(SlotIndex);
    // Three times a table rate over this divisor is the sample size. With a slow clock of 20 MHz,
    // slot 6 has 300e6: a rate of 200 MHz gives size 2, while 250 MHz does not divide evenly and
    // is not usable.
    SlowDivisor = slow * (SlotIndex == 8 || SlotIndex == 9 ? 5 : 15);
    SlowTiming = SlotIndex >= 6 && SlotIndex <= 9 ? 1 : 0;
    Slow35 = SlotIndex == 3 || SlotIndex == 5 || SlotIndex == 8 || SlotIndex == 9 ? 1 : 0;
}

void TKyrTraceDelaySlow::AfterConstruction() {
    TKyrTraceDelay::AfterConstruction();
    // Done here and not in the constructor, where the virtual call would not reach the override in
    // TKyrTraceDelayVariSlow.
    SetRawRate(std::trunc(Rate));
}

bool TKyrTraceDelaySlow::IsUsableIndex(int32_t AIndex) const {
    if (SlowDivisor <= 0) return true;
    const int64_t thirds = 3 * RoundToInt<int64_t>(Clock->GetRecord(AIndex).Rate);
    return thirds % SlowDivisor == 0;
}

void TKyrTraceDelaySlow::SetRawRate(double Value) {
    if (SlowTiming) {
        TKyrTraceDelay::SetRawRate(Value);
        // Walks up to the next usable rate, but stops at the last record even if that one is not
        // usable.
        while (!IsUsableIndex(Clock->GetIndex()) && Clock->GetIndex() < Clock->GetHigh())
            Clock->SetIndex(Clock->GetIndex() + 1);
        // The sample size is made from the rate the walk ended on.
        RawRate = Clock->GetRate();
        SetSampleSize(std::max(TruncToInt(RawRate * 3.0 / SlowDivisor), 1));
    } else {
        RawRate = Value;
    }
    // Must come last: the clock ends on 25e6 in both cases, and RawRate alone keeps the rate found
    // above.
    Clock->SelectRate(25e6);
}

int32_t TKyrTraceDelaySlow::GetMaxCount() const {
    return std::min(TKyrTraceDelay::GetMaxCount() / std::max(GetSampleSize(), 1), 65536);
}

void TKyrTraceDelaySlow::SetCount(int32_t Value) {
    TKyrTraceDelay::SetCount(Value);
    ProgrammedCount = RawCount;
    if (Mode == 1) {
        // Mode 1 takes whole blocks of 256, rounded up: 1000 becomes 1024.
        const int64_t whole = (int64_t{RawCount} + 255) / 256 * 256;
        RawCount = ProgrammedCount = NarrowToInt<int32_t>(whole);
    }
}

void TKyrTraceDelaySlow::Setup(TKyrCapture* ACapture) {
    ACapture->FDevicePreTrigger = 0;
    TKyrTraceDelay::Setup(ACapture);
}

void TKyrTraceDelaySlow::Program() {
    TKyrTraceDelay::Program();
    TKyrRegister& r = *Capture->FRegisters;
    // The mode is written again five bits wide, so bit 4, set from DelayShort in the base class,
    // now follows Mode.
    r.SetField(20, 0, Mode, 5);
    r.SetValue(21, DelayCount);
    r.SetValue(25, ProgrammedCount);
}

double TKyrTraceDelaySlow::GetTopRate() const {
    return GetRawRate();
}

TKyrTraceDelayVariSlow::TKyrTraceDelayVariSlow(TComponent* Owner, TKorvane* ADriver,
                                               int32_t SlotIndex)
    : TKyrTraceDelaySlow(Owner, ADriver, SlotIndex) {
    const int32_t slow = ADriver->Model->GetSlowClock();
    const bool nine = SlotIndex == 9;
    // Periods are in nanoseconds. A step is one slow clock period, or two for slot 9; the base is
    // three, four for slot 5 and six for slot 9. At 20 MHz the usual step is 50 and the base 150.
    PeriodStep = (nine ? 200000000 : 100000000) / slow * 10;
    PeriodLimit = nine ? INT32_MAX : 256;
    PeriodBase = (SlotIndex == 5 ? 400000000 : nine ? 600000000 : 300000000) / slow * 10;
}

void TKyrTraceDelayVariSlow::AfterConstruction() {
    TKyrTraceDelaySlow::AfterConstruction();
    PeriodSteps = 1;
}

double TKyrTraceDelayVariSlow::SelectPeriod(double X) {
    if (X == 0) X = 1;
    // With step 50 and base 150, a rate of 1 MHz needs (1000 - 150) / 50 = 17 steps. 10 MHz would
    // need -1, is raised to 1 step and returns 5 MHz.
    const double steps = std::nearbyint((1e9 / X - PeriodBase) / PeriodStep);
    const int64_t n =
        std::clamp<int64_t>(std::isnan(steps) ? 1 : SaturateToInt<int64_t>(steps), 1, PeriodLimit);
    PeriodSteps = static_cast<int32_t>(n);
    return 1e9 / static_cast<double>(int64_t{PeriodStep} * n + PeriodBase);
}

int64_t TKyrTraceDelayVariSlow::LowestRate() const {
    return 1000000000 / (int64_t{PeriodStep} * PeriodLimit + PeriodBase);
}

double TKyrTraceDelayVariSlow::GetTopRate() const {
    return 1e9 / (static_cast<double>(PeriodBase) + PeriodStep);
}

void TKyrTraceDelayVariSlow::SetRawRate(double Value) {
    TKyrTraceDelaySlow::SetRawRate(Value);
    // Replaces the requested rate stored by the base class with one that a whole number of steps
    // can make.
    if (!SlowTiming) RawRate = SelectPeriod(Value);
}

void TKyrTraceDelayVariSlow::SetRate(double Value) {
    if (SlowTiming)
        TKyrVector::SetRate(SelectPeriod(std::trunc(Value)));
    else
        TKyrTraceDelaySlow::SetRate(Value);
}

void TKyrTraceDelayVariSlow::Program() {
    TKyrTraceDelaySlow::Program();
    TKyrRegister& r = *Capture->FRegisters;
    r.SetField(20, 0, Mode, 5);
    // Register 22 held PostTicks from TKyrTraceLegacy::Program, so this write has to follow the
    // base call.
    r.SetValue(22, PeriodSteps);
}
