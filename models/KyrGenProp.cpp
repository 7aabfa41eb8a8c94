/*
 * Turns the parameters of a wave into generator register values. Assign stores the wave, Prepare
 * computes the values into fields, and Program copies those fields to the machine's register map,
 * so Prepare has to run before Program. The properties share the machine's tick, model and
 * registers 0 and 1. The divider limits depend on both registers, so a property that chooses
 * register 1 does so before the limits are applied. Properties computed from a table read its
 * count and rate, so that table has to be prepared before them.
 */
#include "models/KyrGenProp.h"

#include "acquisition/KyrAssign.h"
#include "kernel/Rounding.h"
#include "models/KyrGen.h"
#include "models/KyrGenTable.h"
#include "models/KyrGenTick.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double TwoTo32 = 4294967296.0;
constexpr int64_t MaxCount = std::numeric_limits<uint32_t>::max();

// A level in -1..+1 as the high byte of a 16-bit level code.
int32_t LevelCode(double Level) {
    // A level of 0 gives 127.5, truncated to 127 and shifted to 32512; -1 gives 0 and +1 gives
    // 65280.
    const double l = std::clamp(Level, -1.0, 1.0);
    return std::clamp(TruncToInt((l + 1) * 255 / 2), 0, 255) << 8;
}

} // namespace

TKyrGenProp::TKyrGenProp(TComponent* Owner, int32_t AIndex)
    : TKyrMachineProperty(Owner, AIndex), Wave(Make<TKyrWave>(this)) {}

TKyrGen* TKyrGenProp::Gen() const {
    return TKyrGen::Of(this);
}

void TKyrGenProp::Assign(const TComponent* Source) {
    if (dynamic_cast<const TKyrWave*>(Source))
        Wave->Assign(Source);
    else
        KyrAssignError(Source);
}

// Clears the wave's change flags, so a subclass that decides by them has to look before it calls
// this.
bool TKyrGenProp::Prepare() {
    Wave->ClearChanges();
    return true;
}

bool TKyrGenTickProp::Prepare() {
    TKyrGen* gen = Gen();
    const TKyrGenTickLimits limits =
        gen->GenModel->GetTiming(gen->Register0Value, gen->Register1Value);
    TKyrGenTick* tick = gen->Tick;
    // The range is opened fully first, so that a new minimum is never set against a smaller
    // maximum left from another sub-mode. Setting the divider to itself at the end puts the
    // current value under the new limits.
    tick->SetMin(1);
    tick->SetMax(std::numeric_limits<int32_t>::max());
    tick->SetMin(limits.Min);
    tick->SetMax(limits.Max);
    tick->SetDivider(tick->Divider);
    return TKyrGenProp::Prepare();
}

void TKyrGenTableProp::Assign(const TComponent* Source) {
    if (auto* table = dynamic_cast<const TKyrGenTable*>(Source))
        Table = table;
    else
        TKyrGenProp::Assign(Source);
}

TKyrGenOutput* TKyrGenOutput::CreateLike(TComponent* Owner) const {
    return Make<TKyrGenOutput>(Owner, Index);
}

void TKyrGenOutput::Assign(const TComponent* Source) {
    if (auto* output = dynamic_cast<const TKyrGenOutput*>(Source)) {
        Wave->Assign(output->Wave);
        Limits = output->Limits;
        LevelA = output->LevelA;
        LevelB = output->LevelB;
        LevelC = output->LevelC;
        AmplitudeCode = output->AmplitudeCode;
        OffsetCode = output->OffsetCode;
        OutputOn = output->OutputOn;
    } else if (auto* model = dynamic_cast<const TKyrGenModel*>(Source)) {
        // A model gives its limits alone; the wave and the codes stay as they are.
        Limits = model->Limits;
    } else {
        TKyrGenProp::Assign(Source);
    }
}

