#include "kernel/DecimalDigits.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

// The powers of ten that doubles hold exactly, so one product or quotient rounds only once.
constexpr int ExactPowers = 22;
constexpr auto Pow10 = [] {
    std::array<double, ExactPowers + 1> powers{};
    double p = 1;
    for (double& power : powers) {
        power = p;
        p *= 10;
    }
    return powers;
}();

// floor(log10 2^Binary) for every binary exponent of a double, without the libm call.
int Log10OfPow2(int Binary) {
    return (Binary * 78913) >> 18;
}

// Magnitude scaled by 10^Shift in one correctly rounded operation; 0 when no exact power fits.
double Scale(double Magnitude, int Shift) {
    if (Shift > ExactPowers || Shift < -ExactPowers) return 0;
    return Shift >= 0 ? Magnitude * Pow10[static_cast<size_t>(Shift)]
                      : Magnitude / Pow10[static_cast<size_t>(-Shift)];
}

} // namespace

TDecimalDigits ExactDecimalDigits(double Value, int Digits) {
    // to_chars rounds correctly to Digits significant digits: d.ddd...e[+-]xx.
    char sci[NumberBufferSize];
    const auto done =
        std::to_chars(sci, sci + sizeof sci, Value, std::chars_format::scientific, Digits - 1);
    TDecimalDigits result;
    const char* p = sci;
    const char* end = done.ptr;
    result.Negative = *p == '-';
    if (result.Negative) ++p;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') result.Digits[result.Count++] = *p;
    std::from_chars(p + 1 + (p[1] == '+'), end, result.Exponent);
    while (result.Count > 1 && result.Digits[result.Count - 1] == '0')
        --result.Count;
    return result;
}

bool FastDecimalDigits(double Value, int Digits, TDecimalDigits& Result) {
    if (Digits < 1 || Digits > MaxNumberDigits) return false;
    const double magnitude = std::fabs(Value);
    // The biased binary exponent; zero, subnormals, infinities and NaN end up with a decimal
    // exponent out of Scale's reach.
    const int binary = static_cast<int>(std::bit_cast<uint64_t>(magnitude) >> 52) - 1023;
    const double low = Pow10[static_cast<size_t>(Digits - 1)];
    const double high = Pow10[static_cast<size_t>(Digits)];
    // 10^exponent <= magnitude < 10^(exponent + 2): the scaled value holds Digits or one more.
    int exponent = Log10OfPow2(binary);
    double scaled = Scale(magnitude, Digits - 1 - exponent);
    if (scaled >= high) scaled = Scale(magnitude, Digits - 1 - ++exponent);
    if (!(scaled >= low && scaled < high)) return false;
    // One rounding left scaled within scaled * 2^-52 of the exact product; only a fraction that
    // close to one half could round the other way.
    auto whole = static_cast<uint64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    if (std::fabs(fraction - 0.5) <= high * 0x1p-52) return false;
    whole += fraction > 0.5;
    if (static_cast<double>(whole) == high) {
        whole /= 10;
        ++exponent;
    }
    Result.Negative = Value < 0;
    Result.Exponent = exponent;
    Result.Count = Digits;
    for (int i = Digits - 1; i >= 0; --i) {
        Result.Digits[i] = static_cast<char>('0' + whole % 10);
        whole /= 10;
    }
    while (Result.Count > 1 && Result.Digits[Result.Count - 1] == '0')
        --Result.Count;
    return true;
}
