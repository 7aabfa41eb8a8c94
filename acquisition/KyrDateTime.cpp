/*
 * Turns the system clock into a fractional day number, prints the time-of-day part of such a
 * number, and reads a time of day back from text. The functions share no state, only the
 * convention that the fraction is the part of the day gone by. Printing stops at whole seconds, so
 * milliseconds that were parsed do not show again.
 */
#include "acquisition/KyrDateTime.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>

namespace {

constexpr double SecondsPerDay = 86400.0;
// Days from 30 December 1899 to 1 January 1970.
constexpr double UnixEpochDays = 25569.0;

// Writes the last two decimal digits of a non-negative value, so 7 gives "07".
void PutTwo(std::string& Out, int64_t Value) {
    Out += static_cast<char>('0' + Value / 10 % 10);
    Out += static_cast<char>('0' + Value % 10);
}

// Reads digits at Text[Pos...] into Value; false when there are none.
bool ReadNumber(std::string_view Text, size_t& Pos, int& Value, size_t MaxDigits) {
    const char* first = Text.data() + Pos;
    const char* last = Text.data() + std::min(Text.size(), Pos + MaxDigits);
    auto [end, ec] = std::from_chars(first, last, Value);
    if (ec != std::errc() || end == first) return false;
    Pos += static_cast<size_t>(end - first);
    return true;
}

} // namespace

double KyrNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // The zone offset is added so that the fraction is local time: at UTC+1, 3600 seconds more.
    const double seconds = static_cast<double>(now.tv_sec) + static_cast<double>(local.tm_gmtoff) +
                           static_cast<double>(now.tv_nsec) * 1e-9;
    return UnixEpochDays + seconds / SecondsPerDay;
}

std::string FormatLongTime(double Stamp) {
    // fmod keeps the sign, so fabs makes -1.25 read as 06:00:00; infinities and NaN print as
    // 00:00:00.
    double fraction = std::isfinite(Stamp) ? std::fabs(std::fmod(Stamp, 1.0)) : 0.0;
    // Whole milliseconds first, so that 12:34:56 held as 12:34:55.99999 still shows 56.
    auto ms = static_cast<int64_t>(std::nearbyint(fraction * SecondsPerDay * 1000.0));
    // Rounding can reach a full 86400000 ms, which wraps to 00:00:00 instead of showing 24:00:00.
    ms %= static_cast<int64_t>(SecondsPerDay * 1000.0);
    const int64_t seconds = ms / 1000;
    std::string text;
    text.reserve(8);
    PutTwo(text, seconds / 3600);
    text += ':';
    PutTwo(text, seconds / 60 % 60);
    text += ':';
    PutTwo(text, seconds % 60);
    return text;
}

bool ParseTimeOfDay(std::string_view Text, double& Stamp) {
    size_t pos = 0;
    int hours = 0, minutes = 0, seconds = 0, millis = 0;
    if (!ReadNumber(Text, pos, hours, 2) || pos >= Text.size() || Text[pos++] != ':' ||
        !ReadNumber(Text, pos, minutes, 2))
        return false;
    if (pos < Text.size() && Text[pos] == ':') {
        ++pos;
        if (!ReadNumber(Text, pos, seconds, 2)) return false;
        if (pos < Text.size() && Text[pos] == '.') {
            ++pos;
            const size_t start = pos;
            if (!ReadNumber(Text, pos, millis, 3)) return false;
            // The digits are a decimal fraction: ".5" becomes 500 ms and ".05" becomes 50 ms.
            for (size_t digits = pos - start; digits < 3; ++digits)
                millis *= 10;
        }
    }
    // Trailing text rejects the whole input, and Stamp is written only on success.
    if (pos != Text.size() || hours > 23 || minutes > 59 || seconds > 59) return false;
    Stamp = ((hours * 60.0 + minutes) * 60.0 + seconds + millis / 1000.0) / SecondsPerDay;
    return true;
}