bool TKyrGenOutput::Prepare() {
    // Without a change of levels the earlier codes stay valid, and false is returned.
    if (!(Wave->GetChanges() & wcLevels)) return false;
    const TKyrWaveParams& p = Params();
    LevelA = LevelCode(p.D[3]);
    LevelB = LevelCode(p.D[5]);
    LevelC = LevelCode(p.D[4]);
    Control = 117;
    const uint32_t flags = Gen()->GenModel->Flags;
    if (flags & gfBuiltInOutput)
        PrepareBuiltIn(flags);
    else
        PrepareModule();
    // A clock machine leaves the output off, which makes IsActive false for it.
    OutputOn = !dynamic_cast<const TKyrGen_Clock*>(Gen());
    return true;
}

void TKyrGenOutput::PrepareBuiltIn(uint32_t Flags) {
    const TKyrWaveParams& p = Params();
    // Limits of 0 (an output never given its model's) give the lowest codes, not a division.
    const double span = Limits[0];
    const double e = span != 0 ? p.D[6] / span : 0.0;
    const double offset = span != 0 ? p.D[7] / span : 0.0;
    if (Flags & gfRelativeOffset) {
        // The low edge of the signal as a fraction of the span, held within 0 to 1 - e so that the
        // whole signal fits. The code is then that of its centre. With a span of 3.3, D[6] = 1.65
        // and D[7] = 0, e is 0.5, g rises from -0.25 to 0, and the code is 32767 * -0.5, truncated
        // to -16383.
        double g = offset - e / 2;
        if (g < 0)
            g = 0;
        else if (g > 1 - e)
            g = 1 - e;
        OffsetCode = TruncToInt(32767 * std::clamp(e + 2 * g - 1, -1.0, 1.0));
    } else {
        OffsetCode = TruncToInt(32767 * std::clamp(offset, -1.0, 1.0));
    }
    AmplitudeCode = TruncToInt(65535 * std::clamp(e, 0.0, 1.0));
}

void TKyrGenOutput::PrepareModule() {
    const TKyrWaveParams& p = Params();
    const double lowest = Limits[3], highest = Limits[4];
    // The low edge is held between Limits[3] and Limits[4], and the span is cut where the top
    // would pass Limits[2]. The offset code falls as the low edge rises. With limits 10, -5, 5,
    // -7.5 and 2.5, D[6] = 4 and D[7] = 0 give a low edge of -2, an amplitude code of 102 and an
    // offset code of 114.
    const double low = std::min(std::max(p.D[7] - p.D[6] / 2, lowest), highest);
    const double span = low + p.D[6] > Limits[2] ? Limits[2] - low : p.D[6];
    AmplitudeCode = Limits[0] != 0 ? std::clamp(TruncToInt(span * 255 / Limits[0]), 0, 255) : 0;
    OffsetCode = highest != lowest
                     ? std::clamp(TruncToInt((highest - low) * 255 / (highest - lowest)), 0, 255)
                     : 0;
}

void TKyrGenOutput::Program() {
    TKyrGen* gen = Gen();
    TKyrVMRMap* map = gen->RegMap;
    map->Set(20, Control);
    map->Set(17, LevelA);
    map->Set(18, LevelB);
    map->Set(19, LevelC);
    map->Set(15, AmplitudeCode);
    map->Set(16, OffsetCode);
    // The low byte of a level code is 0, so the high byte carries the whole level.
    gen->CommandHex(5, static_cast<uint8_t>(LevelC >> 8));
}

bool TKyrGenOutput::IsActive() const {
    return OutputOn && Gen()->IsEnabled();
}

bool TKyrGenSetup::Prepare() {
    TKyrGen* gen = Gen();
    const TKyrWaveParams& p = Params();
    const double t = gen->Tick->Rate();
    Time4 = std::max(RoundToInt(t * p.D[15]), 0);
    // A positive time too short for one tick still counts as 1; at 10 MHz, 20 ns rounds to 0 and
    // becomes 1. Only a time of 0 or less gives 0, while the other three times are at least 1.
    if (Time4 == 0 && p.D[15] > 0) Time4 = 1;
    Time1 = std::max(RoundToInt(t * p.D[12]), 1);
    Time3 = std::max(RoundToInt(t * p.D[14]), 1);
    Time2 = std::max(RoundToInt(t * p.D[13]), 1);
    // Without flag 0x20 the old value stays, and Program does not write it. Otherwise 0x80 fixes
    // it at 30, or it is Time2 / 256 and at least 1: a Time2 of 1000 gives 3.
    if (p.Flags & 0x20) Prescale = (p.Flags & 0x80) ? 30 : (Time2 < 256 ? 1 : Time2 >> 8);
    Cycles = TruncToInt(p.D[17]);
    const bool clockMachine = gen->Register0Value == 1;
    // The two flags need opposite states of 0x2, so they are never both set, and with register-0
    // code 1 both are off.
    EdgeFlag = !clockMachine && (p.Flags & 0x2);
    OneShotFlag = !(p.Flags & 0x2) && !clockMachine && (p.Flags & 0x40) && p.D[15] > 0;
    return TKyrGenTickProp::Prepare();
}

