#pragma once
// A fuzz target's property check: a property that does not hold ends the run as a finding, with
// what failed and the text it failed on (non-printing bytes as \xNN).

#include <cstdio>
#include <cstdlib>
#include <string>

inline void Check(bool Condition, const char* What, const std::string& Text = {}) {
    if (Condition) return;
    std::string shown;
    for (const unsigned char c : Text) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", c);
        shown += c >= 0x20 && c < 0x7f ? std::string(1, static_cast<char>(c)) : hex;
    }
    std::fprintf(stderr, "property fails: %s\n  on: [%s]\n", What, shown.c_str());
    std::abort();
}
