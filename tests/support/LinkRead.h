#pragma once
// Reads on a link in tests: the error code a read ends with, instead of an exception.

#include "link/KyrLink.h"

#include <chrono>
#include <string>

// leOK with the bytes in Text (when given), or the code of the read's failure.
inline EKyrLinkErrno ReadCode(TKyrLink& Link, int32_t Count, int32_t Timeout,
                              std::string* Text = nullptr) {
    std::string text;
    try {
        Link.Read(Count, Timeout, text);
    } catch (const EKyrLink& e) {
        return e.Code;
    }
    if (Text) *Text = std::move(text);
    return leOK;
}

inline long long MillisecondsSince(std::chrono::steady_clock::time_point Start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 Start)
        .count();
}
