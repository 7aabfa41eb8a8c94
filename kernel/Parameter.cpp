/*
 * Keeps a stepped value as a clamped base, a step count and a remainder, and renders or tabulates
 * it. A write splits the number into these parts, and a read adds them up and clamps the sum.
 * ToText rounds only its own copy, so the stored value keeps its precision.
 */
#include "kernel/Parameter.h"

#include "kernel/Number.h"
#include "kernel/Rounding.h"

#include <algorithm>
#include <cmath>

const double StepMantissas[StepPhaseCount] = {1, 2, 5, 10, 20, 50, 100, 200, 500};

void TVariable::SetValue(double X) {
    const double a = Clamp(X);
    const double base = Clamp(Value);
    SetStepIndex(TruncToInt((a - base) / Step));
    // Uses the index now in force, since SetStepIndex may refuse the move; the remainder then
    // takes up the whole difference. From base 0 with step 1, 2.7 gives index 2 and remainder 0.7.
    Remainder = a - (base + Step * StepIndex);
}

double TVariable::GetValue() const {
    return Clamp(Clamp(Value) + Step * StepIndex + Remainder);
}

bool TVariable::Round(int Direction, double AStep) {
    return TReal::Round(Direction, AStep == 0 ? Step : AStep);
}

void TVariable::SetStep(double X) {
    if (X != 0 && std::isfinite(X)) Step = X;
}

void TVariable::SetStepIndex(int32_t N) {
    if ((N > StepIndex && GetValue() < Maximum) || (N < StepIndex && GetValue() > Minimum))
        StepIndex = N;
}

void TVariable::SetBase(double X) {
    Value = X;
    SetStepIndex(0);
    Remainder = 0;
}

void TParameter::SetDigits(int32_t N) {
    Digits = std::clamp(N, 1, 15);
}

double TParameter::TableEntry(int Index, double AValue) {
    if (Table.empty()) return BlankValue;
    if (Index < 0) Index = StepIndex;
    // A negative StepIndex ends at entry 0.
    const auto i = static_cast<std::size_t>(std::clamp(Index, 0, TableCount() - 1));
    if (!std::isnan(AValue)) Table[i] = AValue;
    return Table[i];
}

void TParameter::SetTableLength(int N) {
    Table.resize(static_cast<std::size_t>(std::max(N, 0)));
}

void TParameter::BuildTable(int Count, int Phase, int Prefix) {
    Table.clear();
    int phase = std::clamp(Phase, 0, StepPhaseCount - 1);
    double base = SIPrefixPower(Prefix);
    for (int i = 0; i < Count; ++i) {
        if (base > Maximum) {
            Table.push_back(Maximum);
            break;
        }
        Table.push_back(StepMantissas[phase] * base);
        // After phase 8 the base grows a thousandfold, so Phase 7 and Count 3 give 200, 500 and
        // 1000 times the first base.
        if (++phase == StepPhaseCount) {
            phase = 0;
            base *= 1000;
        }
    }
}

std::string TParameter::ToText() const {
    const double value = GetValue();
    if (value == BlankValue && !BlankText.empty()) return BlankText;
    const bool percent = Unit == "%";
    double x = percent ? value * 100 : ScaledValue();
    if (x != 0) {
        const int digits = std::clamp(Digits, 1, 15);
        // Decimals are the digits left after the whole part, but at least one: with Digits 3,
        // 12.345 keeps one (12.3) and 0.05 may keep three.
        x = RoundToDecimals(x, std::clamp(digits - (WholeLog10(x) + 1), 1, digits));
    }
    const char decimal = CurrentNumberFormat().Decimal;
    std::string number;
    AppendFloat(number, x, 15, decimal);
    if (Digits >= 6) number = GroupFraction(number, decimal);
    std::string text = LeadingText + number;
    if (!Unit.empty()) {
        text += Separator;
        if (!percent && x != 0) text += SIPrefixLetters[PrefixIndex()];
        text += Unit;
    }
    return text;
}
