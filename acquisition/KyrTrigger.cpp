/*
 * Turns a trigger's source, type, mode, filter and level or bit pattern into register values. The
 * base Program writes what the classes share, taking value and mask from virtual methods, and the
 * analog classes call it first and then write their level codes over or beside it. Levels pass
 * through a normal fraction of -1 to 1, which a subclass scales by Width or by its calibration.
 * Assign has to bring in the trace's clock rate before the newer generation's filter count means
 * anything, and the front end's calibration before its level codes do.
 */
#include "acquisition/KyrTrigger.h"

#include "acquisition/KyrAnalog.h"
#include "acquisition/KyrAssign.h"
#include "acquisition/KyrTrace.h"
#include "kernel/Rounding.h"
#include "models/KyrInputSetup.h"
#include "models/KyrModel.h"
#include "models/KyrRegister.h"

#include <algorithm>
#include <cmath>

namespace {

// 2^n as a double: no overflow for any width.
double Pow2(int32_t N) {
    // Callers need this for widths up to 32, where a 32-bit integer shift would not do.
    return std::ldexp(1.0, N);
}

// Truncated and limited to Low .. High; NaN gives 0 before the limits.
int32_t TruncLimited(double Value, double Low, double High) {
    // The limits are applied before the conversion, so a huge or infinite value never reaches the
    // integer.
    const double v = std::isnan(Value) ? 0.0 : std::trunc(Value);
    return TruncToInt(std::clamp(v, Low, High));
}

} // namespace

TKyrTrigger::TKyrTrigger(TComponent* Owner, TKyrModel* AModel, uint8_t AKind)
    : TComponent(Owner), Model(AModel), Kind(AKind), Level(AKind == 0 ? 3.3 : 0.0) {}

bool TKyrTrigger::Has(int Member) const {
    // A trigger without a model has no capabilities and so counts as the older generation.
    return Model && Model->Capabilities.test(Member);
}

bool TKyrTrigger::IsNewer() const {
    return Has(KyrNewerGeneration);
}

void TKyrTrigger::SetLevel(double Volts) {
    Level = Volts;
    SetNormalLevel((Volts + LevelOffset) / Scale);
}

int32_t TKyrTrigger::GetFilterCount() const {
    // A filter of 1 ms at a ClockRate of 100 MHz gives 50000 here; the older count below would be
    // 1000 and is limited to 255. A ClockRate still at 0 gives the minimum of 2.
    if (IsNewer()) return TruncLimited(ClockRate * Filter / 2.0, 2.0, 65535.0);
    return TruncLimited(1e6 * Filter, 1.0, 255.0);
}

void TKyrTrigger::Assign(const TComponent* ASource) {
    if (auto* trace = dynamic_cast<const TKyrTrace*>(ASource)) {
        ClockRate = trace->GetClockRate();
        return;
    }
    auto* trigger = dynamic_cast<const TKyrTrigger*>(ASource);
    if (!trigger) {
        // A front end calibrates only the newer generation's trigger.
        if (dynamic_cast<const TKyrInput*>(ASource)) return;
        // This call must not return: trigger is null here and is read just below.
        KyrAssignError(ASource);
    }
    // Level, Scale and LevelOffset stay this trigger's own. Width has to be copied here, because
    // the logic trigger fits its pattern to it afterwards.
    Kind = trigger->Kind;
    Width = trigger->Width;
    TriggerType = trigger->TriggerType;
    Source = trigger->Source;
    Mode = trigger->Mode;
    HoldCount = trigger->HoldCount;
    Filter = trigger->Filter;
}

