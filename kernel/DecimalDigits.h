#pragma once
// The significant decimal digits of a double rounded as its exact decimal expansion is: an exact
// path on std::to_chars and a fast path for the common case, which FormatFloat tries first.

#include "kernel/Number.h"

struct TDecimalDigits {
    char Digits[MaxNumberDigits]; // '0'..'9' without trailing zeros; at least one
    int Count = 0;
    int Exponent = 0; // the decimal exponent of the first digit
    bool Negative = false;
};

// Finite, nonzero Value rounded to Digits (1..17) significant digits, halves to even.
TDecimalDigits ExactDecimalDigits(double Value, int Digits);
// The same as ExactDecimalDigits, or false when this path cannot be sure of it: values near a
// rounding tie, very large or small magnitudes, zero, subnormals and non-finite values.
bool FastDecimalDigits(double Value, int Digits, TDecimalDigits& Result);
