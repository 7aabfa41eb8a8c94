/*
 * Prepares a single triggered capture and, for the newer generation, runs it to its end. Setup
 * turns the capture's request into raw counts, delay and decimation, which Program writes to the
 * registers, so it must come before Run. Run arms the device, polls its status, stores where the
 * ring memory ended and clears FCycle.
 */
#include "acquisition/KyrTrace.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrAction.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrScale.h"
#include "acquisition/KyrTraceLegacy.h"
#include "kernel/Rounding.h"
#include "link/KyrError.h"
#include "models/KyrClock.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"

#include <algorithm>
#include <cmath>
#include <limits>

TKyrTrace::TKyrTrace(TComponent* Owner, TKorvane* ADriver, int32_t SlotIndex)
    : TKyrShot(Owner, ADriver, SlotIndex) {
    PreCount = TraceMode.PreCount;
    Clock = Make<TKyrClock>(this, TraceMode.ClockMode, ADriver->Model->Clocks);
}

bool TKyrTrace::Has(int Member) const {
    return Driver->Model->Capabilities.test(static_cast<size_t>(Member));
}

void TKyrTrace::Setup(TKyrCapture* ACapture) {
    TKyrShot::Setup(ACapture);
    if (!TraceMode.Delayed) Capture->SetDelay(0);
    // The delay is set and read back because a trace may round it: TKyrTraceDS keeps whole
    // microseconds, so 1.4 µs becomes 1 µs. With FAcquire set, the capture takes over that value.
    SetDelay(Capture->GetDelay());
    if (Capture->FAcquire) Capture->SetDelay(Capture->GetDelay() == 0 ? 0.0 : GetDelay());
}

uint32_t TKyrTrace::GetTimeout() const {
    const int64_t delay = RoundToInt<int64_t>(GetDelay() * 1000);
    const int64_t total = int64_t{TKyrShot::GetTimeout()} + std::max<int64_t>(delay, 0);
    return static_cast<uint32_t>(std::min<int64_t>(total, std::numeric_limits<uint32_t>::max()));
}

double TKyrTrace::GetClockRate() const {
    if (Has(10)) return GetRawRate();
    const double rate = Clock->GetRate();
    if (Driver->Model->Interleave > 1 && Capture && Capture->FMode == 3 && Channels > 0)
        return rate / Channels;
    return rate;
}

// With PreCount 200 and MinRead 100, a RawCount of 1000 gives 800, while 250 gives the minimum of
// 100.
int32_t TKyrTrace::GetReadCount() const {
    const int32_t b = TraceMode.MinRead;
    if (int64_t{PreCount} + b < RawCount) return RawCount - PreCount;
    return b;
}

int64_t TKyrTrace::SetPosition(int64_t P) {
    const int64_t maximum = GetMaxCount();
    if (maximum <= 0) {
        Position = 0;
        return 0;
    }
    int64_t wraps = P / maximum;
    int64_t rest = P % maximum;
    // C++ division truncates toward zero, so a negative rest is moved up by one turn. For P = -10
    // and a maximum of 1000 the position is 990 and the result -1.
    if (rest < 0) {
        rest += maximum;
        --wraps;
    }
    Position = static_cast<int32_t>(rest);
    return wraps;
}

// Scales by RawCount over GetCount: 250 of 1000 samples become 1000 when RawCount is 4000. The
// product is formed in 64 bits before dividing.
void TKyrTrace::SetPreCount(int32_t Count) {
    int64_t n = int64_t{RawCount} * Count;
    const int32_t count = GetCount();
    if (count > 1) n /= count;
    PreCount = NarrowToInt<int32_t>(n);
}

void TKyrTrace::SetupCounts(int32_t High, bool Decimate) {
    TKyrCapture& c = *Capture;
    const double b = c.FRate * c.FZoom;
    const bool usable = std::isfinite(b) && b > 0;
    if (Decimate) SetDecimation(usable ? std::clamp(TruncToInt(GetRawRate() / b), 1, High) : 1);
    double factor = usable ? GetRate() / b : 1.0;
    if (!std::isfinite(factor) || factor <= 0) factor = 1.0;
    c.FFactor = factor;
    const double g = c.FZoom * factor;
    // The count has to be set before the pre-trigger count, because SetPreCount scales by RawCount
    // and GetCount.
    SetCount(RoundToInt(c.FSize * g));
    SetPreCount(c.FDevicePreTrigger ? RoundToInt(c.FPreTrigger * g * c.FRate) : 0);
    SetSumCount(c.FSumCount);
}

