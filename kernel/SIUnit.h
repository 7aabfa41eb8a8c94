#pragma once
// Light values with a range that show as text with an SI prefix letter and a unit, and the
// indexed and table kinds that step through a 1-2-5 sequence or a given list of values.

#include "kernel/SysDefs.h"

#include <cstdint>
#include <string>
#include <vector>

class TSIVar : public TBounds {
public:
    TSIVar() = default;
    virtual ~TSIVar() = default;

    virtual int GetPrefix() const { return SIPrefixOf(GetValue()); }
    virtual double GetValue() const { return Value; }
    virtual void SetValue(double X) { Value = X; }

    double Value = 0;
};

class TSIVarLabel : public TSIVar {
public:
    explicit TSIVarLabel(std::string AUnit = {}, std::string ABlankText = {})
        : Unit(std::move(AUnit)), BlankText(std::move(ABlankText)) {}

    // "2.5 kB/s"; with Ratio "1:4" or "4:1"; BlankText at BlankValue.
    virtual std::string GetText() const;

    // Limits to 1..15.
    void SetDigits(int32_t N);
    // GetValue * 10^(12 - 3 GetPrefix).
    double ScaledValue() const;

    std::string Unit;
    std::string LeadingText;
    std::string Separator = " ";
    int32_t Digits = 3;
    double BlankValue = 0;
    std::string BlankText;
    bool Ratio = false;
};

class TSIVarScale : public TSIVarLabel {
public:
    explicit TSIVarScale(std::string AUnit = {}, std::string ABlankText = {})
        : TSIVarLabel(std::move(AUnit), std::move(ABlankText)) {}

    double GetValue() const override { return Value * Scale; }

    double Scale = 1.0;
};

// A whole number of units of Scale * 10^(3 Prefix - 12).
class TSIVarIndex : public TSIVarScale {
public:
    explicit TSIVarIndex(int APrefix = SINoPrefix, double AScale = 1.0, std::string AUnit = {});

    // Prefix for a value of 0, else the value's own.
    int GetPrefix() const override;
    double GetValue() const override;
    // Index := X (clamped) in units, rounded (halves to even, saturating).
    void SetValue(double X) override;
    virtual void SetPrefix(int P);
    // A value outside [Minimum, Maximum] is brought to the nearer bound.
    virtual void SetIndex(int32_t I);

    int32_t Index = 0;
    uint8_t Prefix = SINoPrefix;
    double Powers[SIPrefixCount];

protected:
    // Powers[Prefix] with Prefix read as 0..8.
    double Power() const;
};

// A table of mantissas, each read as mantissa * 10^(3 Prefix - 12) * Scale; or, after SetValue,
// a free value until the next SnapToTable.
class TSIVarTable : public TSIVarIndex {
public:
    explicit TSIVarTable(int APrefix = SINoPrefix) : TSIVarIndex(APrefix) {}
    static TSIVarTable CreateSteps(int Prefix, int Phase, int Count);
    static TSIVarTable CreateTable(int Prefix, const std::vector<double>& Values);

    double GetValue() const override;
    // Holds X (clamped) as a free value and takes the table out of use.
    void SetValue(double X) override;
    // Limited to the table.
    void SetIndex(int32_t I) override;

    int Count() const { return static_cast<int>(Table.size()); }
    void SetCount(int N);
    // Entry i := the 1-2-5 sequence from Phase, the multiplier growing by 1000 at each wrap.
    void FillSteps(int Phase);
    void SetTable(const std::vector<double>& Values);
    // A 1-2-5 table from Low to High with the prefix of Low.
    void SetSpan(double Low, double High);
    // The range becomes that of the first and the last entry.
    void UpdateRange();
    // Puts the table back in use at the entry at or below the free value (at or above with Up),
    // or at the table's end; false when the table was already in use.
    bool SnapToTable(bool Up);

    std::vector<double> Table;
    bool TableInUse = false;

private:
    double EntryValue(int I) const { return Table[static_cast<std::size_t>(I)] * Power() * Scale; }
    void KeepIndexInTable();
};
