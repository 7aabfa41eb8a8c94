// Numbers from text: a text either parses or leaves the value alone, and a parsed value written
// with 17 digits parses back to the same value.

#include "fuzz/Check.h"
#include "kernel/Number.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string text(reinterpret_cast<const char*>(Data), Size);
    for (const char decimal : {'.', ','}) {
        double value = 12.5;
        if (!ParseFloat(text, value, decimal)) {
            Check(value == 12.5, "a refused text changed the value", text);
            continue;
        }
        char buffer[NumberBufferSize];
        const std::string written(buffer, FormatFloat(buffer, value, MaxNumberDigits, decimal));
        double back = 0;
        Check(ParseFloat(written, back, decimal), "a written value does not parse", written);
        Check(std::isnan(value) ? std::isnan(back) : back == value, "value changes", text);
    }
    int32_t whole = 7;
    if (ParseInt(text, whole)) {
        std::string written;
        AppendInt(written, whole);
        int32_t back = 0;
        Check(ParseInt(written, back) && back == whole, "whole number changes", text);
    } else {
        Check(whole == 7, "a refused text changed the whole number", text);
    }
    return 0;
}
