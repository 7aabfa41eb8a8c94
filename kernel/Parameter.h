#pragma once
// Stepped values: a base plus a whole number of steps plus a remainder, so that stepping stays on
// the grid; and parameters that add a text form with SI prefix and unit, and a table of values.

#include "kernel/SysDefs.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

class TVariable : public TReal {
public:
    // Value is the base of the grid.
    explicit TVariable(TComponent* Owner = nullptr) : TReal(Owner) {}

    // Moves to the grid point at or below X (clamped) and keeps the rest as Remainder.
    void SetValue(double X) override;
    // (clamped base + Step * StepIndex + Remainder), clamped.
    double GetValue() const override;
    // A Step of 0 stands for the variable's own step.
    bool Round(int Direction, double Step) override;
    virtual double GetStep() const { return Step; }

    // Ignored for 0 (and for a step that is not a finite number).
    void SetStep(double X);
    // Moves up only while below Maximum, down only while above Minimum.
    void SetStepIndex(int32_t N);
    void SetBase(double X);

    double Step = 1;
    int32_t StepIndex = 0;
    double Remainder = 0;
};

class TParameter : public TVariable {
public:
    explicit TParameter(TComponent* Owner = nullptr) : TVariable(Owner) {}

    // The value in engineering notation: "12.3 mV", "1.5 kV", "0 V", "1.234 567 8".
    virtual std::string ToText() const;

    // Limits to 1..15.
    void SetDigits(int32_t N);
    int TableCount() const { return static_cast<int>(Table.size()); }
    // Entry Index (StepIndex when negative, the last one beyond the table), BlankValue for an
    // empty table; a Value that is a number is stored there first.
    double TableEntry(int Index, double Value = std::numeric_limits<double>::quiet_NaN());
    void SetTableLength(int N);
    // Count entries of the 1-2-5 sequence from phase Phase (0..8) of the base 10^(3 Prefix - 12),
    // ending with Maximum once the base exceeds it.
    void BuildTable(int Count, int Phase, int Prefix);

    std::string Unit;
    std::string LeadingText;
    std::string Separator = " ";
    int32_t Digits = 3;
    std::string BlankText;
    double BlankValue = 0;
    std::vector<double> Table;
};

// The 1-2-5 mantissas by phase 0..8.
constexpr int StepPhaseCount = 9;
extern const double StepMantissas[StepPhaseCount];
