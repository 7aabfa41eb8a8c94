#pragma once
// Error codes of the file objects, and the one table that turns an errno into the code of an
// input/output error (1000 + the error's number).

#include <cstdint>
#include <string_view>

constexpr int32_t ErrorCannotErase = 1006;
constexpr int32_t ErrorEndOfFile = 1100;
constexpr int32_t ErrorNotOpen = 1103;
constexpr int32_t ErrorNotOpenForInput = 1104;
constexpr int32_t ErrorNotOpenForOutput = 1105;
constexpr int32_t ErrorAlreadyOpen = 1107;

// 1000 + the input/output error that stands for Errno; an errno outside the table (0 included)
// is a general failure, 1031.
int32_t IoErrorCode(int Errno);

// What a file error code means to a user: "file not found", "disk full"; any code outside the
// table is an "input/output error".
std::string_view IoErrorReason(int32_t Code);