TKyrTraceDS::TKyrTraceDS(TComponent* Owner, TKorvane* ADriver, int32_t SlotIndex)
    : TKyrTrace(Owner, ADriver, SlotIndex) {
    if (TraceMode.ChannelMode == 1 || TraceMode.ChannelMode == 5) Channels = 2;
}

void TKyrTraceDS::SetDelay(double Value) {
    DelayMicros = RoundToInt(Value * 1e6);
}

double TKyrTraceDS::GetClockRate() const {
    return Clock->GetEffectiveRate();
}

void TKyrTraceDS::Setup(TKyrCapture* ACapture) {
    TKyrTrace::Setup(ACapture);
    SetAction(akTrace);
    SetupCounts(256, true);
}

int32_t TKyrTraceDS::AutoTriggerTicks() const {
    if (!Capture->FTolerate) return 0;
    const double a = Clock->GetClockConstant() * GetTimeout() / 1000;
    // The result stays within 65535. A longer time gives 0, no automatic trigger, instead of being
    // cut short: at 10,000 ticks per second, 2000 ms gives 20,000 but 7000 ms gives 0.
    return a + 1 <= 65536 ? TruncToInt(a) : 0;
}

void TKyrTraceDS::Program() {
    TKyrRegister& r = *Capture->FRegisters;
    r.SetValue(0, Capture->FBufferMode);
    r.SetValue(20, TraceMode.DeviceMode);
    r.SetValue(29, TraceMode.ChannelMode);
    r.SetValue(44, 0);
    r.SetValue(26, AutoTriggerTicks());
    // At least 128 pre-trigger samples per channel are programmed: PreCount 50 with 2 channels
    // gives 256, unless the trace mode's PreCount is higher.
    r.SetValue(23, std::max(NarrowToInt<int32_t>(int64_t{std::max(PreCount, 128)} * Channels),
                            TraceMode.PreCount));
    r.SetValue(21, DelayMicros);
    r.SetValue(24, NarrowToInt<int32_t>(int64_t{Channels} * GetReadCount()));
}

void TKyrTraceDS::Run() {
    Program();
    Driver->Action->StartAcquisition(ActionIndex);
    for (;;) {
        const uint32_t status = ReadStatus();
        if (status > 4) throw EKyrDevice(7);
        // Status 4 and 2 mean polling goes on, yet their replies must still be read, or the next
        // status read would meet them.
        if (status == 4) {
            ReadHexReply(2);
            ReadHexReply(8);
            continue;
        }
        ReadHexReply(8);
        if (status == 2) continue;
        SetEndAddress(ReadHexReply(8));
        if (status == 0) Capture->FTolerate = 0;
        break;
    }
    // If the rate that applied differs from the assumed one, Setup is repeated so that counts and
    // factor fit it. FTolerate, cleared above by status 0, selects which clock rate counts.
    if (Clock->HasModeRate()) {
        const double x = Capture->FTolerate ? Clock->GetEffectiveRate() : Clock->GetRate();
        if (RawRate != x) {
            SetRawRate(x);
            Setup(Capture);
        }
    }
    Capture->FCycle = 0;
}

void TKyrTraceDS::SetEndAddress(uint32_t V) {
    // On the device's unsigned 32 bits, as the device counts.
    const auto maximum = static_cast<uint32_t>(std::max(GetMaxCount(), 0));
    const auto channels = static_cast<uint32_t>(std::max(Channels, 1));
    // Steps back RawCount samples from the end. With maximum 1000, one channel, V 499 and RawCount
    // 600 this is 1000 + 500 - 600, so position 900; adding maximum first keeps the unsigned
    // difference from wrapping while RawCount is no larger.
    const uint32_t end = maximum + (V + 1) / channels - static_cast<uint32_t>(RawCount);
    SetPosition(maximum ? end % maximum : 0);
}

// The generation is tested first, so only older devices depend on the slot, and only they can get
// a null result that the caller must check.
TKyrTrace* CreateTrace(TKorvane* Driver, int32_t SlotIndex) {
    if (Driver->Model->Capabilities.test(KyrNewerGeneration))
        return Make<TKyrTraceDS>(nullptr, Driver, SlotIndex);
    switch (SlotIndex) {
    case 0:
        return Make<TKyrTraceDelay>(nullptr, Driver, SlotIndex);
    case 1:
    case 2:
    case 3:
    case 6:
        return Make<TKyrTraceDelaySlow>(nullptr, Driver, SlotIndex);
    case 4:
    case 5:
    case 7:
    case 8:
        return Make<TKyrTraceDelayVariSlow>(nullptr, Driver, SlotIndex);
    default:
        return nullptr;
    }
}