void TKyrTrigger::Program(TKyrRegister& R) {
    R.SetValue(3, GetValue());
    R.SetValue(4, GetMask());
    R.SetValue(27, HoldCount);
    R.SetValue(28, GetFilterCount());
    const bool newer = IsNewer();
    // Mode 1 sets flag 5, mode 2 flag 7 and mode 3 both 6 and 7. The newer generation expresses
    // the mode through registers 45 and 46 instead.
    if (!newer) {
        R.SetRegisterFlag(20, 7, Mode == 2 || Mode == 3);
        R.SetRegisterFlag(20, 6, Mode == 3);
        R.SetRegisterFlag(20, 5, Mode == 1);
    }
    // TriggerType splits into two flags, and type 3 sets both.
    const bool secondEdge = TriggerType == 2 || TriggerType == 3;
    const bool falling = TriggerType == 1 || TriggerType == 3;
    const uint8_t index = Model ? Model->Index : 0;
    if (index == 18 || index == 19) {
        R.SetValue(38, Source > 3 ? (index == 19 ? 128 : 4) : Source);
        const bool analog = Has(17) && Kind == 2;
        // Models 18 and 19 use flags 0 and 3 in opposite roles: one carries the analog choice and
        // the other is cleared.
        R.SetRegisterFlag(5, index == 19 ? 3 : 0, false);
        R.SetRegisterFlag(5, index == 19 ? 0 : 3, analog);
        R.SetRegisterFlag(5, 5, secondEdge);
        R.SetRegisterFlag(5, 4, falling);
        R.SetRegisterFlag(5, 6, false);
    } else if (Has(17)) {
        int32_t s = 0;
        // Source 4 is written as 128. On models with capability 4 the sources below 4 leave the
        // register at 0.
        if (!Has(4) || Source >= 4) s = Source == 4 ? 128 : Source;
        R.SetValue(38, s);
        // The channel test keeps the field within two bits and the register number within 50 to
        // 53.
        if (Has(19) && Channel() >= 0) {
            R.SetField(5, 2, Source, 2);
            R.SetRegisterFlag(50 + Source, 5, true);
        }
        R.SetRegisterFlag(5, 0, Kind == 2);
        R.SetRegisterFlag(5, 5, secondEdge);
        R.SetRegisterFlag(5, 4, false);
        // The falling flag is 6 in this branch, not 4 as in the other two.
        R.SetRegisterFlag(5, 6, falling);
        if (Has(6)) R.SetRegisterFlag(5, 2, Source == 1);
        if (newer) {
            // Overrides the flag written above, since here kind 0 needs it as well.
            R.SetRegisterFlag(5, 0, Kind == 0 || Kind == 2);
            if (Kind == 0) {
                R.SetRegisterFlag(86, 6, false);
                R.SetRegisterFlag(86, 7, false);
            }
            // Types 0 and 1 give 1 and 2. Other types take both values from the mode: 4 for mode
            // 1, the filter count for modes 2 and 3, otherwise 2.
            int32_t a = 2, b = 2;
            if (TriggerType == 0 || TriggerType == 1) {
                a = 1;
            } else if (Mode == 1) {
                a = b = 4;
            } else if (Mode == 2 || Mode == 3) {
                a = b = GetFilterCount();
            }
            R.SetValue(45, a);
            R.SetValue(46, b);
        }
    } else {
        R.SetRegisterFlag(5, 0, Source != 4);
        R.SetRegisterFlag(5, 5, secondEdge);
        R.SetRegisterFlag(5, 4, falling);
    }
    // Clears the level code for kinds other than 2. An analog trigger writes its own code after
    // this method, so the zero does not last there.
    if (!newer && Kind != 2) {
        if (!Has(19))
            R.SetValue(61, 0);
        else if (Channel() >= 0)
            R.SetValue(62 + Source, 0);
    }
}

TKyrTriggerLogic::TKyrTriggerLogic(TComponent* Owner, TKyrModel* AModel, uint8_t AKind)
    : TKyrTrigger(Owner, AModel, AKind) {
    Mode = 0;
    FitPattern();
}

// Existing positions keep their state. Width is a plain field, so changing it alone does not
// resize the arrays.
void TKyrTriggerLogic::FitPattern() {
    const auto n = static_cast<size_t>(std::clamp(Width, 0, 32));
    PatternLevel.resize(n, 0);
    DontCare.resize(n, 1);
}

int32_t TKyrTriggerLogic::GetPattern(int32_t Position) const {
    if (Position < 0 || static_cast<size_t>(Position) >= DontCare.size()) return 2;
    const auto p = static_cast<size_t>(Position);
    return DontCare[p] ? 2 : PatternLevel[p];
}

void TKyrTriggerLogic::SetPattern(int32_t Position, int32_t State) {
    if (Position < 0 || static_cast<size_t>(Position) >= DontCare.size()) return;
    const auto p = static_cast<size_t>(Position);
    if (State == 2) {
        DontCare[p] = 1;
    } else {
        DontCare[p] = 0;
        // A State other than 1 or 2 counts as low. The don't care branch leaves the stored level
        // untouched.
        PatternLevel[p] = State == 1;
    }
}

