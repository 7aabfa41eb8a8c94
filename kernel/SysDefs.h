#pragma once
// A bounded double value that rounds to multiples of a step, its SI prefix, and the program's
// test of approximate equality of two doubles.

#include "kernel/Component.h"

#include <cstdint>

// SI prefix index i stands for 10^(3i - 12): "p", "n", "u", "m", none, "k", "M", "G", "T".
constexpr int SIPrefixCount = 9;
constexpr int SINoPrefix = 4;
extern const char* const SIPrefixLetters[SIPrefixCount];
// 10^(3 Index - 12) for an index limited to 0..8.
double SIPrefixPower(int Index);
// The prefix index of a value: 0 for 0, else trunc((log10 |X| + 12.0001) / 3) limited to 0..8,
// so exact powers of 1000 and everything from about 999.77 on take the higher prefix.
int SIPrefixOf(double X);

// |B - A| <= Epsilon; an Epsilon of 0 stands for min(|A|, |B|) * 1e-6 within 1.5e-45..3.4e38.
bool SameValue(double A, double B, double Epsilon = 0);

// A range that never turns inside out: a bound that would cross the other becomes equal to it.
// The bounded values (TReal and its kind, TSIVar and its kind) keep their range here.
class TBounds {
public:
    void SetMinimum(double X) { Minimum = X < Maximum ? X : Maximum; }
    void SetMaximum(double X) { Maximum = X > Minimum ? X : Minimum; }
    void ResetRange() {
        Minimum = -3.4e38;
        Maximum = 3.4e38;
    }

    double Minimum = -3.4e38;
    double Maximum = 3.4e38;

protected:
    double Clamp(double X) const { return X < Minimum ? Minimum : (X > Maximum ? Maximum : X); }
};

class TReal : public TComponent, public TBounds {
public:
    explicit TReal(TComponent* Owner = nullptr) : TComponent(Owner) {}

    virtual void SetValue(double X) { Value = X; }
    // Value clamped to [Minimum, Maximum].
    virtual double GetValue() const;
    // Rounds the value to a multiple of Step: up for Direction >= 1, down for Direction < 0,
    // to nearest (halves to even) for 0. False when Step is 0 or the value did not change.
    virtual bool Round(int Direction, double Step);

    int PrefixIndex() const { return SIPrefixOf(GetValue()); }
    // The mantissa shown with the prefix: GetValue * 10^(3 (4 - PrefixIndex)).
    double ScaledValue() const;

    double Value = 0;
};
