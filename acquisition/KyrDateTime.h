#pragma once
// Date-time numbers of data records: days since 30 December 1899, the fraction being the time of
// day (local time), and their long time form "hh:nn:ss".

#include <string>
#include <string_view>

constexpr const char* LongTimeFormat = "hh:nn:ss";

// The present local date and time.
double KyrNow();

// The time of day of Stamp as two-digit hours, minutes and seconds joined by ":".
std::string FormatLongTime(double Stamp);

// Reads a time of day "h:n[:s[.z]]" into a date-time number with a zero date; false when Text is
// not such a time.
bool ParseTimeOfDay(std::string_view Text, double& Stamp);