void TKyrTriggerLogic::TogglePattern(int32_t Position) {
    const int32_t state = GetPattern(Position);
    // Cycles low, high, don't care, low. A position outside the pattern reads as 2 and SetPattern
    // then ignores it.
    SetPattern(Position, state == 0 ? 1 : state == 1 ? 2 : 0);
}

// A don't care position reads as 1 and is also set in the mask. Position 0 high, 1 low and 2 don't
// care give value 5 and mask 4.
int32_t TKyrTriggerLogic::GetValue() const {
    uint32_t v = 0;
    for (size_t i = 0; i < DontCare.size(); ++i)
        if (DontCare[i] || PatternLevel[i]) v |= 1u << i;
    return static_cast<int32_t>(v);
}

int32_t TKyrTriggerLogic::GetMask() const {
    uint32_t v = 0;
    for (size_t i = 0; i < DontCare.size(); ++i)
        if (DontCare[i]) v |= 1u << i;
    return static_cast<int32_t>(v);
}

void TKyrTriggerLogic::SetValue(int32_t Value) {
    // DontCare is kept, so a masked position still reads as 1 in GetValue.
    for (size_t i = 0; i < PatternLevel.size(); ++i)
        PatternLevel[i] = (static_cast<uint32_t>(Value) >> i) & 1u;
}

double TKyrTriggerLogic::GetLevel() const {
    const double half = Pow2(Width - 1);
    // Unsigned, or a 32-bit pattern with its top bit set would turn negative. For width 8, 192
    // gives (192 - 128) / 128 = 0.5.
    return (static_cast<uint32_t>(GetValue()) - half) / half;
}

void TKyrTriggerLogic::SetNormalLevel(double Fraction) {
    const double x = std::clamp(Fraction, -1.0, 1.0);
    if (Kind != 1) return;
    const double top = Pow2(Width) - 1.0;
    // For width 8, 0.5 gives 192, and 1.0 gives 256, which is cut to 255. The step through 64 bits
    // is needed for width 32.
    SetValue(static_cast<int32_t>(static_cast<uint32_t>(
        TruncToInt<int64_t>(std::min(std::trunc((x + 1.0) * Pow2(Width) / 2.0), top)))));
}

void TKyrTriggerLogic::Assign(const TComponent* ASource) {
    TKyrTrigger::Assign(ASource);
    if (auto* logic = dynamic_cast<const TKyrTriggerLogic*>(ASource)) {
        PatternLevel = logic->PatternLevel;
        DontCare = logic->DontCare;
    }
    // Also needed when the source is an analog trigger, whose width was copied but which has no
    // pattern.
    FitPattern();
}

double TKyrTriggerAnalog::LimitedLevel() const {
    return std::clamp(NormalLevel, -1.0, 1.0);
}

int32_t TKyrTriggerAnalog::GetValue() const {
    const double top = Pow2(Width) - 1.0;
    // Width 8 maps -1 to 0, 0 to 127 and 1 to 255.
    return TruncLimited((LimitedLevel() + 1.0) * top / 2.0, 0.0, top);
}

int32_t TKyrTriggerAnalog::GetPattern(int32_t Position) const {
    if (Position < 0 || Position > 31) return 0;
    return (static_cast<uint32_t>(GetValue()) >> Position) & 1u;
}

int32_t TKyrTriggerAnalog::GetSignedLevel() const {
    const double half = Pow2(Width - 1);
    // The range is uneven: at width 8 a level of 1 would be 128 and is limited to 127, while -1
    // gives -128.
    return TruncLimited(NormalLevel * half, -half, half - 1.0);
}

void TKyrTriggerAnalog::Assign(const TComponent* ASource) {
    TKyrTrigger::Assign(ASource);
    if (auto* analog = dynamic_cast<const TKyrTriggerAnalog*>(ASource))
        NormalLevel = analog->NormalLevel;
}

void TKyrTriggerAnalog::Program(TKyrRegister& R) {
    // Must run first, because it can zero the same level code register.
    TKyrTrigger::Program(R);
    if (!Has(19)) {
        R.SetValue(61, GetLevelCode());
        R.SetValue(66, GetSignedLevel());
    } else if (Channel() >= 0) {
        R.SetValue(62 + Source, GetLevelCode());
        R.SetValue(67 + Source, GetSignedLevel());
    }
}

