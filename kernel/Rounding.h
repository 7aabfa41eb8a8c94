#pragma once
// The two double-to-integer conversions of the program: rounded (to nearest, ties to even) and
// truncated (toward zero). Both saturate at the target type's range; NaN gives 0. Beside them,
// the integer narrowing that saturates the same way, and the modulo that is never negative.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

template <typename Int = int32_t> Int SaturateToInt(double Value) {
    if (std::isnan(Value)) return 0;
    constexpr double lo = static_cast<double>(std::numeric_limits<Int>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<Int>::max());
    if (Value <= lo) return std::numeric_limits<Int>::min();
    if (Value >= hi) return std::numeric_limits<Int>::max();
    return static_cast<Int>(Value);
}

template <typename Int = int32_t> Int RoundToInt(double Value) {
    return SaturateToInt<Int>(std::nearbyint(Value));
}

template <typename Int = int32_t> Int TruncToInt(double Value) {
    return SaturateToInt<Int>(std::trunc(Value));
}

// Value limited to Int's range (Wide holds every value of Int).
template <typename Int, typename Wide> constexpr Int NarrowToInt(Wide Value) {
    return static_cast<Int>(
        std::clamp<Wide>(Value, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max()));
}

// The remainder of Value by N (above 0) in 0 .. N - 1, also for a negative Value.
template <typename Int> constexpr Int FloorMod(Int Value, Int N) {
    const Int r = Value % N;
    return r < 0 ? r + N : r;
}
