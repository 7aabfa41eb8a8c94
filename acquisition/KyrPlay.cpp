/*
 * Turns a capture's wave table into output values and sets the registers that play them with a
 * trace. Setup decides whether to play, takes the timing from the trace through Assign, sizes the
 * buffer and has FillValues fill it; Run then uploads it if still pending and writes the offset
 * and level codes. The table's window and both codes describe one voltage mapping, so they must
 * change together.
 */
#include "acquisition/KyrPlay.h"

#include "acquisition/Korvane.h"
#include "acquisition/KyrAction.h"
#include "acquisition/KyrCapture.h"
#include "acquisition/KyrTraceLegacy.h"
#include "kernel/Rounding.h"
#include "link/KyrLink.h"
#include "models/KyrInputSetup.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"
#include "models/KyrWave.h"

#include <algorithm>
#include <cmath>

bool TKyrPlay::Plays(const TKyrCapture& Capture) {
    return Capture.FPlayer && Capture.FMode == 7 && Capture.FWave && Capture.FWave->IsTable();
}

void TKyrPlay::Assign(const TComponent* Source) {
    TKyrShot::Assign(Source);
    auto* raw = dynamic_cast<const TKyrRaw*>(Source);
    if (!raw) return;
    Channels = raw->Channels;
    // Multiplied in 64 bits, so the product cannot wrap before NarrowToInt sees it.
    RawCount = NarrowToInt<int32_t>(int64_t{RawCount} * Channels);
    LeadCount = 0;
    if (auto* delay = dynamic_cast<const TKyrTraceDelay*>(Source)) {
        const TKyrModel& model = *Driver->Model;
        // Summed in nanoseconds, then scaled back to seconds: at 1 MHz, a 1 ms delay plus 2000 ns
        // gives 1002 samples.
        LeadCount = RoundToInt(delay->GetRawRate() *
                               (delay->GetDelay() * 1e9 + model.PlayMax + model.DelayLead) / 1e9);
    }
}

double TKyrPlay::Lowest() const {
    const TKyrWaveParams& p = Wave->GetParams();
    return p.D[7] - p.D[6] / 2;
}

void TKyrPlay::OutputWindow(double& A, double& B) const {
    const double lo = Lowest();
    const double high = Driver->Model->OffsetHigh;
    const double level = Wave->GetParams().D[6];
    A = 0;
    // With OffsetHigh 2, lowest voltage 3 and level 4, A is 1/5 and B 4/5; LevelCode widens the
    // level to 5 to match.
    if (lo > high && level > 0) A = (lo - high) / ((lo - high) + level);
    B = 1 - A;
}

int32_t TKyrPlay::OffsetCode() const {
    const TKyrModel& model = *Driver->Model;
    if (!(model.OffsetHigh > model.OffsetLow)) return 0;
    const double c = std::clamp(Lowest(), model.OffsetLow, model.OffsetHigh);
    // Runs downwards, 0 at OffsetHigh and 255 at OffsetLow: in a range of -5 to 5, 0 V gives 127.
    return TruncToInt((model.OffsetHigh - c) / (model.OffsetHigh - model.OffsetLow) * 255);
}

int32_t TKyrPlay::LevelCode() const {
    const TKyrModel& model = *Driver->Model;
    if (!(model.OutputSpan > 0)) return 0;
    double x = Wave->GetParams().D[6];
    const double lo = Lowest();
    if (lo > model.OffsetHigh) x += lo - model.OffsetHigh;
    return std::clamp(TruncToInt(255 * x / model.OutputSpan), 0, 255);
}