void TKyrGenSetup::Program() {
    TKyrGen* gen = Gen();
    TKyrVMRMap* map = gen->RegMap;
    const uint32_t flags = Params().Flags;
    map->SetFlag(2, 1, flags & 0x8);
    map->SetFlag(2, 2, !(flags & 0x10));
    map->SetFlag(2, 14, flags & 0x20);
    if (flags & 0x20) map->Set(14, Prescale);
    map->SetFlag(2, 0, EdgeFlag);
    map->SetFlag(2, 15, OneShotFlag);
    map->Set(9, Time1);
    map->Set(10, Time3);
    map->Set(12, Cycles);
    // With register-0 code 1, registers 21 and 22 hold the high and low times written by
    // TKyrGenClock.
    if (gen->Register0Value != 1) {
        map->Set(21, Time4);
        map->Set(22, Time2);
    }
}

bool TKyrGenClock::Prepare() {
    TKyrGen* gen = Gen();
    const TKyrWaveParams& p = Params();
    const double f = p.D[0];
    const double clock = gen->GenModel->ClockRate;
    const TKyrGenTickLimits limits = gen->GenModel->GetTiming(1, 0);
    // Sub-mode 0 serves the frequencies the divider can reach, 2 those above and 1 those below. At
    // 30 MHz with limits 10 and 16384, that means 2 above 3 MHz and 1 below about 1831 Hz. The
    // choice comes before the base Prepare, which looks up the divider limits by it.
    gen->SetRegister1Value(0);
    if (clock < limits.Min * f)
        gen->SetRegister1Value(2);
    else if (clock > limits.Max * f)
        gen->SetRegister1Value(1);
    const bool prepared = TKyrGenTickProp::Prepare();
    const int32_t subMode = gen->Register1Value;
    if (subMode > 1) return prepared;
    const double symmetry = std::clamp(p.D[1], 0.0, 1.0);
    int64_t period;
    if (subMode == 0) {
        gen->Tick->SetRate(f);
        // In sub-mode 0 the divider itself is the period; in sub-mode 1 the period is counted in
        // ticks.
        period = gen->Tick->Divider;
    } else {
        const double rate = gen->Tick->Rate();
        // A clock too slow for the counters (0 Hz included) runs at the slowest they count.
        period = f > 0 && rate < f * static_cast<double>(MaxCount) ? RoundToInt<int64_t>(rate / f)
                                                                   : MaxCount;
    }
    int64_t high = RoundToInt<int64_t>(static_cast<double>(period) * symmetry);
    int64_t low = period - high;
    const TKyrGenClockLimit minimum = gen->GenModel->GetClockLimit(subMode);
    if (high < minimum.High) {
        low += minimum.High - high;
        high = minimum.High;
    } else if (low < minimum.Low) {
        high += minimum.Low - low;
        low = minimum.Low;
    }
    High = NarrowToInt<uint32_t>(high);
    Low = NarrowToInt<uint32_t>(low);
    return prepared;
}

void TKyrGenClock::Program() {
    TKyrGen* gen = Gen();
    // Sub-mode 2 has no high and low times.
    if (gen->Register1Value > 1) return;
    gen->RegMap->Set(21, static_cast<int32_t>(High));
    gen->RegMap->Set(22, static_cast<int32_t>(Low));
}

