/*
 * Turns numbers into text and back with a chosen decimal separator, and rounds them. FormatFloat
 * gets its digits from FastDecimalDigits, or from ExactDecimalDigits when that declines, and then
 * only lays them out; AppendFloat and FloatToText build on it, and ParseFloat reads text back. The
 * functions that take Out write no terminating NUL and return the end of their output, so the
 * caller supplies a large enough buffer and uses the returned pointer as its limit.
 */
#include "kernel/Number.h"

#include "kernel/DecimalDigits.h"
#include "kernel/Rounding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>

TNumberFormat& CurrentNumberFormat() {
    // One format per thread, so changing the separators on one thread leaves the others alone.
    thread_local TNumberFormat format;
    return format;
}

namespace {

char* Copy(char* Out, const char* Text) {
    const std::size_t n = std::strlen(Text);
    std::memcpy(Out, Text, n);
    return Out + n;
}

char* WriteZeros(char* Out, int Count) {
    for (int i = 0; i < Count; ++i)
        *Out++ = '0';
    return Out;
}

// Digits rounded past the largest double would not read back: the largest double's own digits,
// cut to as many, stand for it instead.
void KeepBelowLargest(TDecimalDigits& D, int Digits) {
    constexpr std::string_view largest = "17976931348623157";
    // Only at this exponent can rounding pass the largest double. At 3 digits that double rounds
    // to 1.80E308; the second digit, 8, exceeds 7, so 179 is stored and 1.79E308 comes out.
    if (D.Exponent != 308) return;
    for (int i = 0; i < static_cast<int>(largest.size()); ++i) {
        const char digit = i < D.Count ? D.Digits[i] : '0';
        if (digit < largest[static_cast<std::size_t>(i)]) return;
        if (digit > largest[static_cast<std::size_t>(i)]) break;
    }
    D.Count = Digits;
    std::memcpy(D.Digits, largest.data(), static_cast<std::size_t>(Digits));
    while (D.Count > 1 && D.Digits[D.Count - 1] == '0')
        --D.Count;
}

} // namespace

char* FormatFloat(char* Out, double Value, int Digits, char Decimal) {
    if (std::isnan(Value)) return Copy(Out, "NAN");
    if (std::isinf(Value)) return Copy(Out, Value < 0 ? "-INF" : "INF");
    // Negative zero equals 0 too and loses its sign here.
    if (Value == 0) return Copy(Out, "0");
    Digits = std::clamp(Digits, 1, MaxNumberDigits);

    TDecimalDigits d;
    if (!FastDecimalDigits(Value, Digits, d)) d = ExactDecimalDigits(Value, Digits);
    KeepBelowLargest(d, Digits);
    const char* digits = d.Digits;
    const int count = d.Count;
    const int exponent = d.Exponent;

    if (d.Negative) *Out++ = '-';
    // Plain notation serves exponents from -5 to Digits - 1. With 3 digits, 123 stays plain and
    // 1234 becomes 1.23E3.
    if (exponent >= -5 && exponent < Digits) {
        if (exponent < 0) {
            *Out++ = '0';
            *Out++ = Decimal;
            // 0.00123 has exponent -3, so two zeros stand between the separator and the digits
            // 123.
            Out = WriteZeros(Out, -exponent - 1);
            std::memcpy(Out, digits, static_cast<std::size_t>(count));
            return Out + count;
        }
        const int whole = exponent + 1;
        const int fromDigits = std::min(whole, count);
        std::memcpy(Out, digits, static_cast<std::size_t>(fromDigits));
        // The digits come without trailing zeros, so a whole number may need them back: 1200
        // arrives as 12 with exponent 3 and gets two zeros.
        Out = WriteZeros(Out + fromDigits, whole - fromDigits);
        if (count > whole) {
            *Out++ = Decimal;
            std::memcpy(Out, digits + whole, static_cast<std::size_t>(count - whole));
            Out += count - whole;
        }
        return Out;
    }
    *Out++ = digits[0];
    if (count > 1) {
        *Out++ = Decimal;
        std::memcpy(Out, digits + 1, static_cast<std::size_t>(count - 1));
        Out += count - 1;
    }
    *Out++ = 'E';
    // The exponent has neither plus sign nor padding: 1E20, 1E-7.
    return std::to_chars(Out, Out + 8, exponent).ptr;
}

void AppendFloat(std::string& Text, double Value, int Digits, char Decimal) {
    char buffer[NumberBufferSize];
    Text.append(buffer, FormatFloat(buffer, Value, Digits, Decimal));
}

std::string FloatToText(double Value, int Digits) {
    std::string text;
    AppendFloat(text, Value, Digits, CurrentNumberFormat().Decimal);
    return text;
}