int32_t TKyrTriggerAnalogLegacy::GetLevelCode() const {
    const double d = Pow2(Width);
    const double g = Model ? Model->AuxCode : 0;
    // Scales the level between AuxCode and full scale. For width 8 and an AuxCode of 16, -1 gives
    // 16, 0 gives 136 and 1 is cut from 256 to 255.
    return TruncLimited((d - g) * (LimitedLevel() + 1.0) / 2.0 + g, 0.0, d - 1.0);
}

TKyrTriggerAnalog10::TKyrTriggerAnalog10(TComponent* Owner, TKyrModel* AModel, uint8_t AKind)
    : TKyrTriggerAnalog(Owner, AModel, AKind) {
    Width = 16;
}

int32_t TKyrTriggerAnalog10::GetLevelCode() const {
    const double b = (LimitedLevel() + 1.0) / 2.0;
    const double d = Pow2(Width);
    // Blends the two calibrated ends, which are fractions of full scale: 0.25 and 0.75 at level 0
    // give 32768. Before calibration both are 0, and so is the code.
    return TruncLimited(((1.0 - b) * CodeLow + b * CodeHigh) * d, 0.0, d - 1.0);
}

void TKyrTriggerAnalog10::Calibrate(const TKyrAnalog& Input) {
    const TKyrModel* model = Input.GetModel();
    // The early returns keep the previous calibration. The result belongs to the current Source,
    // so a new Source needs another Assign from the front end.
    if (!model || Source < 0 || Source >= Input.GetCount()) return;
    const TKyrReferenceSetup& ref = *model->InputSetup->Reference;
    const double s = ref.ReferenceScale;
    if (s == 0.0) return;
    // d is the span and c the centre, both as fractions of the reference scale. A factor of 2, a
    // scale of 4, a reference offset of 0.5 and equal offset and range give ends of 0.25 and 0.75.
    const double d = Input.GetFactor(Source) / s;
    const double c = ref.ReferenceOffset - (Input.GetOffset(Source) - Input.GetRange(Source)) / s;
    CodeHigh = c + d / 2.0;
    CodeLow = c - d / 2.0;
}

void TKyrTriggerAnalog10::Assign(const TComponent* ASource) {
    if (auto* input = dynamic_cast<const TKyrAnalog*>(ASource)) {
        Calibrate(*input);
        return;
    }
    TKyrTriggerAnalog::Assign(ASource);
}

void TKyrTriggerAnalog10::Program(TKyrRegister& R) {
    TKyrTriggerAnalog::Program(R);
    // The channel's bit, counted down from bit 7; none for a source that is not a channel.
    int32_t m = 0;
    if (Channel() >= 0) {
        R.SetRegisterFlag(86, 7 - Source, Kind == 2);
        m = 1 << (7 - Source);
    }
    // Replaces the value and mask from the base Program: source 2 gives 32 and 223, no channel
    // gives 0 and 255.
    R.SetValue(3, m);
    R.SetValue(4, m ^ 255);
}

TKyrTrigger* CreateTrigger(TComponent* Owner, TKyrTriggerClass Class, TKyrModel* Model,
                           uint8_t Kind) {
    // Without a model, kinds 2 and 3 get the legacy class. Kinds above 3 return null, which the
    // caller has to expect; a class named outright is made whatever the kind.
    if (Class == TKyrTriggerClass::Any) {
        if (Kind <= 1)
            Class = TKyrTriggerClass::Logic;
        else if (Kind <= 3)
            Class = Model && Model->Capabilities.test(KyrNewerGeneration)
                        ? TKyrTriggerClass::Analog10
                        : TKyrTriggerClass::AnalogLegacy;
        else
            return nullptr;
    }
    switch (Class) {
    case TKyrTriggerClass::Logic:
        return Make<TKyrTriggerLogic>(Owner, Model, Kind);
    case TKyrTriggerClass::AnalogLegacy:
        return Make<TKyrTriggerAnalogLegacy>(Owner, Model, Kind);
    case TKyrTriggerClass::Analog10:
        return Make<TKyrTriggerAnalog10>(Owner, Model, Kind);
    case TKyrTriggerClass::Any:
        break;
    }
    return nullptr;
}