bool TKyrGenNoise::Prepare() {
    TKyrGen* gen = Gen();
    const TKyrWaveParams& p = Params();
    const double fraction = p.D[10];
    // A fraction between 0 and 1 gives the same seed each time: 0.5 gives 1073741823. Other values
    // draw a random seed.
    Seed = fraction > 0 && fraction < 1 ? TruncToInt(fraction * 2147483647.0) : 0;
    // A zero seed would stop the noise source, so a fraction that truncates to 0 draws one too.
    if (Seed == 0) Seed = std::uniform_int_distribution<int32_t>(1, 2147483646)(Random);
    if (gen->Register0Value == 5) {
        // The first condition that holds decides, with a nonzero D[16] ahead of the flags. Where
        // 0x80 or 0x100 comes together with 0x2, sub-mode 3 stays.
        int32_t subMode = 3;
        if (p.D[16] != 0)
            subMode = 2;
        else if (p.Flags & 0x80) {
            if (!(p.Flags & 0x2)) subMode = 1;
        } else if (p.Flags & 0x100) {
            if (!(p.Flags & 0x2)) subMode = 6;
        } else if (p.Flags & 0x200)
            subMode = (p.Flags & 0x10) ? 5 : 4;
        else if (p.Flags & 0x4)
            subMode = 0;
        gen->SetRegister1Value(subMode);
        Duration = RoundToInt(gen->Tick->Rate() * p.D[16]);
    }
    return TKyrGenTickProp::Prepare();
}

void TKyrGenNoise::Program() {
    TKyrGen* gen = Gen();
    gen->RegMap->Set(26, Seed);
    if (gen->Register0Value == 5) gen->RegMap->Set(11, Duration);
}

bool TKyrGenFactor::Prepare() {
    TKyrGen* gen = Gen();
    const double factor = Params().D[11];
    // Here the factor counts half periods, converted to samples: a table of 1000 samples holding 4
    // periods has 125 per half period, so a factor of 3 gives 375.
    if (Table && gen->Register0Value == 2 && gen->Register1Value == 1)
        FactorValue = RoundToInt(Table->Count * factor / (2.0 * std::max(Table->Decimation, 1)));
    else
        FactorValue = RoundToInt(factor);
    if (FactorValue == 0) FactorValue = 1;
    return TKyrGenTickProp::Prepare();
}

void TKyrGenFactor::Program() {
    Gen()->RegMap->Set(13, FactorValue);
}

bool TKyrGenPhase::Prepare() {
    if (Table) {
        const double count = std::max(Table->Count, 1);
        const double tick = Gen()->Tick->Rate();
        // PhaseCount stays below Count, so the offset fits the upper 16 bits.
        const auto offset =
            NarrowToInt<uint16_t>(TruncToInt<int64_t>(Table->PhaseCount * 65536.0 / count));
        // The full 32-bit range stands for one pass through the table. Starting at sample 2048 of
        // 8192 gives 16384 in the upper half, a quarter of the range. With the table rate equal to
        // the tick rate, the step is 2^32 / 8192 = 524288.
        PhaseOffset = offset << 16;
        PhaseStep =
            NarrowToInt<uint32_t>(RoundToInt<int64_t>(Table->Rate * TwoTo32 / (tick * count)));
    }
    return TKyrGenTickProp::Prepare();
}

void TKyrGenPhase::Program() {
    TKyrVMRMap* map = Gen()->RegMap;
    map->Set(23, static_cast<int32_t>(PhaseOffset));
    map->Set(24, static_cast<int32_t>(PhaseStep));
}

bool TKyrGenChirp::Prepare() {
    if (Table) {
        const TKyrWaveParams& p = Params();
        const double count = std::max(Table->Count, 1);
        const double tick = Gen()->Tick->Rate();
        Sweep = RoundToInt(Table->Rate * TwoTo32 * p.D[8] * p.D[11] / (tick * count));
        // A table rate of 0 gives a time of 0 instead of a division by zero.
        SweepTime = Table->Rate > 0 ? RoundToInt(tick * p.D[16] * count / Table->Rate) : 0;
    }
    return TKyrGenTickProp::Prepare();
}

void TKyrGenChirp::Program() {
    TKyrVMRMap* map = Gen()->RegMap;
    map->Set(25, Sweep);
    map->Set(11, SweepTime);
}
