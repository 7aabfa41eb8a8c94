#pragma once
// Hexadecimal text of the link layer: two lower-case digits per byte on the wire, four upper-case
// digits for the ports and link ids of link specifications.

#include <cstdint>
#include <string>

// Appends the low Digits hexadecimal digits of Value, the most significant first.
inline void AppendHex(std::string& Text, uint32_t Value, int Digits = 2, bool Upper = false) {
    const char* digits = Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (int shift = 4 * (Digits - 1); shift >= 0; shift -= 4)
        Text += digits[(Value >> shift) & 15];
}

// The value of a hexadecimal digit of either case; -1 for any other character.
inline int HexDigitValue(char C) {
    if (C >= '0' && C <= '9') return C - '0';
    if (C >= 'a' && C <= 'f') return C - 'a' + 10;
    if (C >= 'A' && C <= 'F') return C - 'A' + 10;
    return -1;
}