void TKyrPlay::Setup(TKyrCapture* ACapture) {
    TKyrShot::Setup(ACapture);
    auto* trace = dynamic_cast<TKyrShot*>(ACapture->FAcquisition);
    Active = Plays(*ACapture) && Wave && trace ? 1 : 0;
    if (Active) {
        // A fresh copy each time: the one-shot count below grows from the trace's, not ours.
        Assign(trace);
        const auto l = static_cast<int32_t>(Wave->GetTable().size());
        const double ratio = RawRate > 0 ? Wave->GetRate() / RawRate : 0.0;
        // The negated test also rejects a NaN ratio.
        if (l <= 0 || !(ratio > 0) || !std::isfinite(ratio) || RawCount <= 0) Active = 0;
    }
    if (!Active) {
        if (Wave) Wave->ClearChanges();
        return;
    }
    const auto l = static_cast<double>(Wave->GetTable().size());
    double ratio = Wave->GetRate() / RawRate;
    int32_t tail = 0;
    if (Wave->IsParamZero()) {
        // Looping: whole periods fill the buffer, at least one.
        SetRawCount(GetMaxCount());
        LeadCount = 0;
        // The step is bent to fit whole periods, so the loop joins: 8192 samples at step 0.3 over
        // 1000 entries hold 2.46 periods, giving f = 2 and a step of about 0.244.
        const double f = std::max(std::nearbyint(RawCount * ratio / l), 1.0);
        ratio = l * f / RawCount;
        if (trace->Mode != 0) trace->SetAction(akPlay);
    } else {
        const double g = RawCount * ratio / l;
        double k = std::trunc(g);
        // A rest under a tenth of a period gives up one period if several fit: 4096 samples at
        // step 0.5 over 1000 entries hold 2.048, so k becomes 1 and the tail 2096.
        if (g - k < 0.1 && k > 1) k -= 1;
        tail = RoundToInt(RawCount - l * k / ratio);
        // With less than one period k is 0 and the tail would swallow everything; 0 plays the part
        // that fits.
        if (tail >= RawCount || tail < 0) tail = 0;
        if (Driver->Model->Capabilities.test(9))
            LeadCount = RoundToInt(Driver->Model->InputSetup->DelayConstant);
        LeadCount = std::clamp(LeadCount, 0, RawCount);
        SetRawCount(RawCount + LeadCount);
    }
    FillValues(ratio, tail);
    UploadPending = 1;
    Wave->ClearChanges();
}

void TKyrPlay::FillValues(double Ratio, int32_t Tail) {
    double a = 0, b = 1;
    OutputWindow(a, b);
    const std::vector<double>& table = Wave->GetTable();
    const auto l = static_cast<int64_t>(table.size());
    const auto value = [&](double t) {
        const double v = std::nearbyint((2 * ((t + 1) / 2 * b + a) - 1) * 8388608.0);
        // Full scale would round to 8388608, so it is clipped to ValueLimit.
        return static_cast<int32_t>(std::clamp<double>(v, -ValueLimit, ValueLimit));
    };
    const auto n = static_cast<size_t>(std::max(RawCount, 0));
    const auto lead = static_cast<size_t>(std::clamp(LeadCount, 0, RawCount));
    const size_t end = n - std::min(n - lead, static_cast<size_t>(std::max(Tail, 0)));
    // The lead holds the first table value.
    Values.assign(n, value(table[0]));
    double p = 0;
    for (size_t i = lead; i < end; ++i, p += Ratio)
        Values[i] = value(table[static_cast<size_t>(FloorMod<int64_t>(TruncToInt<int64_t>(p), l))]);
    std::fill(Values.begin() + static_cast<std::ptrdiff_t>(end), Values.end(), Values[0]);
}

void TKyrPlay::Run() {
    TKyrRegister& r = *Capture->FRegisters;
    r.SetRegisterFlag(40, 0, Active != 0);
    r.SetValue(39, 0);
    if (Active) {
        // UploadPending survives a skipped upload, so a later Run can still do it.
        if (UploadPending && Driver->Link && !Driver->Link->IsServerHost()) {
            r.SetValue(0, Capture->FBufferMode);
            Driver->Action->UploadTable(128, Values);
            UploadPending = 0;
        }
        r.SetValue(71, OffsetCode());
        r.SetValue(72, LevelCode());
    }
    // Also written when inactive, which clears flags an earlier playback set.
    r.SetRegisterFlag(75, 0, Active != 0);
    r.SetRegisterFlag(75, 7, Active != 0);
}
