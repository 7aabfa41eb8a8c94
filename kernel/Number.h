#pragma once
// The program's one number formatter and parser ("4E7", "2.5E5", "1E-6", "12346"). It never
// touches the process locale, so driver threads may format while the GUI thread does.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// The separators that FloatToText and ParseFloatText use on the calling thread; TLocale switches
// them. Every other function takes the decimal separator as an argument ("." by default).
struct TNumberFormat {
    char Decimal = '.';
    char Thousand = ',';
};
TNumberFormat& CurrentNumberFormat();

// Room for the longest text FormatFloat and FormatInt write.
constexpr std::size_t NumberBufferSize = 32;
// The most significant digits that make sense for a double (17 round-trip every value).
constexpr int MaxNumberDigits = 17;

// General number format: Value rounded to Digits (1..17) significant digits, trailing zeros and a
// trailing separator removed; plain notation for decimal exponents from -5 to Digits - 1,
// otherwise mantissa, "E", "-" for a negative exponent and the exponent's digits. NaN and
// infinities give "NAN", "INF" and "-INF". Writes at most NumberBufferSize characters to Out and
// returns the end; allocates nothing.
char* FormatFloat(char* Out, double Value, int Digits = 15, char Decimal = '.');
void AppendFloat(std::string& Text, double Value, int Digits = 15, char Decimal = '.');
// FormatFloat with the calling thread's current decimal separator.
std::string FloatToText(double Value, int Digits = 15);

char* FormatInt(char* Out, int64_t Value);
void AppendInt(std::string& Text, int64_t Value);

// Parses a whole text as a double: blanks around it and a leading "+" are allowed, exponents with
// "E" or "e"; false (Value unchanged) for anything else, including values out of range.
bool ParseFloat(std::string_view Text, double& Value, char Decimal = '.');
bool ParseFloatText(std::string_view Text, double& Value);

// Parses a whole text as a decimal integer of type Int; false when malformed or out of range.
template <typename Int> bool ParseInt(std::string_view Text, Int& Value);

// The whole part (toward zero) of log10 |X|, within -400..400 (so sums with it cannot overflow);
// 0 for 0 and NaN.
int WholeLog10(double X);

// Value rounded to Decimals decimal places (negative: to tens, hundreds, ...), halves to even.
double RoundToDecimals(double Value, int Decimals);

// Removes trailing "0" characters and then a trailing separator from the mantissa of a number
// text that holds the separator; an exponent ("1.5E-10") is kept whole.
void StripTrailingZeros(std::string& Text, char Decimal = '.');

// Puts a blank after every third digit of the fraction, also after the last one when their count
// is a multiple of three: "1.2345678" gives "1.234 567 8".
std::string GroupFraction(std::string_view Text, char Decimal = '.');

std::string_view TrimBlanks(std::string_view Text);

template <typename Int> bool ParseInt(std::string_view Text, Int& Value) {
    static_assert(std::is_integral_v<Int>);
    Text = TrimBlanks(Text);
    if (Text.size() > 1 && Text.front() == '+' && Text[1] != '-') Text.remove_prefix(1);
    Int result{};
    const char* end = Text.data() + Text.size();
    auto [ptr, ec] = std::from_chars(Text.data(), end, result, 10);
    if (ec != std::errc() || ptr != end || Text.empty()) return false;
    Value = result;
    return true;
}