char* FormatInt(char* Out, int64_t Value) {
    return std::to_chars(Out, Out + NumberBufferSize, Value).ptr;
}

void AppendInt(std::string& Text, int64_t Value) {
    char buffer[NumberBufferSize];
    Text.append(buffer, FormatInt(buffer, Value));
}

std::string_view TrimBlanks(std::string_view Text) {
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = Text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return Text.substr(first, Text.find_last_not_of(blanks) - first + 1);
}

bool ParseFloat(std::string_view Text, double& Value, char Decimal) {
    Text = TrimBlanks(Text);
    // from_chars accepts a minus but no plus, so one plus is dropped. "+-5" keeps its plus and is
    // therefore refused.
    if (Text.size() > 1 && Text.front() == '+' && Text[1] != '-') Text.remove_prefix(1);
    if (Text.empty()) return false;
    double result = 0;
    std::from_chars_result done{};
    if (Decimal == '.') {
        done = std::from_chars(Text.data(), Text.data() + Text.size(), result);
        // The number must fill the whole text, so "12x" fails; Value is left untouched on every
        // failure.
        if (done.ec != std::errc() || done.ptr != Text.data() + Text.size()) return false;
    } else {
        // Swap the separator into a local copy; no number worth reading is longer.
        char buffer[128];
        // After the swap a '.' would pass for the separator, so with ',' as Decimal "1.5" is
        // refused. The length test also keeps the copy inside the buffer.
        if (Text.size() > sizeof buffer || Text.find('.') != std::string_view::npos) return false;
        std::replace_copy(Text.begin(), Text.end(), buffer, Decimal, '.');
        const char* end = buffer + Text.size();
        done = std::from_chars(buffer, end, result);
        if (done.ec != std::errc() || done.ptr != end) return false;
    }
    Value = result;
    return true;
}

bool ParseFloatText(std::string_view Text, double& Value) {
    return ParseFloat(Text, Value, CurrentNumberFormat().Decimal);
}

int WholeLog10(double X) {
    if (X == 0 || std::isnan(X)) return 0;
    // The logarithms of finite nonzero doubles lie between -324 and 309, so the clamp changes only
    // infinity, to 400, before the conversion to int.
    return TruncToInt(std::clamp(std::log10(std::fabs(X)), -400.0, 400.0));
}

double RoundToDecimals(double Value, int Decimals) {
    if (!std::isfinite(Value)) return Value;
    double result;
    if (Decimals >= 0) {
        const double scale = std::pow(10.0, Decimals);
        const double scaled = Value * scale;
        // An overflowing product, or 0 times an infinite scale, leaves nothing to round by, so
        // Value is returned as it is.
        if (!std::isfinite(scaled)) return Value;
        result = std::nearbyint(scaled) / scale;
    } else {
        // Dividing by a positive power avoids inexact factors such as 0.01. In the default
        // rounding mode ties go to even: 1250 with Decimals -2 becomes 12.5, then 12, then 1200.
        const double scale = std::pow(10.0, -Decimals);
        result = std::nearbyint(Value / scale) * scale;
    }
    // A huge scale can make the result infinite or NaN; the unrounded Value replaces it.
    return std::isfinite(result) ? result : Value;
}

void StripTrailingZeros(std::string& Text, char Decimal) {
    const std::size_t separator = Text.find(Decimal);
    if (separator == std::string::npos) return;
    // Zeros are cut before the exponent, never in it: "1.500E10" becomes "1.5E10".
    std::size_t mantissaEnd = Text.find_first_of("Ee", separator);
    if (mantissaEnd == std::string::npos) mantissaEnd = Text.size();
    std::size_t cut = mantissaEnd;
    while (cut > separator + 1 && Text[cut - 1] == '0')
        --cut;
    // No fraction is left, so the separator goes as well: "2.000" becomes "2".
    if (cut == separator + 1) --cut;
    Text.erase(cut, mantissaEnd - cut);
}

std::string GroupFraction(std::string_view Text, char Decimal) {
    const std::size_t separator = Text.find(Decimal);
    if (separator == std::string_view::npos) return std::string(Text);
    std::string result(Text.substr(0, separator + 1));
    std::size_t i = separator + 1;
    // A space follows each third digit, the last one included: "3.1415926" becomes "3.141 592 6".
    // The first non-digit, such as an exponent's E, ends the grouping, and the rest is copied
    // unchanged.
    for (int n = 1; i < Text.size() && Text[i] >= '0' && Text[i] <= '9'; ++i, ++n) {
        result += Text[i];
        if (n % 3 == 0) result += ' ';
    }
    result.append(Text.substr(i));
    return result;
}
