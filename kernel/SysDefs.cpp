#include "kernel/SysDefs.h"

#include "kernel/Rounding.h"

#include <algorithm>
#include <cmath>

const char* const SIPrefixLetters[SIPrefixCount] = {"p", "n", "u", "m", "", "k", "M", "G", "T"};

double SIPrefixPower(int Index) {
    static const double powers[SIPrefixCount] = {1e-12, 1e-9, 1e-6, 1e-3, 1, 1e3, 1e6, 1e9, 1e12};
    return powers[std::clamp(Index, 0, SIPrefixCount - 1)];
}

int SIPrefixOf(double X) {
    if (X == 0) return 0;
    return std::clamp(TruncToInt((std::log10(std::fabs(X)) + 12.0001) / 3), 0, SIPrefixCount - 1);
}

bool SameValue(double A, double B, double Epsilon) {
    if (Epsilon == 0)
        Epsilon = std::clamp(std::min(std::fabs(A), std::fabs(B)) * 1e-6, 1.5e-45, 3.4e38);
    return std::fabs(B - A) <= Epsilon;
}

double TReal::GetValue() const {
    return Clamp(Value);
}

bool TReal::Round(int Direction, double Step) {
    if (Step == 0) return false;
    const double old = GetValue();
    const double q = old / Step;
    const double n =
        Direction >= 1 ? std::ceil(q) : (Direction < 0 ? std::floor(q) : std::nearbyint(q));
    SetValue(n * Step);
    return n * Step != old;
}

double TReal::ScaledValue() const {
    return GetValue() * std::pow(10.0, 3 * (SINoPrefix - PrefixIndex()));
}
