#include "kernel/SIUnit.h"

#include "kernel/Number.h"
#include "kernel/Parameter.h"
#include "kernel/Rounding.h"

#include <algorithm>
#include <cmath>

void TSIVarLabel::SetDigits(int32_t N) {
    Digits = std::clamp(N, 1, 15);
}

double TSIVarLabel::ScaledValue() const {
    return GetValue() * std::pow(10.0, 12 - 3 * GetPrefix());
}

std::string TSIVarLabel::GetText() const {
    const double value = GetValue();
    if (value == BlankValue && !BlankText.empty()) return BlankText;
    double x = Ratio ? (value > 0 && value < 1 ? 1 / value : value) : ScaledValue();
    if (x != 0) x = RoundToDecimals(x, std::clamp(Digits, 1, 15) - (WholeLog10(x) + 1));
    const char decimal = CurrentNumberFormat().Decimal;
    std::string number;
    AppendFloat(number, x, 15, decimal);
    if (Ratio) return value < 1 ? "1:" + LeadingText + number : LeadingText + number + ":1";
    // Only the number's own zeros go, never those of an exponent or of the leading text.
    StripTrailingZeros(number, decimal);
    std::string text = LeadingText + number;
    if (!Unit.empty()) {
        text += Separator;
        if (x != 0) text += SIPrefixLetters[GetPrefix()];
        text += Unit;
    }
    return text;
}

TSIVarIndex::TSIVarIndex(int APrefix, double AScale, std::string AUnit)
    : TSIVarScale(std::move(AUnit)) {
    Scale = AScale;
    for (int i = 0; i < SIPrefixCount; ++i)
        Powers[i] = SIPrefixPower(i);
    SetPrefix(APrefix);
}

double TSIVarIndex::Power() const {
    return Powers[std::min<int>(Prefix, SIPrefixCount - 1)];
}

int TSIVarIndex::GetPrefix() const {
    const double value = GetValue();
    return value == 0 ? std::min<int>(Prefix, SIPrefixCount - 1) : SIPrefixOf(value);
}

double TSIVarIndex::GetValue() const {
    return Index * Scale * Power();
}

void TSIVarIndex::SetValue(double X) {
    Index = RoundToInt(Clamp(X) / (Scale * Power()));
}

void TSIVarIndex::SetPrefix(int P) {
    Prefix = static_cast<uint8_t>(std::clamp(P, 0, 8));
}

void TSIVarIndex::SetIndex(int32_t I) {
    Index = I;
    const double value = GetValue();
    if (value < Minimum)
        SetValue(Minimum);
    else if (value > Maximum)
        SetValue(Maximum);
}

TSIVarTable TSIVarTable::CreateSteps(int Prefix, int Phase, int Count) {
    TSIVarTable table(Prefix);
    table.SetCount(Count);
    table.FillSteps(Phase);
    table.TableInUse = true;
    return table;
}

TSIVarTable TSIVarTable::CreateTable(int Prefix, const std::vector<double>& Values) {
    TSIVarTable table(Prefix);
    table.SetTable(Values);
    table.TableInUse = true;
    return table;
}

double TSIVarTable::GetValue() const {
    if (!TableInUse || Table.empty()) return Clamp(Value * Scale);
    return Clamp(EntryValue(std::clamp(Index, 0, Count() - 1)));
}

void TSIVarTable::SetValue(double X) {
    Value = Scale != 0 ? Clamp(X) / Scale : 0;
    TableInUse = false;
}

void TSIVarTable::SetIndex(int32_t I) {
    TSIVarIndex::SetIndex(Table.empty() ? 0 : std::clamp(I, 0, Count() - 1));
}

void TSIVarTable::KeepIndexInTable() {
    Index = Table.empty() ? 0 : std::clamp(Index, 0, Count() - 1);
}

void TSIVarTable::SetCount(int N) {
    Table.resize(static_cast<std::size_t>(std::max(N, 0)));
    KeepIndexInTable();
}

void TSIVarTable::FillSteps(int Phase) {
    int phase = std::clamp(Phase, 0, StepPhaseCount - 1);
    double multiplier = 1;
    for (double& entry : Table) {
        entry = multiplier * StepMantissas[phase];
        if (++phase == StepPhaseCount) {
            phase = 0;
            multiplier *= 1000;
        }
    }
}

void TSIVarTable::SetTable(const std::vector<double>& Values) {
    Table = Values;
    KeepIndexInTable();
}

void TSIVarTable::SetSpan(double Low, double High) {
    // Keep to what the prefixes express, so that no logarithm sees a non-positive number and
    // the count stays finite.
    constexpr double lowest = 1e-12, highest = 3.4e38;
    if (!(Low >= lowest)) Low = lowest;
    if (!(Low <= highest)) Low = highest;
    if (!(High <= highest)) High = highest;
    if (!(High >= Low)) High = Low;
    SetPrefix(TruncToInt((std::log10(Low) + 12) / 3));
    const int count = RoundToInt(3 * (std::log10(High) - std::log10(Low)));
    int phase = 0;
    while (phase < StepPhaseCount - 1 && StepMantissas[phase] * Power() < Low)
        ++phase;
    SetCount(count);
    FillSteps(phase);
    UpdateRange();
}

void TSIVarTable::UpdateRange() {
    ResetRange();
    if (Table.empty()) return;
    const double first = EntryValue(0), last = EntryValue(Count() - 1);
    Minimum = std::min(first, last);
    Maximum = std::max(first, last);
}

bool TSIVarTable::SnapToTable(bool Up) {
    if (TableInUse) return false;
    const double x = GetValue();
    TableInUse = true;
    if (Table.empty()) return true;
    // The entry at or beyond x on the chosen side; an entry equal to x within rounding counts.
    int best = -1, end = 0;
    for (int i = 0; i < Count(); ++i) {
        const double e = EntryValue(i);
        const double endValue = EntryValue(end);
        if (Up ? e > endValue : e < endValue) end = i;
        const bool onSide = SameValue(e, x) || (Up ? e > x : e < x);
        if (onSide && (best < 0 || (Up ? e < EntryValue(best) : e > EntryValue(best)))) best = i;
    }
    SetIndex(best >= 0 ? best : end);
    return true;
}
